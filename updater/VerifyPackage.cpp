/*
 * Hashes a regular file with SHA-1 block by block and compares the result with an expected
 * hexadecimal digest. VerifyPackage checks the shape of the expected text first, so a malformed
 * one costs no file access, and then calls Sha1OfFile. A failure to open, read or hash comes back
 * as an empty optional, which VerifyPackage turns into -1.
 */
#include "updater/VerifyPackage.h"

#include <fcntl.h>
#include <mbedtls/sha1.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <vector>

namespace lumavo::estran {
namespace {

constexpr size_t kDigestHexLength = 40;
constexpr size_t kReadBlockBytes = 1 << 20;

bool IsHexDigest(const std::string& text) {
    if (text.size() != kDigestHexLength) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

class Sha1Context {
public:
    Sha1Context() { mbedtls_sha1_init(&m_context); }
    ~Sha1Context() { mbedtls_sha1_free(&m_context); }
    Sha1Context(const Sha1Context&) = delete;
    Sha1Context& operator=(const Sha1Context&) = delete;
    mbedtls_sha1_context* get() { return &m_context; }

private:
    mbedtls_sha1_context m_context;
};

}  // namespace

std::optional<std::string> Sha1OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    Sha1Context sha;
    // A directory can also be opened read-only, so the file type is checked here. A false value
    // skips the loop but still reaches close().
    bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    mbedtls_sha1_starts_ret(sha.get()) == 0;
    std::vector<unsigned char> block(kReadBlockBytes);
    while (readable) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got == 0) break;
        if (got < 0) {
            // A signal can interrupt the read before a byte arrives; that is retried, not treated
            // as failure.
            if (errno == EINTR) continue;
            readable = false;
            break;
        }
        readable = mbedtls_sha1_update_ret(sha.get(), block.data(), static_cast<size_t>(got)) == 0;
    }
    ::close(fd);
    std::array<unsigned char, 20> digest{};
    if (!readable || mbedtls_sha1_finish_ret(sha.get(), digest.data()) != 0) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

int VerifyPackage(const std::string& path, const std::string& expected) {
    if (!IsHexDigest(expected)) return -1;
    const std::optional<std::string> digest = Sha1OfFile(path);
    if (!digest) return -1;
    for (size_t i = 0; i < kDigestHexLength; ++i) {
        // The computed digest is already lowercase, so folding the expected digit is enough. Both
        // texts hold 40 characters here.
        if (std::tolower(static_cast<unsigned char>(expected[i])) != (*digest)[i]) return -1;
    }
    return 0;
}

}  // namespace lumavo::estran
