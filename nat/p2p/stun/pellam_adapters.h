// The machine's IPv4 adapter addresses: interfaces that are up, in the system's order, loopback
// left out unless nothing else exists (then "127.0.0.1" alone). Tests install their own list.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pellam {

using AdapterSource = std::function<std::vector<std::string>()>;

std::vector<std::string> local_adapter_addresses();
// Replaces the system's list (null function: the system's again). Set before the library runs.
void set_adapter_source(AdapterSource source);

}  // namespace pellam
