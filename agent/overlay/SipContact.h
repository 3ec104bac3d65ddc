// The contact records an agent publishes in the overlay's value store and the contacts read back
// from found records.
#pragma once

#include <string>

namespace morvik {

// The published record (compact JSON, fixed member order):
// {"key":K,"type":T,"sub_type":"new","service_type":"client","owner":"quorvia","expires":"E",
//  "from":{"tt":"host","ht":"udp","ip":IP,"port":"P"},"load_info":{...all "0"},
//  "value":"relay:udp:CONTACT"}
std::string ContactRecord(const std::string& key, const std::string& type, int expires,
                          const std::string& localIp, int localPort, const std::string& contact);

// The contact of a record's value: the text after its second-to-last ':' (the whole value when
// it has fewer than two).
std::string ParseSipContact(const std::string& value);

// True for "<number>@<dotted IPv4>:<port 1..65535>" with `number` (digits) as the user.
bool IsCalleeContact(const std::string& contact, const std::string& number);

}  // namespace morvik
