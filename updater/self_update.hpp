// The self-updater: asks the update endpoint whether a later version is offered, downloads the
// offered package, checks its minisign signature and only then puts it in place of the program.
//
// The endpoint answers 204 for no update or an offer (updater/update_offer.hpp). The package is
// the new program file itself, at most `kMaxPackageBytes`. It is written to a file beside the
// program as it arrives, its signature is checked from that file, and only then is the file
// renamed over the program; any failure removes it, so a failed, cut, oversized or forged
// download never leaves a broken program or a stray file. A host that stops sending (fewer than
// 1 KiB a second over a stall window, platform/http.hpp) ends the check or the download. The
// page relaunches the program afterwards.
//
//   Updater updater(options);
//   auto offer = updater.check();            // null JSON when there is no update
//   auto done = updater.download_and_install();
#pragma once

#include <cstdint>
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

// The largest update package accepted (256 MiB); the program file is a few tens of megabytes.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

using HttpGet = std::function<std::expected<platform::HttpResponse, std::string>(
    const std::string& url, const platform::HttpGetOptions& options)>;

struct UpdaterOptions {
  std::string endpoint;  // the address to ask, template already filled in
  std::string pubkey;    // the configuration's 152-character minisign key
  std::string current_version;
  std::filesystem::path install_path;  // the program file that an update replaces
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// Removes the partial packages that updaters killed during a download left beside the program
// file `install_path` (those of processes that no longer run; never a running one's). A cheap
// look at one folder, done at start-up and before every download.
void remove_stale_packages(const std::filesystem::path& install_path);

class Updater {
 public:
  explicit Updater(UpdaterOptions options, HttpGet get = {});

  // Null when nothing later is offered, else {version, currentVersion, date, body}; the offer is
  // kept for `download_and_install`.
  [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> check();

  // Downloads, verifies and installs the offer of the last successful check, after clearing
  // what earlier downloads that were cut short left beside the program.
  [[nodiscard]] std::expected<void, std::string> download_and_install();

 private:
  void forget_offer();

  UpdaterOptions options_;
  HttpGet get_;
  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;
};

}  // namespace zorvek::updater
