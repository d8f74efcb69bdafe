/*
 * Pins the exact bytes of the pack frame and the size of the meld frame, then checks the failures
 * that run_online_op reports before a request is written. The fixture holds one ship record whose
 * conn port each test sets, and a recording sink shows which log lines were sent.
 */
#include "maintenance/online_op.hpp"

#include <gtest/gtest.h>

#include "channels/conn.hpp"
#include "noun/jam.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::maintenance {
namespace {

// A frame is a zero byte, a four-byte length with its lowest byte first, and the jammed noun. Pack
// has 0x0c, so 12 bytes follow and the frame is 17 long; meld has 0x77, which is 119. The explicit
// string lengths are needed because the literals contain zero bytes.
TEST(OnlineRequests, PackAndMeldFramesAreTheShipsForms) {
  const std::string pack = channels::conn_frame(pack_request());
  EXPECT_EQ(pack, std::string(
                      "\x00\x0c\x00\x00\x00\x19\xf0\xeb\xe4\xe8\xd0\xc0\x87\x0b\x1b\x5b\x03", 17));
  EXPECT_EQ(noun::jam(meld_request()).bytes().size(), 119u);
  const std::string meld = channels::conn_frame(meld_request());
  EXPECT_EQ(meld.substr(0, 5), std::string("\x00\x77\x00\x00\x00", 5));
  EXPECT_EQ(meld.size(), 5u + 119u);
}

class OnlineRefusal : public ::testing::Test {
 protected:
  OnlineRefusal() {
    state_ = std::make_shared<state::ShipState>(testing::scratch_dir("online-op") / "data");
    app_.emplace(sink_, state_, "", "");
  }
  // Replaces the whole record list, so "/p" is the one known pier afterwards.
  void conn_port(std::optional<std::string> port) {
    state::ShipInfo ship;
    ship.pier_path = "/p";
    ship.conn_port = std::move(port);
    state_->ship_records.lock()->assign({ship});
  }
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
};

TEST_F(OnlineRefusal, EachMissingPieceHasItsText) {
  // A port of blanks alone counts as no pipe at all.
  conn_port(" \t");
  EXPECT_EQ(run_online_op("roll", "/p", *app_).error(),
            "online `roll` is only supported for pack and meld on Windows");
  EXPECT_EQ(run_online_op("meld", "/p", *app_).error(),
            "Conn pipe is not available for this ship yet");
  EXPECT_EQ(run_online_op("pack", "/elsewhere", *app_).error(),
            "Conn pipe is not available for this ship yet");
  // The pack log line comes after the pipe lookup, so a refused pack logs nothing.
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(OnlineRefusal, ThePipePathIsUsedAsStoredBlanksAndAll) {
  conn_port(" /nowhere/conn.sock ");
  auto failed = run_online_op("pack", "/p", *app_);
  // The double space is the text's own space followed by the path's leading blank.
  EXPECT_TRUE(failed.error().starts_with("Failed to connect to conn pipe  /nowhere/conn.sock : "))
      << failed.error();
  const auto lines = sink_->events_named("ship-log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].payload.at("line"),
            "[zorvek] Running online pack via conn pipe  /nowhere/conn.sock ");
  sink_->clear();
  (void)run_online_op("meld", "/p", *app_);
  EXPECT_TRUE(sink_->events().empty()) << "meld sends no pipe line";
}

}  // namespace
}  // namespace zorvek::maintenance
