/*
 * Supplies random GUID texts from the kernel's random source and the current time as a number or
 * as local text.
 */
#include <sys/random.h>

#include <cstdio>
#include <ctime>

#include "biz/Tools/StringUtil.h"

std::string CreateGuidString() {
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        // getrandom may deliver fewer bytes than asked, so the loop requests the rest.
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    // The version replaces the top four bits: 0xAB becomes 0x4B. The next line sets the top two
    // bits to the variant, 10.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[33];
    // Each call also writes a zero that the next one overwrites; the last zero lands in text[32].
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    return std::string(text, 32);
}

uint32_t GetCurrentSeconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

std::string GetCurrentTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}
