// The self-updater: asks the update endpoint whether a later version is offered, downloads the
// offered package, checks its minisign signature and only then puts it in place of the program.
//
// The endpoint answers 204 for no update or an offer (updater/update_offer.hpp). The package is
// the new program file itself. Nothing is written before the signature verifies, and the new
// file is written beside the program and renamed over it, so a failed or cut download never
// leaves a broken program. The page relaunches the program afterwards.
//
//   Updater updater(options);
//   auto offer = updater.check();            // null JSON when there is no update
//   auto done = updater.download_and_install();
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/http.hpp"
#include "updater/update_offer.hpp"

namespace zorvek::updater {

using HttpGet = std::function<std::expected<platform::HttpResponse, std::string>(
    const std::string& url, const platform::HttpGetOptions& options)>;

struct UpdaterOptions {
  std::string endpoint;  // the address to ask, template already filled in
  std::string pubkey;    // the configuration's 152-character minisign key
  std::string current_version;
  std::filesystem::path install_path;  // the program file that an update replaces
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options, HttpGet get = {});

  // Null when nothing later is offered, else {version, currentVersion, date, body}; the offer is
  // kept for `download_and_install`.
  [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> check();

  // Downloads, verifies and installs the offer of the last successful check.
  [[nodiscard]] std::expected<void, std::string> download_and_install();

 private:
  void forget_offer();

  UpdaterOptions options_;
  HttpGet get_;
  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;
};

// Writes `bytes` beside `target` and renames it over `target`, keeping it executable
// (platform/program_file.hpp).
[[nodiscard]] std::expected<void, std::string> replace_program_file(
    const std::filesystem::path& target, std::string_view bytes);

}  // namespace zorvek::updater
