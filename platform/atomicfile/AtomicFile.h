// A file replaced in one step: written to a temporary file beside the target and renamed over it
// on Commit, so readers see the old file or the whole new one. Without Commit (or when it fails)
// the temporary file is removed. One thread uses an object.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lumavo {

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file open for binary writing; null when it could not be created.
    FILE* Stream() const { return m_file; }
    bool Write(std::string_view bytes);
    // Flushes, closes and renames over the target; false leaves the target as it was.
    bool Commit();

private:
    void Discard();

    std::string m_target;
    std::string m_temp;
    FILE* m_file = nullptr;
};

// Writes the whole file in one step; false on any failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Copies `source` over `target` in one step; false on any failure (the target is unchanged).
bool CopyFileAtomically(const std::string& source, const std::string& target);

}  // namespace lumavo
