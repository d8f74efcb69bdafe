// What the update endpoint answers, and the address that is asked.
//
// The endpoint answers HTTP 204 when there is no update, or 200 with one JSON object:
//   {"version": "0.2.0", "notes": "Faster start-up", "date": "2026-12-01T10:00:00Z",
//    "url": "https://…/zorvek-0.2.0", "signature": "<base64 of the minisign signature file>"}
// `notes` and `date` may be absent.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::updater {

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
};

[[nodiscard]] std::expected<UpdateOffer, std::string> parse_update_offer(std::string_view json);

// The endpoint template with "{{target}}", "{{arch}}" and "{{current_version}}" filled in.
[[nodiscard]] std::string fill_endpoint(std::string_view endpoint_template, std::string_view target,
                                        std::string_view arch, std::string_view current_version);

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty when none
  std::string build;        // build metadata, ignored in comparisons
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]", an optional leading "v" allowed.
[[nodiscard]] std::optional<SemVer> parse_semver(std::string_view text);

// True when `offered` is a later version than `current` (semantic-version precedence).
[[nodiscard]] bool is_newer_version(const SemVer& offered, const SemVer& current);

// The version that a signature's trusted comment names in its field "version:<version>" (fields
// are separated by blanks or tabs), or nothing. An offer's own `version` is not signed: only this
// one may decide whether a package is newer than the running program.
[[nodiscard]] std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace zorvek::updater
