// Recognising the runtime's report lines and taking their values out.
//
// The runtime reports its progress in free-form text lines on standard output and standard
// error. The tests below say which lines matter (plain, case-sensitive substring searches, no
// word boundaries); the parsers take the value out of one line. All of them are pure: no state,
// no input or output, and no failure other than giving no value. A line is UTF-8 without its
// line ending; lengths are in bytes.
//
//   if (is_conn_line(line)) {
//     if (auto endpoint = parse_conn_endpoint(line)) ...   // "/ships/zod/.urb/conn.sock"
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::ships {

// The longest line that can still carry the runtime's version, and the longer limit for the
// "vere" lines of standard error.
inline constexpr std::size_t kMaxVersionLineBytes = 99;
inline constexpr std::size_t kMaxVereLineBytes = 149;

// Contains "urbit " and is at most 99 bytes long.
[[nodiscard]] bool is_version_line(std::string_view line);
// Contains "vere:" or "vere " and is at most 149 bytes long (standard error only).
[[nodiscard]] bool is_vere_line(std::string_view line);
// Contains "conn: listening on".
[[nodiscard]] bool is_conn_line(std::string_view line);
// Contains "loopback live on".
[[nodiscard]] bool is_loopback_line(std::string_view line);
// Contains "web interface live on".
[[nodiscard]] bool is_web_live_line(std::string_view line);
// Contains "pier (" and "): live", anywhere and in either order.
[[nodiscard]] bool is_pier_live_line(std::string_view line);

// After the first "urbit ", trimmed: the longest run of version characters (numbers of every
// script, '.', '-', and the hex letters a-f and A-F). Empty when there is none:
//   "vere: urbit   3.0.1 (abc)" -> "3.0.1", "urbit 1.22-deadbeef+x" -> "1.22-deadbeef",
//   "urbit version 3.1" -> "".
[[nodiscard]] std::string parse_runtime_version(std::string_view line);

// The ASCII digits right after the first "localhost:", as a port: nothing for no digits or a
// value above 65535; leading zeros are allowed ("localhost:0008080" -> 8080).
[[nodiscard]] std::optional<std::uint16_t> parse_localhost_port(std::string_view line);

// What follows the first "conn: listening on " (with its blank), trimmed; nothing when empty.
[[nodiscard]] std::optional<std::string> parse_conn_endpoint(std::string_view line);

// "mdns: NAME registered on all interfaces" (the whole line, trimmed): "~" and NAME without its
// leading tildes. NAME is not trimmed and must not be empty, and the result has at most 64
// characters (state::kMaxAzimuthNameChars): a longer one is no name.
[[nodiscard]] std::optional<std::string> parse_mdns_azimuth_name(std::string_view line);

}  // namespace zorvek::ships
