// The account record: a text file, appended to by the HTTP service double and read by the
// presence double, so that accounts made while the sandbox runs log in to presence and see their
// friends. Each line is one fact:
//   token <number> <SHA-256 of the access token, 64 lowercase hexadecimal digits>
//   friends <number> <friend>[,<friend>...]    (nothing after the number: no friends)
// A token line adds a token (earlier ones stay valid); a friends line replaces the number's list.
// No clear token is ever written; the file is made with mode 0600.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace lumavo::doubles {

// `size` bytes as lowercase hexadecimal digits, two per byte.
std::string HexText(const unsigned char* bytes, size_t size);
// The SHA-256 of `text` as 64 lowercase hexadecimal digits.
std::string Sha256Text(const std::string& text);

// Appends facts, each with one write. Not copyable; any thread, one writer per file.
class AccountRecordWriter {
public:
    // Opens (and makes, mode 0600) the file; Open() is false when that failed.
    explicit AccountRecordWriter(const std::string& path);
    ~AccountRecordWriter();
    AccountRecordWriter(const AccountRecordWriter&) = delete;
    AccountRecordWriter& operator=(const AccountRecordWriter&) = delete;

    bool Open() const { return m_fd >= 0; }
    bool AddToken(const std::string& number, const std::string& token);
    bool SetFriends(const std::string& number, const std::vector<std::string>& friends);

private:
    bool Append(const std::string& line);
    int m_fd = -1;
};

// Reads the facts appended since the last Read. Not thread-safe.
class AccountRecordReader {
public:
    struct Facts {
        std::map<std::string, std::string> tokens;                  // token digest -> number
        std::map<std::string, std::vector<std::string>> friends;   // number -> its latest list
        bool Empty() const { return tokens.empty() && friends.empty(); }
    };

    explicit AccountRecordReader(std::string path) : m_path(std::move(path)) {}
    // The complete lines added since the last call (a missing file has none; a file made anew is
    // read from its start). Malformed lines are skipped.
    Facts Read();

private:
    std::string m_path;
    ino_t m_inode = 0;
    off_t m_offset = 0;
    std::string m_partial;  // a line not yet ended
};

}  // namespace lumavo::doubles
