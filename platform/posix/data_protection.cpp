/*
 * Seals and opens strings with libsodium's secretbox, using one random key per user that is kept
 * in a file. Both directions fetch the key through a mutex-guarded cache, which on first use reads
 * the key file or creates it. A sealed string is the nonce followed by the authenticated
 * ciphertext, so opening needs only that string and the key.
 */
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/console.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;

// An unset, empty or relative XDG_CONFIG_HOME falls through to HOME, and an unset or empty HOME to
// the password entry. With HOME=/home/u the result is /home/u/.config/zorvek-keys.
std::optional<std::filesystem::path> key_folder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "zorvek-keys";
  }
  const char* home = std::getenv("HOME");
  std::string home_text = home && *home ? home : "";
  if (home_text.empty()) {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) home_text = entry->pw_dir;
  }
  if (home_text.empty()) return std::nullopt;
  return std::filesystem::path(home_text) / ".config" / "zorvek-keys";
}

constexpr std::string_view kDamagedKey = "The access-code key file is damaged";

std::expected<std::vector<unsigned char>, std::string> read_key(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a symbolic link as the file, and O_NONBLOCK keeps the open from hanging on
  // a FIFO, which the fstat below then turns away.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_os_error_text());
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(kDamagedKey));
  }
  // One byte more than a key, so that a file that is too long is noticed: with 32-byte keys, a
  // 40-byte file yields 33 bytes and fails the size check below.
  std::vector<unsigned char> key(kKeySize + 1);
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != kKeySize) return std::unexpected(std::string(kDamagedKey));
  key.resize(kKeySize);
  return key;
}

// A key that cannot be used would stop every save that holds a code: it is moved aside (never
// deleted, in case it can be mended) and a new one takes its place. The codes sealed with the
// old key can no longer be opened; they load as empty and each ship gives a new one when asked.
std::expected<void, std::string> keep_damaged_key_aside(const std::filesystem::path& file) {
  struct stat info {};
  const long stamp = static_cast<long>(::time(nullptr));
  for (int attempt = 0;; ++attempt) {
    const auto kept =
        file.parent_path() / (attempt == 0
                                  ? fmt::format("access-codes.key.damaged-{}", stamp)
                                  : fmt::format("access-codes.key.damaged-{}-{}", stamp, attempt));
    // rename would silently replace an existing file, so a taken name leads to the next one: stamp
    // 100 tries "damaged-100", then "damaged-100-1".
    if (::lstat(kept.c_str(), &info) == 0) continue;
    if (::rename(file.c_str(), kept.c_str()) != 0) return std::unexpected(last_os_error_text());
    write_stderr(
        fmt::format("[zorvek] The access-code key could not be used; it was kept at {} and "
                    "a new key was made. Access codes saved with the old key are dropped "
                    "and fetched again from each ship.\n",
                    kept.string()));
    return {};
  }
}

// The key is written to a private temporary file and then linked into place, so two processes
// starting at once agree on one key and nobody ever reads half a key.
std::expected<std::vector<unsigned char>, std::string> load_or_create_key() {
  auto folder = key_folder();
  if (!folder) return std::unexpected("No home folder for the access-code key");
  const auto file = *folder / "access-codes.key";
  auto existing = read_key(file);
  if (existing) return existing;
  // Only the damaged-key error moves the file. Any other, such as a missing file, goes straight on
  // to creation, where link leaves an existing file alone.
  if (existing.error() == kDamagedKey) {
    if (auto kept = keep_damaged_key_aside(file); !kept) return std::unexpected(kept.error());
  }
  std::error_code ec;
  std::filesystem::create_directories(folder->parent_path(), ec);
  // Made with mkdir so that the key folder gets mode 0700 from the start. If its parents could not
  // be created above, the failure shows up here.
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(last_os_error_text());
  }
  std::vector<unsigned char> key(kKeySize);
  randombytes_buf(key.data(), key.size());
  const auto temp = *folder / fmt::format(".access-codes.{}.tmp", ::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  bool ok =
      ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    return std::unexpected("Could not write the access-code key file");
  }
  int linked = ::link(temp.c_str(), file.c_str());
  // Saved at once, because the unlink that follows may change errno.
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_errno != EEXIST) return std::unexpected(os_error_text(link_errno));
  // Read back instead of returning the key made above: if link found a file in place, the key in
  // that file is the one to use.
  return read_key(file);
}

// Guards g_key and stays held while the key is loaded, so threads that arrive during the first use
// wait for that load.
std::mutex g_key_mutex;
std::optional<std::vector<unsigned char>> g_key;

std::expected<std::vector<unsigned char>, std::string> user_key() {
  std::lock_guard lock(g_key_mutex);
  if (g_key) return *g_key;
  if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
  auto key = load_or_create_key();
  // Only a success is cached; after a failure the next call tries again.
  if (key) g_key = *key;
  return key;
}

}  // namespace

std::expected<std::string, std::string> protect_for_user(std::string_view plain) {
  auto key = user_key();
  if (!key) return std::unexpected(key.error());
  // Room for nonce, tag and ciphertext: 24 + 16 + the text's size, so 5 bytes of text become 45.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // Each call needs a new nonce, since secretbox must not see the same one twice under one key.
  // Sealing the same text again therefore gives different bytes.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key->data());
  return sealed;
}

std::expected<std::string, std::string> unprotect_for_user(std::string_view protected_bytes) {
  // The shortest valid input is a sealed empty text of 24 + 16 = 40 bytes. The check also keeps
  // the size subtractions below from wrapping around.
  if (protected_bytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::unexpected("The protected data is damaged");
  }
  auto key = user_key();
  if (!key) return std::unexpected(key.error());
  const auto* nonce = reinterpret_cast<const unsigned char*>(protected_bytes.data());
  const std::size_t cipher_size = protected_bytes.size() - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_size - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified first, so altered bytes or a different key give an error and not garbled
  // text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, cipher_size, nonce,
                                 key->data()) != 0) {
    return std::unexpected("The protected data belongs to another user or is damaged");
  }
  return plain;
}

}  // namespace zorvek::platform
