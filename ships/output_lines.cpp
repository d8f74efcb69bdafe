/*
 * Finds report lines by fixed pieces of text and cuts the values out of them. The tests and the
 * parsers do not call each other: a parser looks for its own marker again and gives nothing when
 * it is absent, so it can be called on any line. Those that search use the first match and do not
 * try a later one.
 */
#include "ships/output_lines.hpp"

#include "base/number_chars.hpp"
#include "base/text.hpp"
#include "state/azimuth_name.hpp"

namespace zorvek::ships {

namespace {

bool contains(std::string_view line, std::string_view needle) {
  return line.find(needle) != std::string_view::npos;
}

bool is_version_char(char32_t c) {
  return base::is_number_char(c) || c == U'.' || c == U'-' || (c >= U'a' && c <= U'f') ||
         (c >= U'A' && c <= U'F');
}

constexpr std::string_view kUrbit = "urbit ";
constexpr std::string_view kLocalhost = "localhost:";
// Ends with a blank, unlike the text `is_conn_line` looks for: a line that stops right after "on"
// passes that test but gives no endpoint.
constexpr std::string_view kConnListening = "conn: listening on ";
constexpr std::string_view kMdnsPrefix = "mdns: ";
constexpr std::string_view kMdnsSuffix = " registered on all interfaces";

}  // namespace

bool is_version_line(std::string_view line) {
  return line.size() <= kMaxVersionLineBytes && contains(line, kUrbit);
}

bool is_vere_line(std::string_view line) {
  return line.size() <= kMaxVereLineBytes && (contains(line, "vere:") || contains(line, "vere "));
}

bool is_conn_line(std::string_view line) {
  return contains(line, "conn: listening on");
}

bool is_loopback_line(std::string_view line) {
  return contains(line, "loopback live on");
}

bool is_web_live_line(std::string_view line) {
  return contains(line, "web interface live on");
}

bool is_pier_live_line(std::string_view line) {
  return contains(line, "pier (") && contains(line, "): live");
}

std::string parse_runtime_version(std::string_view line) {
  const auto at = line.find(kUrbit);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = base::trim(line.substr(at + kUrbit.size()));
  // `end` follows `pos` only after an accepted character, so the one that stops the loop, or bytes
  // that do not decode, stay out of the result. In "3.1z" `end` is 3 after the "1"; reading "z"
  // moves `pos` on but leaves `end` at 3.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < rest.size();) {
    auto c = base::decode_one(rest, pos);
    if (!c || !is_version_char(*c)) break;
    end = pos;
  }
  return std::string(rest.substr(0, end));
}

std::optional<std::uint16_t> parse_localhost_port(std::string_view line) {
  const auto at = line.find(kLocalhost);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  // Counted apart from the value, so that "localhost:0" gives port 0 and "localhost:" gives
  // nothing. The value grows for the last time from at most 65535, to at most 655,359, which 32
  // bits hold.
  std::size_t digits = 0;
  for (std::size_t i = at + kLocalhost.size(); i < line.size(); ++i, ++digits) {
    const char c = line[i];
    if (c < '0' || c > '9') break;
    // Past 65535 the port is gone whatever follows; stop growing so a long run cannot overflow.
    if (value <= 65535) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (digits == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> parse_conn_endpoint(std::string_view line) {
  const auto at = line.find(kConnListening);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view endpoint = base::trim(line.substr(at + kConnListening.size()));
  if (endpoint.empty()) return std::nullopt;
  return std::string(endpoint);
}

std::optional<std::string> parse_mdns_azimuth_name(std::string_view line) {
  const std::string_view trimmed = base::trim(line);
  // Prefix and suffix could otherwise share one blank: "mdns: registered on all interfaces" has 34
  // bytes, starts with the one and ends with the other, but together they need 35. The unsigned
  // length computed below would then wrap around.
  if (trimmed.size() < kMdnsPrefix.size() + kMdnsSuffix.size()) return std::nullopt;
  if (!trimmed.starts_with(kMdnsPrefix) || !trimmed.ends_with(kMdnsSuffix)) return std::nullopt;
  std::string_view name =
      trimmed.substr(kMdnsPrefix.size(), trimmed.size() - kMdnsPrefix.size() - kMdnsSuffix.size());
  // Tested before the tildes go, so a NAME of tildes alone is not empty and goes on as "~".
  if (name.empty()) return std::nullopt;
  while (!name.empty() && name.front() == '~') name.remove_prefix(1);
  std::string azimuth_name(1, '~');
  azimuth_name.append(name);
  // Checked with the one tilde in place, so the tilde counts towards the length limit and removed
  // ones do not.
  if (!state::is_plausible_azimuth_name(azimuth_name)) return std::nullopt;
  return azimuth_name;
}

}  // namespace zorvek::ships
