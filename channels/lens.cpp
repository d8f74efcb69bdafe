/*
 * Asks a ship's lens port over HTTP for its access code and its azimuth name, and stores the
 * answers that pass the checks. `request_access_code` decides from a copy of the record what is
 * needed, and `start_lens_fetchers` gives each question a detached thread. Both threads go through
 * `post_attempts`, which pauses, posts and lets the fetcher judge each answer. The ship records
 * are read under their lock, which is released before any request goes out. What the fetchers
 * achieve shows up in the records, log lines and events, since their start is all the caller waits
 * for.
 */
#include "channels/lens.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "channels/access_code.hpp"
#include "platform/clock.hpp"
#include "platform/http.hpp"
#include "platform/thread.hpp"
#include "state/azimuth_name.hpp"
#include "state/events.hpp"

namespace zorvek::channels {

namespace {

// With a pause of 3 seconds before each try, the code fetch spends at least 120 seconds before
// giving up and the name fetch 60, plus the time of the requests. The log line for giving up on
// the code spells out 40, so it has to change with this number.
constexpr int kCodeAttempts = 40;
constexpr int kNameAttempts = 20;
constexpr std::chrono::seconds kAttemptPause{3};
constexpr std::size_t kPreviewChars = 160;

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

// Strips every quote at either end, paired or not, and returns a view into `text`, which must
// outlive it.
std::string_view trim_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// Why an answer is no access code, or nothing when it is one.
std::optional<std::string> refusal(const LensAnswer& answer, std::string_view cleaned) {
  // The checks run from the general to the specific so that the log names the most telling reason:
  // an error status wins over its HTML body, and an empty answer is reported as such instead of as
  // an implausible code.
  if (!is_success(answer.status)) {
    return fmt::format("HTTP {} from lens", platform::status_text(answer.status));
  }
  const std::string_view raw = answer.body;
  if (raw.contains("<html") || raw.contains("Internal Server Error") ||
      raw.contains("/app/lens/hoon")) {
    return std::string("lens returned Internal Server Error HTML");
  }
  if (cleaned.contains("syntax error")) return std::string("dojo syntax error in lens response");
  if (cleaned.empty()) return std::string("empty response");
  // A dojo error line or stray output is no code; stored, it would be shown as the code for
  // good, since a stored code is never asked for again.
  if (cleaned.size() > kMaxAccessCodeChars) {
    return fmt::format("response longer than the {} characters of an access code",
                       kMaxAccessCodeChars);
  }
  if (!is_plausible_access_code(cleaned)) return std::string("response is not an access code");
  return std::nullopt;
}

// Up to `attempts` posts of `body`, each after the pause (the first too). `failed` hears each
// request that got no answer; `taken` judges each answer, and ends the tries by returning true.
// True when an answer was taken.
template <typename Failed, typename Taken>
bool post_attempts(std::uint16_t port, std::string_view body, int attempts, Failed failed,
                   Taken taken) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    // Pausing at the top also spaces out a retry after an answer that `taken` turned down, and
    // leaves no pause after the last try.
    platform::sleep_for(kAttemptPause);
    auto answer = lens_post(port, body);
    if (!answer) {
      failed(attempt, answer.error());
    } else if (taken(attempt, *answer)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string lens_endpoint(std::uint16_t port) {
  return fmt::format("http://localhost:{}", port);
}

std::expected<LensAnswer, std::string> lens_post(std::uint16_t port, std::string_view body) {
  auto response =
      platform::http_post_json(lens_endpoint(port), body, kLensTimeout, kMaxLensBodyBytes);
  if (!response) return std::unexpected(std::move(response).error());
  // The status is passed on unjudged, so a caller has to check it before using the body. Bytes
  // that are not UTF-8 are replaced here, which keeps the body usable in log lines.
  return LensAnswer{response->status, base::decode_utf8_lossy(response->body)};
}

std::string clean_lens_answer(std::string_view body) {
  // The inner trim finds the quotes behind outer blanks, and the outer one removes blanks that
  // stood inside the quotes.
  const std::string_view outer = base::trim(trim_quotes(base::trim(body)));
  // The line breaks come escaped inside lens's JSON string.
  std::string text;
  // Drops each backslash followed by n and joins what surrounds it; other escapes stay. A quoted
  // lidlut-tabwed with such a pair before the closing quote comes out as lidlut-tabwed.
  for (std::size_t at = 0; at < outer.size();) {
    if (outer.substr(at).starts_with("\\n")) {
      at += 2;
    } else {
      text.push_back(outer[at++]);
    }
  }
  return std::string(base::trim(text));
}

std::string lens_preview(std::string_view body) {
  std::string flat(body);
  for (char& c : flat) {
    // One blank for each character, so a CR LF pair becomes two blanks; the preview then fits on
    // one log line.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return base::take_chars(flat, kPreviewChars);
}

std::optional<std::string> parse_azimuth_reply(std::string_view body) {
  std::string cleaned = clean_lens_answer(body);
  // An error text could also begin with a tilde, so the error markers and the name's form are
  // checked too.
  if (!cleaned.starts_with('~') || cleaned.contains("syntax error") || cleaned.contains("<html") ||
      !state::is_plausible_azimuth_name(cleaned)) {
    return std::nullopt;
  }
  return cleaned;
}

void fetch_access_code_via_lens(state::AppHandle app, std::string pier_path, std::uint16_t port) {
  {
    auto ships = app.state().ship_records.lock();
    // Points into the locked records, so it may be used only inside this block.
    const state::ShipInfo* ship = state::find_ship(*ships, pier_path);
    if (ship && !base::trim(ship->access_code).empty()) {
      state::events::emit_ship_log(app, pier_path,
                                   "[lens] access code already present, skipping fetch");
      app.emit(state::events::ship_code(pier_path, ship->access_code));
      return;
    }
  }
  const std::string endpoint = lens_endpoint(port);
  // Captures by reference, which is enough because `post_attempts` calls back on this same thread
  // before the function returns.
  const auto log = [&](std::string_view line) {
    state::events::emit_ship_log(app, pier_path, line);
  };
  log(fmt::format("[lens] sending command to http://localhost:{} :: {}", port, kLensCodeBody));
  log(fmt::format(
      R"([lens] exact request => method=POST url={} headers={{"Content-Type":"application/json"}} body={})",
      endpoint, kLensCodeBody));
  // A command the user can try by hand; it is only shown, never run.
  log(fmt::format(
      R"([lens] powershell test => Invoke-WebRequest -UseBasicParsing -Method POST -Uri "{}" -ContentType "application/json" -Body '{}')",
      endpoint, kLensCodeBody));
  log(fmt::format("[lens] preflight reset => method=POST url={} body={}", endpoint,
                  kLensCancelBody));
  // A failed reset is only logged: the code is asked for all the same, with its own tries.
  if (auto reset = lens_post(port, kLensCancelBody); !reset) {
    log(fmt::format("[lens] preflight reset failed => {}", reset.error()));
  } else {
    log(fmt::format("[lens] preflight reset result => HTTP {}",
                    platform::status_text(reset->status)));
  }

  const bool fetched = post_attempts(
      port, kLensCodeBody, kCodeAttempts,
      [&](int attempt, const std::string& error) {
        log(fmt::format("[lens] attempt {} \u2014 request failed: {}, retrying\u2026", attempt,
                        error));
      },
      [&](int attempt, const LensAnswer& answer) {
        std::string cleaned = clean_lens_answer(answer.body);
        // Judges both forms of the answer: the HTML markers are looked for in the raw body, the
        // code itself in the cleaned one.
        if (auto reason = refusal(answer, cleaned)) {
          log(fmt::format("[lens] attempt {} \u2014 {}, retrying\u2026 preview: {}", attempt,
                          *reason, lens_preview(answer.body)));
          // Only an error status leads to a cancel. A refused answer with a status of 200 to 299
          // is simply asked for again after the pause.
          if (!is_success(answer.status)) {
            log("[lens] retry reset => sending cancel to clear possible stale job");
            (void)lens_post(port, kLensCancelBody);
          }
          return false;
        }
        // Stored before the event goes out, so a listener that looks up the record on hearing it
        // finds the code there.
        store_access_code(app.state(), pier_path, cleaned);
        log("[lens] access code fetched successfully (masked)");
        app.emit(state::events::ship_code(pier_path, cleaned));
        return true;
      });
  if (fetched) return;
  log("[lens] gave up after 40 attempts \u2014 could not retrieve access code");
}

void fetch_azimuth_name_via_lens(state::AppHandle app, std::string pier_path, std::uint16_t port) {
  {
    auto ships = app.state().ship_records.lock();
    const state::ShipInfo* ship = state::find_ship(*ships, pier_path);
    // A name already stored ends the fetch silently; unlike the code, it is not announced again.
    if (ship && !base::trim(ship->azimuth_name).empty()) return;
  }
  const auto log = [&](std::string_view line) {
    state::events::emit_ship_log(app, pier_path, line);
  };
  log("[lens] requesting azimuth name via our");
  (void)post_attempts(
      port, kLensNameBody, kNameAttempts,
      [&](int attempt, const std::string& error) {
        log(fmt::format("[lens] azimuth attempt {} failed: {}, retrying...", attempt, error));
      },
      [&](int attempt, const LensAnswer& answer) {
        auto name = parse_azimuth_reply(answer.body);
        // Both must hold: a body that parses as a name is still turned down when it came with an
        // error status.
        if (is_success(answer.status) && name) {
          state::set_azimuth_name(app, pier_path, *name);
          return true;
        }
        log(fmt::format("[lens] azimuth attempt {} did not return a name, retrying... preview: {}",
                        attempt, lens_preview(answer.body)));
        return false;
      });
}

void start_access_code_fetcher(const state::AppHandle& app, const std::string& pier_path,
                               std::uint16_t port) {
  // A fetcher that cannot start is like one that gave up: the user can ask again.
  (void)platform::start_detached("access code fetcher", [app, pier_path, port] {
    // The thread outlives this call, so the lambda holds copies of the app handle, the path and
    // the port, no references.
    fetch_access_code_via_lens(app, pier_path, port);
  });
}

void start_azimuth_name_fetcher(const state::AppHandle& app, const std::string& pier_path,
                                std::uint16_t port) {
  (void)platform::start_detached("azimuth name fetcher", [app, pier_path, port] {
    fetch_azimuth_name_via_lens(app, pier_path, port);
  });
}

void start_lens_fetchers(const state::AppHandle& app, const std::string& pier_path,
                         std::uint16_t port) {
  // The two fetchers run side by side and neither waits for the other. Each looks at the record
  // first, so starting both is harmless when one value is already stored.
  start_access_code_fetcher(app, pier_path, port);
  start_azimuth_name_fetcher(app, pier_path, port);
}

std::expected<void, std::string> request_access_code(const std::string& pier_path,
                                                     const state::AppHandle& app,
                                                     state::ShipState& state) {
  std::optional<state::ShipInfo> ship;
  {
    auto ships = state.ship_records.lock();
    // Copies the record so that the lock is not held while threads start and events go out. The
    // checks below therefore judge the ship as it was at this moment.
    if (const state::ShipInfo* found = state::find_ship(*ships, pier_path)) ship = *found;
  }
  if (!ship) return std::unexpected(std::string("No ship found at that path"));
  if (ship->status != state::kStatusRunning) {
    return std::unexpected(std::string("Ship must be running to request an access code"));
  }
  // A stored code is sent out again without asking the ship, and this succeeds even without a
  // port. With a port, the chance is used to fetch a name that may still be missing.
  if (!base::trim(ship->access_code).empty()) {
    if (ship->loopback_port) start_azimuth_name_fetcher(app, pier_path, *ship->loopback_port);
    app.emit(state::events::ship_code(pier_path, ship->access_code));
    return {};
  }
  if (!ship->loopback_port) {
    return std::unexpected(std::string("Loopback dojo port is not available for this ship yet"));
  }
  state::events::emit_ship_log(app, pier_path, "[zorvek] Requesting access code via +code\u2026");
  start_lens_fetchers(app, pier_path, *ship->loopback_port);
  // Success means the request was accepted, not that a code was found; the code arrives later
  // through the `ship_code` event, or the log says that the tries ran out.
  return {};
}

}  // namespace zorvek::channels
