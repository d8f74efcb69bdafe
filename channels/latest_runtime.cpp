/*
 * Fetches the latest revision text and decides whether it differs from the revision a ship runs.
 * `latest_runtime_revision` fetches from the address built on a replaceable host setting, then
 * leaves the decision to `newer_revision`, which works on text alone.
 */
#include "channels/latest_runtime.hpp"

#include "base/host_setting.hpp"
#include "base/text.hpp"
#include "channels/click.hpp"
#include "channels/internal/latest_text.hpp"

namespace zorvek::channels {

namespace {

std::string_view before_dash(std::string_view text) {
  // Without a dash `find` gives `npos` and the whole text stays: "3.2-abc" and "3.2" both become
  // "3.2".
  return text.substr(0, text.find('-'));
}

base::HostSetting& latest_version_setting() {
  static base::HostSetting setting(ZORVEK_LATEST_VERSION_HOST);
  return setting;
}

}  // namespace

std::optional<std::string> newer_revision(std::string_view latest_text, std::string_view rev) {
  const std::string_view latest = base::trim(latest_text);
  // Tests for difference, not order. The suffix is ignored in comparing but kept in the result:
  // "3.3-abc" against "3.2" returns "3.3-abc".
  if (latest.empty() || before_dash(latest) == before_dash(rev)) return std::nullopt;
  return std::string(latest);
}

std::optional<std::string> latest_runtime_revision(std::string_view rev) {
  if (rev.empty()) return std::nullopt;
  auto text = internal::fetch_latest_version_text(latest_version_address());
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return newer_revision(*text, rev);
}

std::string latest_version_host() {
  return latest_version_setting().host();
}

void set_latest_version_host(std::optional<std::string> host) {
  latest_version_setting().set(std::move(host));
}

std::string latest_version_address() {
  return latest_version_setting().address_of("/vere/edge/last");
}

std::string latest_version_command(std::string_view address) {
  return "(New-Object System.Net.WebClient).DownloadString(" + powershell_single_quoted(address) +
         ")";
}

}  // namespace zorvek::channels
