// Test helpers of the logger tests: a fixed clock and thread id, a recording appender and a
// temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/LogAppender.h"
#include "log/LogFileUtil.h"
#include "log/LogSource.h"

namespace logtest {

// Always 12.15 01:13:05.123 (2026) on thread 4312.
class FixedSource : public VYNFramework::LogSource {
public:
    VYNFramework::LocalStamp stamp{2026, 12, 15, 1, 13, 5, 123};
    unsigned long tid = 4312;
    VYNFramework::LocalStamp local_now() override { return stamp; }
    unsigned long thread_id() override { return tid; }
};

class RecordingAppender : public VYNFramework::LogAppender {
public:
    std::vector<std::string> lines;
    void open(const char*) override {}
    void close() override {}
    void write(const char* line) override { lines.emplace_back(line); }
};

// A fresh folder below $LUMAVO_TEST_TMP (else /tmp), removed with its contents at the end.
class TempDir {
public:
    TempDir() {
        const char* base = getenv("LUMAVO_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        VYNFramework::make_dirs(root + "/");
        std::string pattern = root + "/logXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        m_path = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace logtest
