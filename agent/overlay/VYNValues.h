// Texts of the overlay look-ups: the condition sent with a look-up, the answers' values and the
// signalling server's address. Answers come from other users: every reader is bounded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morvik {

// {"key":"<key>"} without blanks (the key escaped as JSON).
std::string LookupCondition(const std::string& key);

// The values of a look-up answer ({"resource":[{"key":..,"value":..},..]}) read within `length`
// bytes: the last item's key and the non-empty values in order. 0, -1 not JSON, -2 no
// "resource" array. Items that are not objects are skipped with their line.
int ParseRespValueOfVynGet(const char* text, size_t length, std::string* key,
                           std::vector<std::string>* values);

// A found record's "type" (empty when missing) and non-empty "value".
struct LookupRecord {
    std::string type;
    std::string value;
};
// As ParseRespValueOfVynGet, with each value's record type.
int ParseLookupRecords(const char* text, size_t length, std::string* key,
                       std::vector<LookupRecord>* records);

// "udp:10.0.0.1:3478" -> "10.0.0.1", 3478: the port after the last ':', the address between the
// second-to-last and the last ':'. False (nothing written) without ':' or without a port.
bool ParseServerAddr(const std::string& value, std::string* address, int* port);

// Appends `value` unless `list` holds it already (both logged).
void AddUniqueValue(std::vector<std::string>* list, const std::string& value);

// The overlay key field: the key cut to fit 32 bytes with its terminator.
constexpr size_t kVYNKeySize = 32;
void CopyVYNKey(char (&field)[kVYNKeySize], const std::string& key);

}  // namespace morvik
