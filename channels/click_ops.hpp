// The four operations of the click channel and the readers of what the script prints.
//
// Failures (each "{}" the argument): "click binary '{}' not found. Tried paths: {}",
// "failed to execute click for access code: {}", "click failed to get access code: {}",
// "click returned no access code", "failed to execute click for all versions: {}",
// "click returned empty output (ship may not be ready or thread failed)",
// "click failed to get versions: {}", "failed to execute click for kelvin version: {}",
// "click failed to get kelvin version: {}", "failed to launch click: {}", "click failed: {}".
// Output that does not match the readers is not an error: the kelvin falls back to the whole
// trimmed output and each missing version to empty or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::channels {

// The reply of `scry_all_versions`; JSON keys in this order.
struct AllVersions {
  std::string vere;
  std::uint32_t zuse = 0;
  std::uint32_t lull = 0;
  std::uint32_t arvo = 0;
  std::uint32_t hoon = 0;
  std::uint32_t nock = 0;

  bool operator==(const AllVersions&) const = default;
};

[[nodiscard]] state::Json to_json(const AllVersions& versions);

// The commands `scry_access_code`, `scry_all_versions`, `scry_kelvin_version`. The access code
// is answered only, never stored or logged; output holding no plausible code is refused.
[[nodiscard]] std::expected<std::string, std::string> scry_access_code(const std::string& pier_path,
                                                                       const state::AppHandle& app);
[[nodiscard]] std::expected<AllVersions, std::string> scry_all_versions(
    const std::string& pier_path, const state::AppHandle& app);
[[nodiscard]] std::expected<std::string, std::string> scry_kelvin_version(
    const std::string& pier_path, const state::AppHandle& app);

// The click step of the stop escalation: the drum-exit thread through the script. Success is
// exit code 0, whatever was printed.
[[nodiscard]] std::expected<void, std::string> send_drum_exit_via_click(
    const std::string& pier_path, const state::AppHandle& app);

// The readers, on decoded output.
// After the first "%noun", white space and a "%": the term that follows; else the whole output
// trimmed.
[[nodiscard]] std::string read_access_code_output(std::string_view out);
[[nodiscard]] AllVersions read_all_versions_output(std::string_view out);
// After "/sys/kelvin:", the number after the first "[%zuse"; else the whole output trimmed.
[[nodiscard]] std::string read_kelvin_output(std::string_view out);

// Character runs from `from` (a byte offset at a character boundary), ending at the first
// character that does not qualify: numeric characters; numeric characters or "."; and, after
// skipping `skip` characters, alphabetic or numeric characters or "-".
[[nodiscard]] std::string take_numeric_prefix(std::string_view text, std::size_t from = 0);
[[nodiscard]] std::string take_version_prefix(std::string_view text, std::size_t from = 0);
[[nodiscard]] std::string take_term_chars(std::string_view text, std::size_t skip);

}  // namespace zorvek::channels
