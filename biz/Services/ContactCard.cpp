/*
 * Builds the text of the own contact card and picks the video line out of a received one, passing
 * values in both directions through the same filter.
 */
#include "biz/Services/ContactCard.h"

#include "biz/Tools/StringUtil.h"

namespace {

std::string CardValue(std::string_view text) {
    std::string out;
    for (char c : AnsiToUtf8(text)) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could compare as negative and be
        // dropped. Dropping CR and LF keeps a value from starting a new card line.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) out += c;
    }
    return out;
}

}  // namespace

std::string WriteContactCard(const OwnCard& card) {
    const std::string name = CardValue(card.name);
    std::string text;
    text += "BEGIN:VCARD\r\n";
    text += "VERSION:3.0\r\n";
    text += "N:" + name + "\r\n";
    text += "FN:" + name + "\r\n";
    text += "X-VIDEO:" + CardValue(card.keloNumber) + "_" + CardValue(card.uid) + "\r\n";
    text += "X-NICKNAME:" + CardValue(card.nickname) + "\r\n";
    text += "X-HEADURL:" + CardValue(card.headUrl) + CardValue(card.uid) + "\r\n";
    text += "END:VCARD\r\n";
    return text;
}

std::optional<std::string> ReadCardVideoLine(std::string_view card) {
    std::optional<std::string> value;
    while (!card.empty()) {
        const size_t end = card.find('\n');
        const std::string_view line = card.substr(0, end);
        card = end == std::string_view::npos ? std::string_view() : card.substr(end + 1);
        if (line.find("X-VIDEO") == std::string_view::npos) continue;
        const size_t colon = line.find(':');
        // The filter also removes the CR left before the split, so "X-VIDEO:12_ab\r" gives
        // "12_ab".
        value = CardValue(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
    }
    return value;
}
