/*
 * Appends facts to a text file and follows that file as it grows. The writer sends each fact as
 * one line in one write to an O_APPEND descriptor; the reader keeps the inode, the byte offset and
 * an unfinished tail between calls, so a Read parses only lines completed since the last one.
 * Tokens are hashed on writing, so a lookup needs the Sha256Text of the token.
 */
#include "testing/accountrecord/AccountRecord.h"

#include <fcntl.h>
#include <mbedtls/sha256.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace lumavo::doubles {
namespace {

// One fact line without its line feed.
void ReadFact(const std::string& line, AccountRecordReader::Facts& facts) {
    std::istringstream in(line);
    std::string kind, number, rest;
    // Fewer than two words is no fact. A missing third word leaves `rest` empty, which makes an
    // empty friends list.
    if (!(in >> kind >> number)) return;
    in >> rest;
    if (kind == "token" && rest.size() == 64) {
        facts.tokens[rest] = number;
    } else if (kind == "friends") {
        std::vector<std::string>& list = facts.friends[number];
        // One Read may meet several lines for a number; clearing lets the last one win.
        list.clear();
        std::istringstream items(rest);
        for (std::string item; std::getline(items, item, ',');) {
            if (!item.empty()) list.push_back(item);
        }
    }
}

}  // namespace

std::string HexText(const unsigned char* bytes, size_t size) {
    std::string hex;
    // Two digits and the terminating null that snprintf writes; byte 10 gives "0a".
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

std::string Sha256Text(const std::string& text) {
    unsigned char digest[32];
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, 0);
    return HexText(digest, sizeof digest);
}

AccountRecordWriter::AccountRecordWriter(const std::string& path)
    : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
    // The mode given to open applies only when the file is created, so an existing file gets 0600
    // here.
    if (m_fd >= 0 && ::fchmod(m_fd, 0600) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

AccountRecordWriter::~AccountRecordWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool AccountRecordWriter::AddToken(const std::string& number, const std::string& token) {
    return Append("token " + number + " " + Sha256Text(token) + "\n");
}

bool AccountRecordWriter::SetFriends(const std::string& number,
                                     const std::vector<std::string>& friends) {
    std::string line = "friends " + number + " ";
    for (size_t i = 0; i < friends.size(); ++i) line += (i ? "," : "") + friends[i];
    return Append(line + "\n");
}

bool AccountRecordWriter::Append(const std::string& line) {
    return m_fd >= 0 && ::write(m_fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

AccountRecordReader::Facts AccountRecordReader::Read() {
    Facts facts;
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0) return facts;
    // Another inode means the file was replaced, a smaller size that it was cut; the old offset
    // and tail then belong to text that is gone.
    if (info.st_ino != m_inode || info.st_size < m_offset) {
        m_inode = info.st_ino;
        m_offset = 0;
        m_partial.clear();
    }
    if (info.st_size == m_offset) return facts;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return facts;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, m_offset)) > 0;) {
        m_offset += n;
        m_partial.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t start = 0;
    for (size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        ReadFact(m_partial.substr(start, end - start), facts);
    }
    // Keeps what follows the last line feed, so a half-read line is completed by a later Read.
    m_partial.erase(0, start);
    return facts;
}

}  // namespace lumavo::doubles
