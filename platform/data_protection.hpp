// Protecting small secrets (ships' access codes) for the current user before they are stored.
//
// Windows uses the system's per-user data protection (CryptProtectData). Linux seals the bytes
// with libsodium's secretbox under a per-user key kept outside the data folder, in
// $XDG_CONFIG_HOME/zorvek-keys/ (else ~/.config/zorvek-keys/), created on first use with mode
// 0600 inside a folder of mode 0700. Either way a copied data folder alone does not reveal the
// secrets. Error texts never carry the secret.
//
//   auto sealed = platform::protect_for_user(code);
//   auto plain = platform::unprotect_for_user(*sealed);
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zorvek::platform {

// The protected form of `plain`, as opaque bytes.
[[nodiscard]] std::expected<std::string, std::string> protect_for_user(std::string_view plain);

// The plain bytes again; fails for bytes protected by another user or machine, or damaged.
[[nodiscard]] std::expected<std::string, std::string> unprotect_for_user(
    std::string_view protected_bytes);

}  // namespace zorvek::platform
