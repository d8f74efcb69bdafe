// The lens channel: dojo commands to a running ship over HTTP on its loopback port, and the two
// fetchers that use it after a boot (the access code through "+code", the azimuth name through
// "our"). Each fetcher run is one detached thread; nothing waits for it or hears its outcome.
//
//   channels::start_lens_fetchers(app, pier_path, port);   // after the pier reports itself live
//
// Every line the fetchers write begins with "[lens] "; none carries the access code, which
// reaches the page only through `ship-code` and the ship record.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::channels {

// The request bodies, sent byte for byte.
inline constexpr std::string_view kLensCodeBody =
    R"({"source":{"dojo":"+code"},"sink":{"stdout":null}})";
inline constexpr std::string_view kLensCancelBody =
    R"({"source":{"cancel":null},"sink":{"stdout":null}})";
inline constexpr std::string_view kLensNameBody =
    R"({"source":{"dojo":"our"},"sink":{"stdout":null}})";

// The most one lens request waits for its answer.
inline constexpr std::chrono::seconds kLensTimeout{5};

// The most of an answer's body that is read: a code or a name is a few dozen bytes, and a larger
// body fails its attempt as a request does that got no answer.
inline constexpr std::uint64_t kMaxLensBodyBytes = 64 * 1024;

// "http://localhost:{port}".
[[nodiscard]] std::string lens_endpoint(std::uint16_t port);

struct LensAnswer {
  int status = 0;
  std::string body;
};

// One POST of `body` to the endpoint, never through a proxy, at most `kLensTimeout`, its answer's
// body at most `kMaxLensBodyBytes`. The error is the HTTP client's text for a request that got
// no answer, or "response body larger than 65536 bytes".
[[nodiscard]] std::expected<LensAnswer, std::string> lens_post(std::uint16_t port,
                                                               std::string_view body);

// The answer as a value: white space trimmed, the JSON string's quotes at both ends removed,
// every escaped line break ("\n" as two characters) removed, white space trimmed again.
[[nodiscard]] std::string clean_lens_answer(std::string_view body);

// The raw body as the log shows it: line feeds and carriage returns as blanks, at most 160
// characters.
[[nodiscard]] std::string lens_preview(std::string_view body);

// The ship's name in an answer to "our": a cleaned answer that begins with "~", holds no
// "syntax error" and no "<html", and has at most 64 characters (state::kMaxAzimuthNameChars).
[[nodiscard]] std::optional<std::string> parse_azimuth_reply(std::string_view body);

// The fetcher bodies: 40 tries of "+code" (after a cancel that clears a stale job), 20 of "our",
// each 3 s after the previous one. Each ends at once when its value is already stored.
void fetch_access_code_via_lens(state::AppHandle app, std::string pier_path, std::uint16_t port);
void fetch_azimuth_name_via_lens(state::AppHandle app, std::string pier_path, std::uint16_t port);

// Each starts its fetcher on a detached thread; the last starts the access-code fetcher, then
// the azimuth-name fetcher.
void start_access_code_fetcher(const state::AppHandle& app, const std::string& pier_path,
                               std::uint16_t port);
void start_azimuth_name_fetcher(const state::AppHandle& app, const std::string& pier_path,
                                std::uint16_t port);
void start_lens_fetchers(const state::AppHandle& app, const std::string& pier_path,
                         std::uint16_t port);

// The command `request_access_code`: a stored code is announced again with `ship-code` at once
// (the name fetcher starting when the port is known); otherwise both fetchers start. Failures, in
// the order tested: "No ship found at that path", "Ship must be running to request an access
// code", "Loopback dojo port is not available for this ship yet".
[[nodiscard]] std::expected<void, std::string> request_access_code(const std::string& pier_path,
                                                                   const state::AppHandle& app,
                                                                   state::ShipState& state);

}  // namespace zorvek::channels
