// The raw form bodies of the service, read as they were sent: fields are cut at "&<name>=" for the
// field names the service knows, never percent-decoded, so JSON texts keep their bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lumavo::doubles {

// Field name -> raw value ("service", "params", "accessToken", ...). A repeated field keeps its
// first value.
std::map<std::string, std::string> ParseFormBody(std::string_view body);

}  // namespace lumavo::doubles
