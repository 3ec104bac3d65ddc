// Turns the return addresses of a crash dump into functions, source files and lines, through the
// module list of the dump's maps text and the modules' symbol and debug information (libdw).
// Runs outside the crashed process; the modules must still be on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumavo::crash {

// A file-backed mapping of the maps text.
struct MappedModule {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string path;
};

// The mappings of the maps text that name a file (path beginning with "/"), in order.
std::vector<MappedModule> parse_maps(const std::string& maps);

struct SymbolisedFrame {
    uint64_t address = 0;
    std::string module;    // the file the address lies in; empty when none
    std::string function;  // demangled; empty when no symbol covers the address
    std::string file;      // source file; empty without line information
    int line = 0;
};

class Symboliser {
public:
    // Reports the modules of the maps text to libdw.
    explicit Symboliser(const std::string& maps);
    ~Symboliser();
    Symboliser(const Symboliser&) = delete;
    Symboliser& operator=(const Symboliser&) = delete;

    // One entry per address. Every address but the first is a return address and is looked up
    // one byte earlier, inside its call.
    std::vector<SymbolisedFrame> symbolise(const std::vector<uint64_t>& frames) const;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

}  // namespace lumavo::crash
