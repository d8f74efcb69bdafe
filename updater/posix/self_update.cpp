/*
 * Updates the running program in two steps. check() asks the endpoint for an offer and remembers
 * it in offer_ if it is newer; download_and_install() takes a copy of that offer, streams the
 * package to a temporary file beside the program, verifies signature and versions, and then
 * commits the file into place. The mutex guards offer_ and is not held during network transfers.
 * Without a remembered offer, installing fails with a message to check first.
 */
#include "updater/self_update.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <vector>

#include "base/path_text.hpp"
#include "platform/atomic_file.hpp"
#include "updater/minisign.hpp"

namespace zorvek::updater {
namespace {

constexpr std::uint64_t kMaxOfferBytes = 1024 * 1024;

std::string write_failure_text(const std::filesystem::path& target) {
  return fmt::format("Could not write the update beside {}", target.string());
}

// Unlike the strict decoder in minisign.cpp, this one skips line breaks, so a wrapped signature
// value or one ending in a newline still decodes. The result is the text of a signature file,
// hence a string.
std::optional<std::string> base64_decode(const std::string& text) {
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

}  // namespace

// An empty `get` selects platform::http_get; passing another function replaces the network, for
// both the offer and the package.
Updater::Updater(UpdaterOptions options, HttpGet get)
    : options_(std::move(options)),
      get_(get ? std::move(get)
               : HttpGet([](const std::string& url, const platform::HttpGetOptions& o) {
                   return platform::http_get(url, o);
                 })) {}

std::expected<nlohmann::ordered_json, std::string> Updater::check() {
  platform::HttpGetOptions request;
  request.max_body_bytes = kMaxOfferBytes;
  request.end_when_stalled = true;
  auto response = get_(options_.endpoint, request);
  if (!response)
    return std::unexpected(fmt::format("Could not reach the update server: {}", response.error()));
  // 204 means there is no update: the remembered offer is dropped and the caller gets JSON null.
  // The error returns in this method leave an earlier offer in place.
  if (response->status == 204) {
    forget_offer();
    return nlohmann::ordered_json(nullptr);
  }
  if (response->status != 200) {
    return std::unexpected(
        fmt::format("The update server answered with status {}", response->status));
  }
  auto offer = parse_update_offer(response->body);
  if (!offer) return std::unexpected(offer.error());
  const auto offered = parse_semver(offer->version);
  const auto current = parse_semver(options_.current_version);
  // Never an older or the same version: a replayed old offer, validly signed, must not take
  // the program back to a release with known faults.
  if (!offered || !current || !is_newer_version(*offered, *current)) {
    forget_offer();
    return nlohmann::ordered_json(nullptr);
  }
  // The reply copies its fields from the offer, so it must be built before the offer is moved into
  // offer_.
  nlohmann::ordered_json reply{{"version", offer->version},
                               {"currentVersion", options_.current_version},
                               {"date", offer->date},
                               {"body", offer->notes}};
  std::lock_guard lock(mutex_);
  offer_ = std::move(*offer);
  return reply;
}

void Updater::forget_offer() {
  // Takes the mutex itself; check() calls it before taking its own lock.
  std::lock_guard lock(mutex_);
  offer_.reset();
}

void remove_stale_packages(const std::filesystem::path& install_path) {
  platform::remove_stale_temporaries(install_path.parent_path(),
                                     base::path_to_utf8(install_path.filename()));
}

std::expected<void, std::string> Updater::download_and_install() {
  // A package that a killed download left stays for good unless somebody clears it; the folder
  // holds a few files at most.
  remove_stale_packages(options_.install_path);
  std::optional<UpdateOffer> offer;
  {
    // Works on a copy, so the lock is released before the long download and a check() meanwhile
    // can replace offer_ without changing what is being installed.
    std::lock_guard lock(mutex_);
    offer = offer_;
  }
  if (!offer)
    return std::unexpected(std::string("There is no update to install; check for one first"));

  // The key is checked before anything is fetched: a broken built-in key must fail every update.
  auto key = decode_public_key_setting(options_.pubkey);
  if (!key) return std::unexpected(key.error());
  auto signature = base64_decode(offer->signature);
  if (!signature) return std::unexpected(std::string("the update signature is not base64 text"));

  // The package goes to a file beside the program as it arrives and is checked from there: it is
  // never held whole, and the file goes again on every failure (`file` removes it when dropped).
  auto file = platform::FileReplacement::begin(options_.install_path);
  if (!file) return std::unexpected(write_failure_text(options_.install_path));
  // The callbacks below record here why they stopped the transfer, and the checks after get_ turn
  // that into a message.
  std::uint64_t received = 0;
  std::optional<int> refused_status;
  bool too_large = false;
  bool write_failed = false;
  platform::HttpGetOptions request;
  request.end_when_stalled = true;
  // This callback returns nothing and so only takes notes; on_chunk does the refusing at the first
  // chunk. A declared length over the limit is thus caught before any byte is written.
  request.on_head = [&](const platform::HttpResponse& head) {
    if (head.status < 200 || head.status > 299) refused_status = head.status;
    if (head.content_length && *head.content_length > options_.max_package_bytes) too_large = true;
  };
  request.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t>) {
    if (refused_status || too_large) return false;
    // Compared by subtraction because `received` never exceeds the limit, so it cannot wrap, while
    // a sum could overflow. With a limit of 100 and 90 received, a chunk of 10 passes and one of
    // 11 is refused. This also covers bodies with no declared length, or a wrong one.
    if (chunk.size() > options_.max_package_bytes - received) {
      too_large = true;
      return false;
    }
    received += chunk.size();
    if (!file->out().write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
      write_failed = true;
      return false;
    }
    return true;
  };
  auto package = get_(offer->url, request);
  // The recorded reasons are reported before get_'s own result, so that a transfer stopped on
  // purpose shows its cause rather than a general download error.
  if (refused_status) {
    return std::unexpected(
        fmt::format("The update download answered with status {}", *refused_status));
  }
  if (too_large) {
    return std::unexpected(fmt::format("the update package is larger than {} bytes; refusing it",
                                       options_.max_package_bytes));
  }
  // The flush must come before verification, which opens the temporary file by its path: bytes
  // still in this stream's buffer would be absent there and the signature would not match.
  if (write_failed || !file->out().flush()) {
    return std::unexpected(write_failure_text(options_.install_path));
  }
  if (!package)
    return std::unexpected(fmt::format("Could not download the update: {}", package.error()));
  // Checks the final status as well, which covers an HttpGet that does not call on_head.
  if (package->status < 200 || package->status > 299) {
    return std::unexpected(
        fmt::format("The update download answered with status {}", package->status));
  }
  // On success this holds the signed trusted comment, from which the version is taken below.
  auto verified = verify_minisign_file(*key, file->temporary(), *signature);
  if (!verified) return std::unexpected(verified.error());
  // The offer's version is not signed: a validly signed old package could be offered under any
  // number. The version the signature vouches for decides.
  const auto version = signed_version(*verified);
  if (!version) return std::unexpected(std::string("the update's signature names no version"));
  const auto signed_semver = parse_semver(*version);
  const auto offered = parse_semver(offer->version);
  const auto current = parse_semver(options_.current_version);
  // With 1.2.0 running, a package signed as 1.1.0 but offered as 1.3.0 stops here. A version that
  // cannot be parsed is refused as well.
  if (!signed_semver || !current || !is_newer_version(*signed_semver, *current)) {
    return std::unexpected(fmt::format("the signed update {} is not newer than the running {}",
                                       *version, options_.current_version));
  }
  // Neither being newer than the other is how equality is tested. With 1.2.0 running, a package
  // signed as 1.3.0 but offered as 1.4.0 passes the check above and is refused here, so the user
  // gets the version that was announced.
  if (!offered || is_newer_version(*offered, *signed_semver) ||
      is_newer_version(*signed_semver, *offered)) {
    return std::unexpected(
        fmt::format("the update is offered as {} but signed as {}", offer->version, *version));
  }
  // The commit comes last: each failure above returns without it and drops `file`, so an
  // unverified package is not put in the program's place.
  if (auto placed = file->commit(platform::FileReplacement::kExecutable); !placed) {
    return std::unexpected(fmt::format("Could not install the update: {}", placed.error()));
  }
  return {};
}

}  // namespace zorvek::updater
