/*
 * Takes a maps text two separate ways: parse_maps scans it into plain records, while Symboliser
 * hands it to libdwfl once, in the constructor, and symbolise then queries that session for each
 * address. When the session could not be opened its handle stays null, and symbolise still gives
 * one entry per address with only the address filled in.
 */
#include "platform/crash/Symboliser.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lumavo::crash {
namespace {

// The null entries are the section-address callback, which only relocatable files need, and the
// debug-info path, whose absence means the default search.
const Dwfl_Callbacks kOfflineCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// A name that is no C++ mangled name fails to demangle and is returned unchanged. The demangler
// allocates its result with malloc, hence the free.
std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) return name;
    std::string result(text);
    std::free(text);
    return result;
}

}  // namespace

std::vector<MappedModule> parse_maps(const std::string& maps) {
    std::vector<MappedModule> modules;
    std::istringstream lines(maps);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long start = 0, end = 0, offset = 0;
        int path_at = -1;
        // %n stores the column where the path starts without adding to the count, so three
        // conversions are a full match. Anonymous mappings end before a path, and names such as
        // "[stack]" fail the "/" test.
        if (std::sscanf(line.c_str(), "%llx-%llx %*4s %llx %*s %*s %n", &start, &end, &offset,
                        &path_at) < 3 ||
            path_at < 0 || static_cast<size_t>(path_at) >= line.size() || line[path_at] != '/') {
            continue;
        }
        modules.push_back({start, end, offset, line.substr(static_cast<size_t>(path_at))});
    }
    return modules;
}

struct Symboliser::Session {
    Dwfl* dwfl = nullptr;
};

Symboliser::Symboliser(const std::string& maps) : m_session(std::make_unique<Session>()) {
    Dwfl* dwfl = dwfl_begin(&kOfflineCallbacks);
    if (dwfl == nullptr) return;
    m_session->dwfl = dwfl;
    std::string text = maps;
    // The stream reads directly from the local copy, which therefore has to outlive the fclose
    // below.
    FILE* stream = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
    if (stream == nullptr) return;
    dwfl_report_begin(dwfl);
    dwfl_linux_proc_maps_report(dwfl, stream);
    dwfl_report_end(dwfl, nullptr, nullptr);
    std::fclose(stream);
}

Symboliser::~Symboliser() {
    if (m_session->dwfl != nullptr) dwfl_end(m_session->dwfl);
}

std::vector<SymbolisedFrame> Symboliser::symbolise(const std::vector<uint64_t>& frames) const {
    std::vector<SymbolisedFrame> result;
    for (size_t i = 0; i < frames.size(); ++i) {
        SymbolisedFrame frame;
        frame.address = frames[i];
        // A return address may already belong to the next line or function, so 0x1005 is looked up
        // as 0x1004. The first frame is the crashing instruction itself, and a zero would wrap
        // round.
        const Dwarf_Addr lookup = i == 0 || frames[i] == 0 ? frames[i] : frames[i] - 1;
        Dwfl_Module* module =
            m_session->dwfl != nullptr ? dwfl_addrmodule(m_session->dwfl, lookup) : nullptr;
        if (module != nullptr) {
            const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
            if (name != nullptr) frame.module = name;
            const char* symbol = dwfl_module_addrname(module, lookup);
            if (symbol != nullptr) frame.function = demangled(symbol);
            Dwfl_Line* line = dwfl_module_getsrc(module, lookup);
            int number = 0;
            const char* file =
                line != nullptr ? dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)
                                : nullptr;
            if (file != nullptr) {
                frame.file = file;
                frame.line = number;
            }
        }
        result.push_back(std::move(frame));
    }
    return result;
}

}  // namespace lumavo::crash
