// The lens fetchers and `request_access_code` against the stand-in's lens endpoint, with the
// 3-second pauses between attempts taken on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "channels/lens.hpp"
#include "platform/loopback_listener.hpp"
#include "tests/channels/fake_ship.hpp"
#include "tests/support/scoped_clock.hpp"

namespace zorvek::channels {
namespace {

using testing::FakeShip;

constexpr const char* kCode = "lidlut-tabwed-pillex-ridrup";

class LensFetchers : public ::testing::Test {
 protected:
  // Only the log lines are searched. The "ship-code" event carries the code on purpose and is left
  // out.
  static void expect_code_never_logged(const FakeShip& ship) {
    for (const auto& line : ship.log_lines()) {
      EXPECT_EQ(line.find(kCode), std::string::npos) << line;
    }
  }

  // The four lines every fetch of the code begins with, and the preflight's answer.
  static std::vector<std::string> opening_lines(std::uint16_t port) {
    const std::string endpoint = "http://localhost:" + std::to_string(port);
    const std::string code_body(kLensCodeBody);
    return {
        "[lens] sending command to " + endpoint + " :: " + code_body,
        "[lens] exact request => method=POST url=" + endpoint +
            R"( headers={"Content-Type":"application/json"} body=)" + code_body,
        "[lens] powershell test => Invoke-WebRequest -UseBasicParsing -Method POST -Uri \"" +
            endpoint + "\" -ContentType \"application/json\" -Body '" + code_body + "'",
        "[lens] preflight reset => method=POST url=" + endpoint +
            " body=" + std::string(kLensCancelBody),
    };
  }

  // As a member of the fixture the clock is in place before the test body starts a ship, and it
  // outlives every ship the body creates.
  testing::ScopedClock clock_{std::make_shared<platform::ManualClock>()};
};

// Each case serves one bad answer and then the code, and checks four traces of the same fetch: the
// log, the request bodies, the events and the stored record. The log has 4 opening lines, the
// preflight result, the failed attempt and the success line, which makes 7, or 8 when a retry
// reset comes between.
TEST_F(LensFetchers, AFailedAnswerIsRetriedUntilTheCodeArrives) {
  const std::string html = "<html><body>Internal Server Error</body></html>";
  struct Case {
    const char* name;
    std::string settings;
    std::string attempt_line;  // the first attempt's line, preview included
    // True only in the rows with a failing HTTP status. An answer with status 200 is retried
    // without a cancel, however useless its body is.
    bool cancel_after;         // a retry reset follows the failed attempt
  };
  const Case cases[] = {
      {"500", "set lens-fail 1",
       "[lens] attempt 1 \u2014 HTTP 500 Internal Server Error from lens, retrying\u2026 "
       "preview: " +
           html,
       true},
      // A code-like body with a failing status is not taken.
      {"404 with a code", "set lens-sequence 404 \"sampel-ticlyt\"",
       "[lens] attempt 1 \u2014 HTTP 404 Not Found from lens, retrying\u2026 preview: "
       "\"sampel-ticlyt\"",
       true},
      {"escaped break only", "set lens-sequence 200 \"\\\\n\"",
       "[lens] attempt 1 \u2014 empty response, retrying\u2026 preview: \"\\n\"", false},
      {"quotes and blanks", "set lens-sequence 200 \"\"  \"\" ",
       "[lens] attempt 1 \u2014 empty response, retrying\u2026 preview: \"\"  \"\" ", false},
      {"HTML with 200", "set lens-sequence 200 " + html,
       "[lens] attempt 1 \u2014 lens returned Internal Server Error HTML, retrying\u2026 "
       "preview: " +
           html,
       false},
      {"lens's own error page", "set lens-sequence 200 crash in /app/lens/hoon",
       "[lens] attempt 1 \u2014 lens returned Internal Server Error HTML, retrying\u2026 "
       "preview: crash in /app/lens/hoon",
       false},
      {"syntax error", "set lens-sequence 200 \"syntax error\\nline\"",
       "[lens] attempt 1 \u2014 dojo syntax error in lens response, retrying\u2026 preview: "
       "\"syntax error line\"",
       false},
      {"no code", "set lens-sequence 200 \"dojo: bad\"",
       "[lens] attempt 1 \u2014 response is not an access code, retrying\u2026 preview: "
       "\"dojo: bad\"",
       false},
      {"longer than a code", "set lens-sequence 200 \"" + std::string(65, 'c') + "\"",
       "[lens] attempt 1 \u2014 response longer than the 64 characters of an access code, "
       "retrying\u2026 preview: \"" +
           std::string(65, 'c') + "\"",
       false},
      {"control character", "set lens-sequence 200 \"abc\\x01def\"",
       "[lens] attempt 1 \u2014 response is not an access code, retrying\u2026 preview: "
       "\"abc\x01"
       "def\"",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShip ship(c.settings + "\nset code " + kCode);
    fetch_access_code_via_lens(ship.app(), ship.pier(), ship.lens_port());
    std::vector<std::string> expected = opening_lines(ship.lens_port());
    expected.push_back("[lens] preflight reset result => HTTP 200 OK");
    expected.push_back(c.attempt_line);
    if (c.cancel_after) {
      expected.push_back("[lens] retry reset => sending cancel to clear possible stale job");
    }
    expected.push_back("[lens] access code fetched successfully (masked)");
    EXPECT_EQ(ship.log_lines(), expected);
    const std::string code_body(kLensCodeBody);
    const std::string cancel_body(kLensCancelBody);
    // The shortest exchange is cancel, code, code. With a retry reset it becomes cancel, code,
    // cancel, code.
    std::vector<std::string> bodies = {cancel_body, code_body};
    if (c.cancel_after) bodies.push_back(cancel_body);
    bodies.push_back(code_body);
    EXPECT_EQ(ship.lens_bodies(), bodies);
    EXPECT_EQ(ship.record().access_code, kCode);
    const auto codes = ship.sink().events_named("ship-code");
    ASSERT_EQ(codes.size(), 1u);
    // Comparing the dumped text covers the whole payload, so an additional field would fail the
    // test as well.
    EXPECT_EQ(codes[0].payload.dump(),
              state::Json({{"pier_path", ship.pier()}, {"code", kCode}}).dump());
    expect_code_never_logged(ship);
    // The fetched code reached the ships file too.
    auto reread =
        state::load_ship_state(ship.state().data_dir, [](state::ShipInfo r) { return r; });
    auto reread_ships = reread->ship_records.lock();
    ASSERT_EQ(reread_ships->size(), 1u);
    EXPECT_EQ(reread_ships->front().access_code, kCode);
  }
}

TEST_F(LensFetchers, AnAnswerThatStallsPastFiveSecondsIsAFailedRequest) {
  FakeShip ship(std::string("set lens-sequence hang 6500\nset code ") + kCode);
  fetch_access_code_via_lens(ship.app(), ship.pier(), ship.lens_port());
  const auto lines = ship.log_lines();
  // The 7 lines are 4 opening ones, the preflight result, the failed attempt at index 5 and the
  // success. There is no line for a retry reset, so a request that fails without any status is
  // retried directly.
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[5].starts_with("[lens] attempt 1 \u2014 request failed: ")) << lines[5];
  EXPECT_TRUE(lines[5].ends_with(", retrying\u2026")) << lines[5];
  EXPECT_EQ(lines.back(), "[lens] access code fetched successfully (masked)");
  EXPECT_EQ(ship.record().access_code, kCode);
}

TEST_F(LensFetchers, AStoredValueIsNeverAskedForAgain) {
  FakeShip ship("");
  ship.change_record([](state::ShipInfo& r) {
    // The blanks around the code show that the stored value is announced exactly as it is, not
    // trimmed.
    r.access_code = " stored-code ";
    r.azimuth_name = "~nec";
  });
  fetch_access_code_via_lens(ship.app(), ship.pier(), ship.lens_port());
  fetch_azimuth_name_via_lens(ship.app(), ship.pier(), ship.lens_port());
  EXPECT_EQ(ship.log_lines(),
            (std::vector<std::string>{"[lens] access code already present, skipping fetch"}));
  const auto codes = ship.sink().events_named("ship-code");
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].payload["code"], " stored-code ");
  // The two events are the skip line and the code. The azimuth fetcher finds its name already
  // known and emits nothing at all, not even a log line.
  EXPECT_EQ(ship.sink().events().size(), 2u);
  EXPECT_TRUE(ship.lens_bodies().empty());
}

TEST_F(LensFetchers, ALensThatNeverAnswersIsGivenUpOn) {
  FakeShip ship("", false);
  // A port that was free a moment ago: nothing listens on it.
  std::uint16_t port = 0;
  {
    // Port 0 asks the system for any free port. The listener is destroyed at the end of the block,
    // which closes the port again while its number is kept.
    auto listener = platform::listen_loopback(0);
    ASSERT_TRUE(listener) << listener.error();
    port = (*listener)->port();
  }
  fetch_access_code_via_lens(ship.app(), ship.pier(), port);
  const auto lines = ship.log_lines();
  // The total is 46: 4 opening lines, the failed preflight, 40 attempts and the final line. A
  // retry reset after any attempt would add lines and break the count.
  ASSERT_EQ(lines.size(), 4u + 1u + 40u + 1u);
  std::vector<std::string> opening(lines.begin(), lines.begin() + 4);
  EXPECT_EQ(opening, opening_lines(port));
  EXPECT_TRUE(lines[4].starts_with("[lens] preflight reset failed => ")) << lines[4];
  for (int attempt = 1; attempt <= 40; ++attempt) {
    // Index 4 holds the preflight failure, so attempt 1 is at index 5 and attempt 40 at index 44.
    const auto& line = lines[static_cast<std::size_t>(4 + attempt)];
    EXPECT_TRUE(
        line.starts_with("[lens] attempt " + std::to_string(attempt) + " \u2014 request failed: "))
        << line;
    EXPECT_TRUE(line.ends_with(", retrying\u2026")) << line;
  }
  EXPECT_EQ(lines.back(), "[lens] gave up after 40 attempts \u2014 could not retrieve access code");
  EXPECT_TRUE(ship.sink().events_named("ship-code").empty());

  fetch_azimuth_name_via_lens(ship.app(), ship.pier(), port);
  const auto after = ship.log_lines();
  // The log keeps growing across both fetches, so the second starts at index 46 with its request
  // line, and attempt 1 is at 47. The name fetcher stops after 20 attempts and adds no line about
  // giving up.
  ASSERT_EQ(after.size(), lines.size() + 1u + 20u);
  EXPECT_EQ(after[lines.size()], "[lens] requesting azimuth name via our");
  for (int attempt = 1; attempt <= 20; ++attempt) {
    const auto& line = after[lines.size() + static_cast<std::size_t>(attempt)];
    EXPECT_TRUE(line.starts_with("[lens] azimuth attempt " + std::to_string(attempt) + " failed: "))
        << line;
    EXPECT_TRUE(line.ends_with(", retrying...")) << line;
  }
  EXPECT_TRUE(ship.sink().events_named("ship-azimuth-name").empty());
}

// A lens that answers with megabytes of printable text: each answer is read to 64 KiB and no
// further, each attempt fails with its line, and nothing is stored or announced.
TEST_F(LensFetchers, AnAnswerLargerThan64KiBIsAFailedAttempt) {
  // The answer is 8388608 bytes, or 8 MiB, against a limit of 65536. Going over the limit is
  // logged as a failed request, so the text has no preview of the body.
  FakeShip ship("set lens-huge 8388608");
  const std::string too_large = "response body larger than 65536 bytes";
  fetch_access_code_via_lens(ship.app(), ship.pier(), ship.lens_port());
  const auto lines = ship.log_lines();
  ASSERT_EQ(lines.size(), 4u + 1u + 40u + 1u);
  for (int attempt = 1; attempt <= 40; ++attempt) {
    EXPECT_EQ(lines[static_cast<std::size_t>(4 + attempt)],
              "[lens] attempt " + std::to_string(attempt) + " \u2014 request failed: " + too_large +
                  ", retrying\u2026");
  }
  EXPECT_EQ(lines.back(), "[lens] gave up after 40 attempts \u2014 could not retrieve access code");
  fetch_azimuth_name_via_lens(ship.app(), ship.pier(), ship.lens_port());
  const auto after = ship.log_lines();
  ASSERT_EQ(after.size(), lines.size() + 1u + 20u);
  // The last line being attempt 20 shows again that the name fetcher ends without a closing
  // message.
  EXPECT_EQ(after.back(), "[lens] azimuth attempt 20 failed: " + too_large + ", retrying...");
  EXPECT_EQ(ship.record().access_code, "");
  EXPECT_EQ(ship.record().azimuth_name, "");
  EXPECT_TRUE(ship.sink().events_named("ship-code").empty());
  EXPECT_TRUE(ship.sink().events_named("ship-azimuth-name").empty());
}

TEST_F(LensFetchers, TheAzimuthNameIsStoredAndAnnounced) {
  FakeShip ship(
      "set lens-sequence 500 ~zod|200 \"zod\"|200 <html>~zod\nset lens-name ~sampel-palnet");
  fetch_azimuth_name_via_lens(ship.app(), ship.pier(), ship.lens_port());
  EXPECT_EQ(ship.log_lines(),
            (std::vector<std::string>{
                "[lens] requesting azimuth name via our",
                "[lens] azimuth attempt 1 did not return a name, retrying... preview: ~zod",
                "[lens] azimuth attempt 2 did not return a name, retrying... preview: \"zod\"",
                "[lens] azimuth attempt 3 did not return a name, retrying... preview: <html>~zod",
                "[zorvek] Azimuth name ~sampel-palnet",
            }));
  EXPECT_EQ(ship.record().azimuth_name, "~sampel-palnet");
  const auto named = ship.sink().events_named("ship-azimuth-name");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].payload.dump(),
            state::Json({{"pier_path", ship.pier()}, {"azimuth_name", "~sampel-palnet"}}).dump());
  // Four identical bodies mean one request per attempt and no cancel in between, even after the
  // answer with status 500.
  EXPECT_EQ(ship.lens_bodies(), std::vector<std::string>(4, std::string(kLensNameBody)));
}

TEST_F(LensFetchers, RequestAccessCodeRefusesInOrderThenStartsTheFetchers) {
  FakeShip ship(std::string("set code ") + kCode + "\nset lens-name ~sampel-palnet");
  const auto port = ship.lens_port();
  EXPECT_EQ(request_access_code("/elsewhere", ship.app(), ship.state()).error(),
            "No ship found at that path");
  // The code is stored here but the ship is only booting, so the refusal shows that the status is
  // checked before a stored code is used.
  ship.change_record([](state::ShipInfo& r) {
    r.status = state::kStatusBooting;
    r.access_code = "stored";
  });
  EXPECT_EQ(request_access_code(ship.pier(), ship.app(), ship.state()).error(),
            "Ship must be running to request an access code");
  // A code of blanks counts as no code. Fetching one needs the port, so its absence is now an
  // error; with a usable code, as below, it is not.
  ship.change_record([](state::ShipInfo& r) {
    r.status = state::kStatusRunning;
    r.access_code = " ";
    r.loopback_port.reset();
  });
  EXPECT_EQ(request_access_code(ship.pier(), ship.app(), ship.state()).error(),
            "Loopback dojo port is not available for this ship yet");
  // None of the three refusals may emit an event, and the count of one in the next step depends on
  // that.
  EXPECT_TRUE(ship.sink().events().empty());

  // A stored code is announced at once, untrimmed; without a port nothing else starts.
  ship.change_record([](state::ShipInfo& r) { r.access_code = "stored "; });
  ASSERT_TRUE(request_access_code(ship.pier(), ship.app(), ship.state()));
  auto events = ship.sink().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ship-code");
  EXPECT_EQ(events[0].payload.dump(),
            state::Json({{"pier_path", ship.pier()}, {"code", "stored "}}).dump());

  // With the port known, only the name fetcher starts. The code is announced before the call
  // returns; the fetcher, started just before, may have said its first line already.
  ship.sink().clear();
  ship.change_record([&](state::ShipInfo& r) { r.loopback_port = port; });
  ASSERT_TRUE(request_access_code(ship.pier(), ship.app(), ship.state()));
  events = ship.sink().events();
  // The position of the event is left open, because the fetcher runs beside this call and its
  // first log line may come before the code.
  EXPECT_TRUE(std::ranges::any_of(events, [](const auto& e) { return e.name == "ship-code"; }));
  // Waiting for the name also matters for the next step, which relies on the name being stored by
  // then.
  ASSERT_TRUE(ship.sink().wait_for("ship-azimuth-name", std::chrono::seconds(20)));
  EXPECT_EQ(ship.lens_bodies(), (std::vector<std::string>{std::string(kLensNameBody)}));

  // Without a code both fetchers start (the name being known, that one asks nothing) and the
  // code arrives.
  ship.sink().clear();
  // Only the code is cleared; the port and the name from the previous step stay, so this time the
  // code is the one value to fetch.
  ship.change_record([&](state::ShipInfo& r) { r.access_code.clear(); });
  ASSERT_TRUE(request_access_code(ship.pier(), ship.app(), ship.state()));
  events = ship.sink().events();
  ASSERT_FALSE(events.empty());
  // The request line comes first because it is emitted before anything the fetchers say.
  EXPECT_EQ(events[0].name, "ship-log");
  EXPECT_EQ(events[0].payload.dump(),
            state::Json({{"line", "[zorvek] Requesting access code via +code\u2026"},
                         {"pier_path", ship.pier()}})
                .dump());
  auto arrived = ship.sink().wait_for("ship-code", std::chrono::seconds(20));
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->payload["code"], kCode);
  EXPECT_EQ(ship.record().access_code, kCode);
  EXPECT_EQ(ship.lens_bodies(),
            (std::vector<std::string>{std::string(kLensNameBody), std::string(kLensCancelBody),
                                      std::string(kLensCodeBody)}));
  expect_code_never_logged(ship);
}

}  // namespace
}  // namespace zorvek::channels
