/*
 * Runs Hoon threads through the click script and turns what it prints into answers. Each operation
 * locates the script, runs it, checks the exit code and, where the output matters, decodes it
 * before passing it to a reader. The readers search for fixed markers and have no failure of their
 * own: they fall back to the trimmed output, an empty text or 0. An operation that must not answer
 * such a fallback therefore has to check the result itself, as the access code one does.
 */
#include "channels/click_ops.hpp"

#include <fmt/format.h>

#include <limits>

#include "base/char_class.hpp"
#include "base/text.hpp"
#include "channels/access_code.hpp"
#include "channels/click.hpp"
#include "channels/threads.hpp"

namespace zorvek::channels {

namespace {

// Characters from `from` while `keep` holds for them.
template <typename Keep>
std::string take_while(std::string_view text, std::size_t from, Keep keep) {
  // `at` moves on only after a character was accepted, so the result ends at a character boundary.
  // Bytes that do not decode end the run just as an unwanted character does.
  std::size_t at = from;
  while (at < text.size()) {
    std::size_t next = at;
    auto c = base::decode_one(text, next);
    if (!c || !keep(*c)) break;
    at = next;
  }
  return std::string(text.substr(from, at - from));
}

// The byte offset after the white space that starts at `from`.
std::size_t skip_white_space(std::string_view text, std::size_t from) {
  // What `trim_start` leaves is the end of `text`, so the difference in size is an offset into the
  // whole text. `from` may equal the size but not exceed it, or `substr` throws.
  return text.size() - base::trim_start(text.substr(from)).size();
}

// The decimal value, or 0 when the run is empty, too large or holds anything but ASCII digits. The
// runs passed in may hold other numeric characters such as U+00B2, so "12²" gives 0, not 12.
std::uint32_t read_u32(std::string_view digits) {
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the run is.
    // 4294967295 passes and 4294967296 gives 0.
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Looks at the first occurrence of `marker` only. White space after it is optional, so "[%zuse
// 410]" gives 410. A caller cannot tell a missing marker from an unreadable number, as both are 0.
std::uint32_t version_after(std::string_view out, std::string_view marker) {
  const auto at = out.find(marker);
  if (at == std::string_view::npos) return 0;
  return read_u32(take_numeric_prefix(out, skip_white_space(out, at + marker.size())));
}

struct Script {
  std::filesystem::path path;
  std::vector<std::string> args;
};

// The script is looked up again for each operation, so one that appears or goes away during the
// run is noticed. `extra` has to come after the thread text.
std::expected<Script, std::string> prepare(const state::AppHandle& app, const std::string& pier,
                                           std::string_view thread,
                                           std::optional<std::string_view> extra = std::nullopt) {
  auto script = locate_click_script(app);
  if (!script) return std::unexpected(script.error());
  Script ready{std::move(*script), {"-kp", pier, std::string(thread)}};
  if (extra) ready.args.emplace_back(*extra);
  return ready;
}

}  // namespace

state::Json to_json(const AllVersions& versions) {
  state::Json json;
  json["vere"] = versions.vere;
  json["zuse"] = versions.zuse;
  json["lull"] = versions.lull;
  json["arvo"] = versions.arvo;
  json["hoon"] = versions.hoon;
  json["nock"] = versions.nock;
  return json;
}

std::string take_numeric_prefix(std::string_view text, std::size_t from) {
  return take_while(text, from, [](char32_t c) { return base::is_numeric(c); });
}

std::string take_version_prefix(std::string_view text, std::size_t from) {
  return take_while(text, from, [](char32_t c) { return c == U'.' || base::is_numeric(c); });
}

std::string take_term_chars(std::string_view text, std::size_t skip) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < skip && from < text.size(); ++i) {
    // A byte that does not decode is stepped over by hand and uses up one of the `skip`
    // characters.
    if (!base::decode_one(text, from)) ++from;
  }
  return take_while(text, from, [](char32_t c) {
    return c == U'-' || base::is_alphabetic(c) || base::is_numeric(c);
  });
}

// The result may be any text, even an empty one, when no term is found, so it needs
// `is_plausible_access_code` before it is used as a code. Skipping one character drops the "%" of
// the term: "%noun %abc-def!rest" gives "abc-def".
std::string read_access_code_output(std::string_view out) {
  constexpr std::string_view kMarker = "%noun";
  if (const auto at = out.find(kMarker); at != std::string_view::npos) {
    const std::string_view rest = base::trim_start(out.substr(at + kMarker.size()));
    if (rest.starts_with('%')) {
      std::string term = take_term_chars(rest, 1);
      if (!term.empty()) return term;
    }
  }
  return std::string(base::trim(out));
}

AllVersions read_all_versions_output(std::string_view out) {
  AllVersions versions;
  constexpr std::string_view kVere = "'~.";
  // The run starts directly after the marker: "'~.3.1-rc2'" gives "3.1", while a blank after "'~."
  // leaves `vere` empty.
  if (const auto at = out.find(kVere); at != std::string_view::npos) {
    versions.vere = take_version_prefix(out, at + kVere.size());
  }
  versions.zuse = version_after(out, "[%zuse");
  versions.lull = version_after(out, "[%lull");
  versions.arvo = version_after(out, "[%arvo");
  versions.hoon = version_after(out, "[%hoon");
  versions.nock = version_after(out, "[%nock");
  return versions;
}

std::string read_kelvin_output(std::string_view out) {
  constexpr std::string_view kKelvin = "/sys/kelvin:";
  constexpr std::string_view kZuse = "[%zuse";
  if (const auto at = out.find(kKelvin); at != std::string_view::npos) {
    const std::string_view after = out.substr(at + kKelvin.size());
    // Searched only behind the kelvin marker, so a "[%zuse" printed earlier is not taken. "[%zuse
    // 1] /sys/kelvin: [%zuse 410]" gives "410".
    if (const auto zuse = after.find(kZuse); zuse != std::string_view::npos) {
      std::string number = take_numeric_prefix(after, skip_white_space(after, zuse + kZuse.size()));
      // The number stays text and does not pass through `read_u32`, so numeric characters beyond
      // ASCII digits are answered as they are.
      if (!number.empty()) return number;
    }
  }
  return std::string(base::trim(out));
}

std::expected<std::string, std::string> scry_access_code(const std::string& pier_path,
                                                         const state::AppHandle& app) {
  auto script = prepare(app, pier_path, kAccessCodeThread);
  if (!script) return std::unexpected(script.error());
  auto run = run_click(script->path, script->args);
  if (!run) return std::unexpected("failed to execute click for access code: " + run.error());
  if (run->exit_code != 0) {
    return std::unexpected("click failed to get access code: " + base::decode_utf8_lossy(run->err));
  }
  std::string code = read_access_code_output(base::decode_utf8_lossy(run->out));
  // What the script printed when it found no code (a dojo error, a blank line) is no code; the
  // caller would show it as one.
  if (!is_plausible_access_code(code)) {
    return std::unexpected(std::string("click returned no access code"));
  }
  return code;
}

std::expected<AllVersions, std::string> scry_all_versions(const std::string& pier_path,
                                                          const state::AppHandle& app) {
  auto script = prepare(app, pier_path, kVersionThread, "/sur/hood/hoon");
  if (!script) return std::unexpected(script.error());
  auto run = run_click(script->path, script->args);
  if (!run) return std::unexpected("failed to execute click for all versions: " + run.error());
  const std::string out = base::decode_utf8_lossy(run->out);
  // Comes before the exit code check, so a run that printed nothing but white space gets this text
  // whatever its exit code.
  if (base::trim(out).empty()) {
    return std::unexpected(
        std::string("click returned empty output (ship may not be ready or thread failed)"));
  }
  if (run->exit_code != 0) {
    return std::unexpected("click failed to get versions: " + base::decode_utf8_lossy(run->err));
  }
  return read_all_versions_output(out);
}

std::expected<std::string, std::string> scry_kelvin_version(const std::string& pier_path,
                                                            const state::AppHandle& app) {
  auto script = prepare(app, pier_path, kKelvinThread);
  if (!script) return std::unexpected(script.error());
  auto run = run_click(script->path, script->args);
  if (!run) return std::unexpected("failed to execute click for kelvin version: " + run.error());
  if (run->exit_code != 0) {
    return std::unexpected("click failed to get kelvin version: " +
                           base::decode_utf8_lossy(run->err));
  }
  // The exit code is the only test here: a run that exits 0 and prints nothing is answered with an
  // empty string.
  return read_kelvin_output(base::decode_utf8_lossy(run->out));
}

std::expected<void, std::string> send_drum_exit_via_click(const std::string& pier_path,
                                                          const state::AppHandle& app) {
  auto script = prepare(app, pier_path, kDrumExitThread);
  if (!script) return std::unexpected(script.error());
  auto run = run_click(script->path, script->args);
  // There is no exit code to judge in this case: the script could not be started, or it did not
  // answer within the bound.
  if (!run) return std::unexpected("failed to launch click: " + run.error());
  if (run->exit_code != 0) {
    return std::unexpected("click failed: " + base::decode_utf8_lossy(run->err));
  }
  return {};
}

}  // namespace zorvek::channels
