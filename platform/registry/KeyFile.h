// The per-user key file that stands in for the registry: string and DWORD values by key path
// ("SOFTWARE\Halvenor\LogManager") and value name, compared case-insensitively.
//
// Every read loads the file anew, so a value written by another process is seen by the next read.
// Writes replace the file atomically (temporary file + rename, mode 0600, folder mode 0700) under
// an advisory lock on "<file>.lock", so that two writers do not lose each other's values.
// Values holding a line break are refused. Any thread may call; the object holds only the path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavo::registry {

struct KeyValue;

class KeyFile {
public:
    // $XDG_CONFIG_HOME/lumavo/registry.reg; an unset, empty or relative XDG_CONFIG_HOME means
    // $HOME/.config.
    static std::string DefaultPath();

    KeyFile() : KeyFile(DefaultPath()) {}
    explicit KeyFile(std::string path) : m_path(std::move(path)) {}

    // The value, or nothing when the file, the key or the value is missing or of the other type.
    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
    std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name) const;

    // True when the value was stored.
    bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    bool WriteDword(std::string_view key, std::string_view name, uint32_t value);

    const std::string& Path() const { return m_path; }

private:
    bool Store(std::string_view key, KeyValue value);

    std::string m_path;
};

}  // namespace lumavo::registry
