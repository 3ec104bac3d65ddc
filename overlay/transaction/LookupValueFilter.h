// LookupValueFilter: the value path of a lookup's responses, without the transaction around it.
//
// A value stored in the overlay comes from another user: a QuickLZ block (binary, carried by its
// length) holding a JSON object whose "resource" array lists values {"value": "..."}. The filter
// decompresses it within a fixed room, parses it with its length, and keeps apart the values that
// an earlier response of the same lookup already delivered, by the lookup's `processed` map.
//
// Ownership: the map belongs to the lookup and outlives the filter. Threads: one at a time (the
// lookup's worker). Log lines go to the given sink, formatted only when the overlay's log core
// admits their level (1 error, 3 warning, 9 debug).
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "protocol/ResourceObject.h"

struct cJSON;

namespace VYNFramework {

// Every value text (and address text) a lookup handed on, with the time it was first seen.
using ProcessedValues = std::map<std::string, timeval>;

// What one response's value gives a value lookup.
struct LookupValue {
    // SUCCESS; INVALID_PARAM when the value was dropped (damaged, too large, not JSON, printing
    // failed); RESOURCE_NOT_EXIST when it lists nothing new.
    int result = 0;
    bool missed = false;  // the value reports the resource missing ("miss": 1); result SUCCESS
    std::string text;     // with SUCCESS and not missed: the value text to hand on
};

// One address of a send-message lookup.
struct LookupAddress {
    std::string value;  // the stored value text, as entered in `processed`
    std::string ip;
    uint16_t port = 0;
};

// What one response's value gives a send-message lookup.
struct LookupSends {
    // SUCCESS, or the reason the value gave no address list: RESOURCE_NOT_EXIST (no value, no
    // "resource" values), INVALID_PARAM (damaged, too large, not JSON).
    int result = 0;
    int started = 0;  // sends that returned 0
};

class LookupValueFilter {
public:
    static constexpr int kValueRoom = 5599;         // longest value text of a value lookup
    static constexpr int kAddressValueRoom = 1399;  // longest value text of a send-message lookup
    static constexpr int kAddressTextRoom = 99;     // longest address text

    using LogSink = std::function<void(int level, const char* line)>;
    // Starts one message send to an address; 0 when it was started.
    using SendFunction = std::function<int(const LookupAddress& address)>;

    LookupValueFilter(ProcessedValues& processed, LogSink log);

    // A value lookup's response without the end flag: decompresses the compressed value
    // (`length` bytes), reports a missing resource, and filters out the values already
    // delivered, entering the new ones in `processed`.
    LookupValue take_value(const char* compressed, int length);
    // The same for a response's first resource object (its compressed value, sub-attribute 25).
    LookupValue take_value(const resourceobject& resource);

    // A send-message lookup's response: decompresses the value and calls `send` for every value
    // that names an address ("[kind:]protocol:ip:port") and is not in `processed`; each one so
    // handed to `send` is then entered in `processed`, whatever `send` returned.
    LookupSends take_addresses(const char* compressed, int length, const SendFunction& send);
    LookupSends take_addresses(const resourceobject& resource, const SendFunction& send);

    // Removes from the "resource" array of `text` the values that `processed` holds and enters
    // the others. 0 with `out` = the text unchanged (nothing removed) or printed compactly
    // without the removed elements; 8 when `text` is not JSON or printing fails; 20 when there
    // is no non-empty "resource" array or every element was removed.
    int filter_values(const std::string& text, std::string& out);

    // The string "value" members of the "resource" array's elements, in order. 0; 8 when `text`
    // is not JSON; 20 when the array is absent or empty or yields no value.
    static int parse_addresses(const std::string& text, std::vector<std::string>& values);

private:
    // Decodes the block into `out` (room + 1 bytes) and terminates it; the text length, or -1
    // (logged) when the block is damaged or states more than `room` bytes.
    int unpack(const char* compressed, int length, char* out, int room);
    // True (logged) when `root` is an object whose "miss" is 1.
    bool reports_missing(const cJSON* root);
    // filter_values on the parsed `root` of `text` (`length` bytes).
    int filter(cJSON* root, const char* text, size_t length, std::string& out);
    // Address text, ip and port of one stored value; false when it names no address.
    bool split(const std::string& value, LookupAddress& address);
    void remember(const std::string& value);
    void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    ProcessedValues& m_processed;  // the lookup's
    LogSink m_log;
};

}  // namespace VYNFramework
