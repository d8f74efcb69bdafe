#include "updater/self_update.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <vector>

#include "platform/program_file.hpp"
#include "updater/minisign.hpp"

namespace zorvek::updater {
namespace {

constexpr std::uint64_t kMaxOfferBytes = 1024 * 1024;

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

Updater::Updater(UpdaterOptions options, HttpGet get)
    : options_(std::move(options)),
      get_(get ? std::move(get)
               : HttpGet([](const std::string& url, const platform::HttpGetOptions& o) {
                   return platform::http_get(url, o);
                 })) {}

std::expected<nlohmann::ordered_json, std::string> Updater::check() {
  platform::HttpGetOptions request;
  request.max_body_bytes = kMaxOfferBytes;
  auto response = get_(options_.endpoint, request);
  if (!response)
    return std::unexpected(fmt::format("Could not reach the update server: {}", response.error()));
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
  nlohmann::ordered_json reply{{"version", offer->version},
                               {"currentVersion", options_.current_version},
                               {"date", offer->date},
                               {"body", offer->notes}};
  std::lock_guard lock(mutex_);
  offer_ = std::move(*offer);
  return reply;
}

void Updater::forget_offer() {
  std::lock_guard lock(mutex_);
  offer_.reset();
}

std::expected<void, std::string> Updater::download_and_install() {
  std::optional<UpdateOffer> offer;
  {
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

  auto package = get_(offer->url, {});
  if (!package)
    return std::unexpected(fmt::format("Could not download the update: {}", package.error()));
  if (package->status < 200 || package->status > 299) {
    return std::unexpected(
        fmt::format("The update download answered with status {}", package->status));
  }
  const std::string& bytes = package->body;
  auto verified = verify_minisign(
      *key, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      *signature);
  if (!verified) return std::unexpected(verified.error());
  // The offer's version is not signed: a validly signed old package could be offered under any
  // number. The version the signature vouches for decides.
  const auto version = signed_version(*verified);
  if (!version) return std::unexpected(std::string("the update's signature names no version"));
  const auto signed_semver = parse_semver(*version);
  const auto offered = parse_semver(offer->version);
  const auto current = parse_semver(options_.current_version);
  if (!signed_semver || !current || !is_newer_version(*signed_semver, *current)) {
    return std::unexpected(fmt::format("the signed update {} is not newer than the running {}",
                                       *version, options_.current_version));
  }
  if (!offered || is_newer_version(*offered, *signed_semver) ||
      is_newer_version(*signed_semver, *offered)) {
    return std::unexpected(
        fmt::format("the update is offered as {} but signed as {}", offer->version, *version));
  }
  return replace_program_file(options_.install_path, bytes);
}

std::expected<void, std::string> replace_program_file(const std::filesystem::path& target,
                                                      std::string_view bytes) {
  auto written = platform::write_program_file(target, [bytes](std::ostream& out) {
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
  });
  if (written) return {};
  if (written.error().step == platform::ProgramFileStep::Write) {
    return std::unexpected(fmt::format("Could not write the update beside {}", target.string()));
  }
  return std::unexpected(fmt::format("Could not install the update: {}", written.error().text));
}

}  // namespace zorvek::updater
