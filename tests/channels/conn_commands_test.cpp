// The access code and the version over the conn pipe, against the stand-in's conn endpoint.
#include <gtest/gtest.h>

#include "channels/access_code.hpp"
#include "channels/call_bound.hpp"
#include "channels/conn.hpp"
#include "channels/threads.hpp"
#include "tests/channels/fake_ship.hpp"

namespace zorvek::channels {
namespace {

using testing::FakeShip;

// Both commands store what they return: the fetch fills the record's code, and the reset replaces
// it with the new one.
TEST(ConnCommands, TheCodeIsFetchedAndAResetGivesANewOne) {
  FakeShip ship("set code lidlut-tabwed-pillex-ridrup\nset recode fipfes-fipfes-fipfes-fipfes");
  auto code = conn_get_access_code(ship.pier(), ship.state());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "lidlut-tabwed-pillex-ridrup");
  EXPECT_EQ(ship.record().access_code, "lidlut-tabwed-pillex-ridrup");
  auto fresh = recode(ship.pier(), ship.state());
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh, "fipfes-fipfes-fipfes-fipfes");
  EXPECT_EQ(ship.record().access_code, "fipfes-fipfes-fipfes-fipfes");
  // The stand-in recognised both thread texts, one connection each.
  EXPECT_EQ(ship.conn_kinds(), (std::vector<std::string>{"access-code", "recode"}));
  EXPECT_TRUE(ship.sink().events().empty()) << "the conn commands announce nothing";
  // The saved file holds the code protected, never in the clear.
  const std::string file = testing::read_file(ship.state().data_dir / "zorvek_ships.json");
  EXPECT_NE(file.find("\"accessCode\""), std::string::npos);
  // Searching for half of the code also catches a file that holds only part of it in the clear.
  EXPECT_EQ(file.find("fipfes-fipfes"), std::string::npos) << file;
}

TEST(ConnCommands, NoUsableConnPipeIsRefusedBeforeAnyPipeWork) {
  FakeShip ship("");
  // The three unusable forms are no value, an empty string and nothing but blanks. All of them
  // give the same text as a pier that has no record.
  const std::optional<std::string> refused[] = {std::nullopt, "", "  \t "};
  for (const auto& conn : refused) {
    SCOPED_TRACE(conn.value_or("(none)"));
    ship.change_record([&](state::ShipInfo& r) { r.conn_port = conn; });
    auto code = conn_get_access_code(ship.pier(), ship.state());
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), "Conn pipe is not available for this ship yet");
    EXPECT_EQ(recode(ship.pier(), ship.state()).error(), code.error());
  }
  auto unknown = conn_get_access_code("/no/such/pier", ship.state());
  EXPECT_EQ(unknown.error(), "Conn pipe is not available for this ship yet");
  EXPECT_TRUE(ship.conn_kinds().empty());

  // A path with blanks around it is used as stored, blanks and all.
  ship.change_record([&](state::ShipInfo& r) { r.conn_port = " " + ship.endpoint() + " "; });
  // The stored path begins with a blank, so the message has two blanks after "pipe": one from the
  // fixed text and one from the path. Trimming the path would have made the connection succeed.
  auto padded = conn_get_access_code(ship.pier(), ship.state());
  ASSERT_FALSE(padded);
  EXPECT_TRUE(
      padded.error().starts_with("Failed to connect to conn pipe  " + ship.endpoint() + " : "))
      << padded.error();
}

TEST(ConnCommands, EveryReplyFaultHasItsText) {
  struct Case {
    const char* settings;
    std::string error;  // empty: the code arrives
  };
  // The header takes 5 bytes, so a reply closed at once fails at 0 of 5 and a short one at 3 of 5.
  // The huge reply announces 4294967295 bytes, the largest 32-bit value, and is refused by the
  // limit of 16777216 (16 MiB) without waiting for a body. Padding and a different first byte are
  // tolerated. The last two codes decode well but hold a blank or a letter outside ASCII.
  const Case cases[] = {
      {"set replies close", "Failed to read response header: end of data after 0 of 5 bytes"},
      {"set replies short", "Failed to read response header: end of data after 3 of 5 bytes"},
      {"set replies garbage", "Failed to read response body: end of data after 2 of 16 bytes"},
      {"set replies empty", "Failed to cue response: encountered an invalid tag"},
      {"set replies huge",
       "Failed to read response body: the reply announces 4294967295 bytes, more than the "
       "16777216 accepted"},
      {"set replies padded", ""},
      {"set reply-first-byte 127", ""},
      {"set code bad code", "Could not extract access code from response"},
      {"set code caf\xC3\xA9", "Could not extract access code from response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // Every case gets a ship of its own, so the stored code starts out empty and the check after a
    // failure means something.
    FakeShip ship(c.settings);
    auto code = conn_get_access_code(ship.pier(), ship.state());
    if (c.error.empty()) {
      ASSERT_TRUE(code) << code.error();
      EXPECT_EQ(*code, "lidlut-tabwed-pillex-ridrup");
    } else {
      ASSERT_FALSE(code);
      EXPECT_EQ(code.error(), c.error);
      EXPECT_EQ(ship.record().access_code, "") << "a failure stores nothing";
    }
  }
}

TEST(ConnCommands, AReplyPastTheNounBudgetFailsAsABrokenOne) {
  // A reply of half a megabyte that opens a million cells before the code: 32 MB of nouns.
  FakeShip ship("set replies deep");
  // The shift gives 1048576 bytes, which the message states as 1 MiB; the budget of 100 further
  // down is no whole MiB and is stated in bytes.
  set_reply_noun_budget(std::uint64_t{1} << 20);
  auto code = conn_get_access_code(ship.pier(), ship.state());
  // Passing nullopt restores the default. It happens before the assertions, so that a failing one
  // cannot leave the small budget set for other tests.
  set_reply_noun_budget(std::nullopt);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "Failed to cue response: the reply decodes to more than 1 MiB of nouns");
  EXPECT_EQ(ship.record().access_code, "") << "a failure stores nothing";
  // Within the budget in use (64 MiB) the same reply gives its code.
  EXPECT_EQ(reply_noun_budget(), kMaxReplyNounBytes);
  auto within = conn_get_access_code(ship.pier(), ship.state());
  ASSERT_TRUE(within) << within.error();
  EXPECT_EQ(*within, "lidlut-tabwed-pillex-ridrup");
  // A budget smaller than an ordinary reply refuses it too, in bytes.
  set_reply_noun_budget(100);
  auto tiny = conn_get_access_code(ship.pier(), ship.state());
  set_reply_noun_budget(std::nullopt);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error(),
            "Failed to cue response: the reply decodes to more than 100 bytes of nouns");
}

TEST(ConnCommands, AShipThatNeverAnswersHoldsTheCallerOnlyForTheBound) {
  FakeShip ship("set replies never");
  set_call_bound(std::chrono::milliseconds(300));
  auto code = conn_get_access_code(ship.pier(), ship.state());
  set_call_bound(std::nullopt);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "Failed to read response header: no answer within 300 ms");
  // With the override removed the text is back to the default of 60 seconds; a bound of 300 is
  // worded in milliseconds.
  EXPECT_EQ(no_answer_text(), "no answer within 60 seconds");
}

TEST(ConnCommands, AMissingEndpointFailsToConnect) {
  FakeShip ship("", false);
  const std::string gone = base::path_to_utf8(ship.folder() / "gone.sock");
  // The ship serves nothing, so its record has no endpoint. A path has to be set, or the call
  // would be refused before it tried to connect.
  ship.change_record([&](state::ShipInfo& r) { r.conn_port = gone; });
  auto code = conn_get_access_code(ship.pier(), ship.state());
  ASSERT_FALSE(code);
  EXPECT_TRUE(code.error().starts_with("Failed to connect to conn pipe " + gone + ": "))
      << code.error();
  EXPECT_NE(code.error().find("(os error "), std::string::npos) << code.error();
}

TEST(ConnCommands, EveryThreadFrameIsRecognisedByTheShip) {
  FakeShip ship("set shutdown ignore");
  for (auto thread :
       {kAccessCodeThread, kRecodeThread, kVersionThread, kKelvinThread, kDrumExitThread}) {
    // The request goes straight to the endpoint and only its success is checked; which thread the
    // ship saw is read from its records afterwards.
    ASSERT_TRUE(conn_request(ship.endpoint(), khan_thread_request(thread)));
  }
  EXPECT_EQ(ship.conn_kinds(),
            (std::vector<std::string>{"access-code", "recode", "version", "kelvin", "drum-exit"}));
}

}  // namespace
}  // namespace zorvek::channels
