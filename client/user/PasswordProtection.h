// The saved password's protected form, in place of the per-user data protection of Windows:
// AES-256-GCM under a random 32-byte key of the user, kept in $XDG_CONFIG_HOME/lumavo/
// (else ~/.config/lumavo/) as "veltro-password.key" (mode 0600, folder 0700, made on first use).
// The form is "DPv1:" + base64(12-byte nonce, ciphertext, 16-byte tag); a fresh nonce each time.
#pragma once

#include <optional>
#include <string>

namespace veltro {

inline constexpr const char* kProtectedPrefix = "DPv1:";

// The protected form of a password, or nothing when the key cannot be had.
std::optional<std::string> ProtectPassword(const std::string& password);
// The password of a protected form, or nothing when it does not open under the user's key (a
// form of another user or machine, a damaged text). The key file is never created here.
std::optional<std::string> UnprotectPassword(const std::string& value);
bool IsProtectedForm(const std::string& value);

// The key file's path.
std::string PasswordKeyPath();

}  // namespace veltro
