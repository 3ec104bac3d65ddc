/*
 * Cuts a body in two passes: the first notes where known fields begin, the second takes each value
 * up to the next start. An ampersand inside a JSON text stays in its value unless a known name and
 * "=" follow it.
 */
#include "testing/http/FormBody.h"

#include <vector>

namespace lumavo::doubles {

namespace {

const char* const kFormFields[] = {"service",   "params",     "accessToken", "type",
                                   "app",       "account",    "password",    "responseType",
                                   "imei",      "cardNumber", "productId"};

// Length of the field name at text[pos] followed by "=", or 0.
size_t FieldNameAt(std::string_view text, size_t pos) {
    for (const char* name : kFormFields) {
        std::string_view n(name);
        // The "=" has to follow directly, so "accounts=" is not taken for "account". No name is
        // empty, which leaves 0 free to mean no match.
        if (text.substr(pos, n.size()) == n && text.substr(pos + n.size(), 1) == "=") return n.size();
    }
    return 0;
}

}  // namespace

std::map<std::string, std::string> ParseFormBody(std::string_view body) {
    std::map<std::string, std::string> fields;
    // Starts of fields: position 0 and every "&" (or "&&") followed by a known name.
    std::vector<size_t> starts;
    if (FieldNameAt(body, 0)) starts.push_back(0);
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '&') continue;
        size_t next = i + 1;
        while (next < body.size() && body[next] == '&') ++next;
        // In service=a&params={"x":"1&2"} the first ampersand starts a field, while the second is
        // followed by no known name and stays in the value.
        if (FieldNameAt(body, next)) {
            starts.push_back(next);
            i = next - 1;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t nameLength = FieldNameAt(body, starts[k]);
        size_t valueStart = starts[k] + nameLength + 1;
        // The last value runs to the end of the body, including any trailing ampersand.
        size_t end = k + 1 < starts.size() ? starts[k + 1] : body.size();
        if (k + 1 < starts.size()) {
            while (end > valueStart && body[end - 1] == '&') --end;  // the separator(s)
        }
        // emplace does not overwrite, so a repeated field keeps its first value.
        fields.emplace(std::string(body.substr(starts[k], nameLength)),
                       std::string(body.substr(valueStart, end - valueStart)));
    }
    return fields;
}

}  // namespace lumavo::doubles
