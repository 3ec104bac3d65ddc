/*
 * Seals a password with AES-256-GCM into a prefixed Base64 text and opens it again, using a random
 * key kept in a file of the user's own. ProtectPassword makes that key on first use;
 * UnprotectPassword only reads it. Both work on the same byte layout of nonce, ciphertext and tag,
 * and report failure as an empty optional.
 */
#include "client/user/PasswordProtection.h"

#include <fcntl.h>
#include <mbedtls/base64.h>
#include <mbedtls/gcm.h>
#include <mbedtls/platform_util.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace veltro {

namespace {

// These sizes fix the stored format: changing one makes existing key files or sealed values
// unreadable. The 32 key bytes are the 256 bits given to mbedtls_gcm_setkey.
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
using Key = std::array<unsigned char, kKeyBytes>;

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts: "/data/cfg" gives "/data/cfg/lumavo", while "cfg" or an empty
    // value falls back to HOME.
    if (xdg && *xdg == '/') return std::string(xdg) + "/lumavo";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/lumavo";
}

bool FillRandom(unsigned char* out, size_t size) {
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop goes on with the rest. After a
        // failure the buffer may be partly filled and must not be used.
        const ssize_t got = ::getrandom(out, size, 0);
        if (got <= 0) return false;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadKey(Key& key) {
    const int fd = ::open(PasswordKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The checks ask the open descriptor, not the path, so they apply to the very file that is
    // read even if the name is replaced meanwhile.
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_uid == ::geteuid() && info.st_size == static_cast<off_t>(kKeyBytes) &&
                    ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    return ok;
}

// Creates the temporary file, new and owned by the user. A stale one (left by a process killed
// before its rename) is removed first when it is the user's own file or link: unlink never
// follows a link, and O_EXCL | O_NOFOLLOW refuses whatever appears at the name meanwhile.
int CreateTemporary(const std::string& temp) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    const int fd = ::open(temp.c_str(), kFlags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat info {};
    if (::lstat(temp.c_str(), &info) != 0 || info.st_uid != ::geteuid() ||
        !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) || ::unlink(temp.c_str()) != 0)
        return -1;
    return ::open(temp.c_str(), kFlags, 0600);
}

// An existing key is reused, since a new one could not open values sealed before. A file at the
// path that ReadKey refuses is not overwritten: link fails with EEXIST, the second ReadKey fails
// as well, and the caller gets false.
bool ReadOrMakeKey(Key& key) {
    if (ReadKey(key)) return true;
    const std::string folder = ConfigFolder();
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    if (!FillRandom(key.data(), key.size())) return false;
    const std::string path = PasswordKeyPath();
    const std::string temp = path + ".new";
    const int fd = CreateTemporary(temp);
    if (fd < 0) return false;
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const bool closed = ::close(fd) == 0;
    // A key made meanwhile by another process wins: link fails with EEXIST. The key is read
    // back either way, so that the key in use is always the one on disk (a concurrent maker
    // may have replaced our temporary file before the link).
    const bool failed = !written || !closed ||
                        (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST);
    ::unlink(temp.c_str());
    return !failed && ReadKey(key);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    // The first call only asks for the size, which includes a terminating zero: 36 bytes need 49,
    // of which 48 are text. The resize below drops the zero.
    size_t needed = 0;
    mbedtls_base64_encode(nullptr, 0, &needed, bytes.data(), bytes.size());
    std::string text(needed, '\0');
    size_t written = 0;
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(text.data()), text.size(), &written,
                              bytes.data(), bytes.size()) != 0)
        return {};
    text.resize(written);
    return text;
}

std::optional<std::vector<unsigned char>> FromBase64(const std::string& text) {
    size_t needed = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // With no output buffer, "buffer too small" is the expected answer here, so only an invalid
    // character counts as an error.
    if (mbedtls_base64_decode(nullptr, 0, &needed, in, text.size()) ==
        MBEDTLS_ERR_BASE64_INVALID_CHARACTER)
        return std::nullopt;
    std::vector<unsigned char> bytes(needed);
    size_t written = 0;
    if (mbedtls_base64_decode(bytes.data(), bytes.size(), &written, in, text.size()) != 0)
        return std::nullopt;
    bytes.resize(written);
    return bytes;
}

}  // namespace

std::string PasswordKeyPath() { return ConfigFolder() + "/veltro-password.key"; }

bool IsProtectedForm(const std::string& value) { return value.rfind(kProtectedPrefix, 0) == 0; }

std::optional<std::string> ProtectPassword(const std::string& password) {
    Key key{};
    if (!ReadOrMakeKey(key)) return std::nullopt;
    // GCM ciphertext is as long as the plaintext. An 8-byte password takes 12 + 8 + 16 = 36 bytes:
    // nonce at 0, ciphertext at 12, tag at 20.
    std::vector<unsigned char> sealed(kNonceBytes + password.size() + kTagBytes);
    std::optional<std::string> result;
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    // The nonce must be filled before encrypting and be new each time, because GCM breaks down
    // when a nonce repeats under one key. Sealing the same password twice therefore gives
    // different texts.
    if (FillRandom(sealed.data(), kNonceBytes) &&
        mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key.data(), 256) == 0 &&
        mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, password.size(), sealed.data(),
                                  kNonceBytes, nullptr, 0,
                                  reinterpret_cast<const unsigned char*>(password.data()),
                                  sealed.data() + kNonceBytes, kTagBytes,
                                  sealed.data() + kNonceBytes + password.size()) == 0) {
        result = kProtectedPrefix + Base64(sealed);
    }
    mbedtls_gcm_free(&gcm);
    // Unlike a plain memset, this wipe is not dropped by the optimiser although the key is not
    // used again.
    mbedtls_platform_zeroize(key.data(), key.size());
    return result;
}

std::optional<std::string> UnprotectPassword(const std::string& value) {
    if (!IsProtectedForm(value)) return std::nullopt;
    const auto sealed = FromBase64(value.substr(std::char_traits<char>::length(kProtectedPrefix)));
    // Keeps the unsigned subtraction below from wrapping round. Exactly 28 bytes is allowed and
    // stands for an empty password.
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return std::nullopt;
    Key key{};
    // No key is made here: a fresh one could not open this value.
    if (!ReadKey(key)) return std::nullopt;
    const size_t length = sealed->size() - kNonceBytes - kTagBytes;
    std::string plain(length, '\0');
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    // Decryption also checks the tag, so a wrong key or a changed byte gives failure instead of
    // garbled text.
    const bool opened =
        mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key.data(), 256) == 0 &&
        mbedtls_gcm_auth_decrypt(&gcm, length, sealed->data(), kNonceBytes, nullptr, 0,
                                 sealed->data() + kNonceBytes + length, kTagBytes,
                                 sealed->data() + kNonceBytes,
                                 reinterpret_cast<unsigned char*>(plain.data())) == 0;
    mbedtls_gcm_free(&gcm);
    mbedtls_platform_zeroize(key.data(), key.size());
    if (!opened) return std::nullopt;
    return plain;
}

}  // namespace veltro
