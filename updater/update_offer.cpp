/*
 * Turns the endpoint's answer into a checked UpdateOffer and supplies the version rules that
 * decide whether a package is later than the running program. `parse_update_offer` refuses an
 * offer whose version `parse_semver` cannot read, and `is_newer_version` compares two parsed
 * versions. `signed_version` takes the version text out of a trusted comment without parsing it,
 * so its caller still has to. The functions share no state and report bad input through their
 * return values.
 */
#include "updater/update_offer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace zorvek::updater {
namespace {

// The search resumes after the inserted text, so a value that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty, as an empty one matches at every
// position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// "0" passes but "01" does not. from_chars takes no sign here, reports a value too large for the
// type, and stops before the x in "1x", which the comparison of `end` then catches.
std::optional<unsigned long long> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Without a further dot the length is larger than the rest, and substr cuts it to what is
    // left.
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Pre-release precedence: numeric identifiers by value, below alphanumeric ones, which compare
// by bytes; a longer list wins when all shared fields are equal.
int compare_pre_release(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  // No pre-release at all ranks highest: 0.1.0 is later than 0.1.0-rc.1.
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  const auto pa = split_dots(a), pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    const bool na = all_digits(pa[i]), nb = all_digits(pb[i]);
    if (na && nb) {
      // The longer run of digits wins, so "10" beats "9", and equal lengths go on to the byte
      // comparison. No number is parsed, so a long one cannot overflow.
      if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;
    }
    if (const int c = pa[i].compare(pb[i]); c != 0) return c < 0 ? -1 : 1;
  }
  // Reached when the shared fields are equal: "alpha.1" has two fields against one and ranks above
  // "alpha".
  return pa.size() < pb.size() ? -1 : (pa.size() > pb.size() ? 1 : 0);
}

std::expected<std::string, std::string> text_member(const nlohmann::json& offer,
                                                    std::string_view key, bool required) {
  const auto it = offer.find(key);
  // An explicit null counts as absent, so an optional member gives an empty string either way.
  if (it == offer.end() || it->is_null()) {
    if (required) return std::unexpected(fmt::format("the update offer has no `{}`", key));
    return std::string();
  }
  if (!it->is_string())
    return std::unexpected(fmt::format("the update offer's `{}` is not a text", key));
  return it->get<std::string>();
}

}  // namespace

std::expected<UpdateOffer, std::string> parse_update_offer(std::string_view json) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const nlohmann::json offer = nlohmann::json::parse(json, nullptr, false);
  if (offer.is_discarded() || !offer.is_object()) {
    return std::unexpected(std::string("the update offer is not a JSON object"));
  }
  UpdateOffer out;
  struct Field {
    std::string_view key;
    std::string* target;
    bool required;
  };
  // The order decides which error is reported when several members are wrong: `version` comes
  // first.
  for (const Field& f : {Field{"version", &out.version, true}, Field{"notes", &out.notes, false},
                         Field{"date", &out.date, false}, Field{"url", &out.url, true},
                         Field{"signature", &out.signature, true}}) {
    auto value = text_member(offer, f.key, f.required);
    if (!value) return std::unexpected(value.error());
    *f.target = std::move(*value);
  }
  if (!parse_semver(out.version)) {
    return std::unexpected(
        fmt::format("the update offer's version {} is not a version", out.version));
  }
  return out;
}

std::string fill_endpoint(std::string_view endpoint_template, std::string_view target,
                          std::string_view arch, std::string_view current_version) {
  std::string url(endpoint_template);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

// "v1.2.3-rc.1+5" loses its "v", then gives build "5", pre-release "rc.1" and the core "1.2.3".
std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  SemVer v;
  // The build is cut off before the dash is looked for, since it may hold dashes: "1.2.3+a-b" has
  // build "a-b" and no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (v.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (v.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto parts = split_dots(text);
  if (parts.size() != 3) return std::nullopt;
  auto major = parse_number(parts[0]), minor = parse_number(parts[1]),
       patch = parse_number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// The first differing number decides. Equal versions are not newer, and `build` is not looked at,
// so 0.1.0+build.5 is no update to 0.1.0.
bool is_newer_version(const SemVer& offered, const SemVer& current) {
  if (offered.major != current.major) return offered.major > current.major;
  if (offered.minor != current.minor) return offered.minor > current.minor;
  if (offered.patch != current.patch) return offered.patch > current.patch;
  return compare_pre_release(offered.pre_release, current.pre_release) > 0;
}

// The first field with a non-empty version wins. In "file:zorvek version:0.2.0" the first field
// ends at 11, the second starts at 12, and dropping its 8 bytes of "version:" leaves "0.2.0".
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    const std::size_t end =
        std::min(trusted_comment.find_first_of(" \t", at), trusted_comment.size());
    const std::string_view field = trusted_comment.substr(at, end - at);
    if (field.starts_with(kField) && field.size() > kField.size()) {
      return std::string(field.substr(kField.size()));
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace zorvek::updater
