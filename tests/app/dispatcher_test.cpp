/*
 * Sends commands with good, bad and malformed arguments to one shared host and compares the
 * replies with exact expected values or error texts. Most tests go through call, which takes a
 * command name and the arguments as JSON text; those that need an unusual message write the whole
 * line with send_line and pick up the answer by its id with wait_reply. The host lives for the
 * entire suite, so a test that left it unable to answer would also break the tests after it.
 */
#include <gtest/gtest.h>

#include "tests/app/headless_host.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {
namespace {

class Dispatcher : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share this host instead of each
  // starting its own.
  static void SetUpTestSuite() { host_ = new HeadlessHost(scratch_dir("dispatcher")); }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  static HeadlessHost* host_;
};

// A static data member that is not inline needs this definition outside the class; it stays null
// until SetUpTestSuite runs.
HeadlessHost* Dispatcher::host_ = nullptr;

// Builds the full text expected for a failure tied to one key. The reason goes in unchanged, so a
// missing key shows up twice: once in the prefix and once inside the reason.
std::string arg_error(const std::string& key, const std::string& cmd, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

TEST_F(Dispatcher, ArgumentErrorsNameTheFirstBadKeyAndTheReadersReason) {
  struct Case {
    const char* cmd;
    const char* args;
    // Owns its text because arg_error returns a temporary; a pointer into that would dangle once
    // the table is built.
    std::string error;
  };
  // Number rows sit just past the limits: 256 is one above the u8 maximum of 255, and 4294967296
  // one above the u32 maximum. An exponent makes a number floating point even when it is whole, so
  // 1e2 is reported as `100.0`. Faults inside the schedule object are reported under the outer
  // key, schedule, with the inner field named only in the reason. The jam_hoon_noun rows with a
  // nounJson string expect a plain message without the argument prefix, since the key itself was
  // read successfully.
  const Case cases[] = {
      {"send_dojo", R"({"pierPath":"/p"})",
       arg_error("command", "send_dojo", "command send_dojo missing required key command")},
      {"boot_comet", R"({"cometName":"x"})",
       arg_error("binaryPath", "boot_comet", "command boot_comet missing required key binaryPath")},
      {"remove_ship", R"({"pierPath":null})",
       arg_error("pierPath", "remove_ship", "invalid type: null, expected a string")},
      {"is_ship_running", R"({"pierPath":5})",
       arg_error("pierPath", "is_ship_running", "invalid type: integer `5`, expected a string")},
      {"is_ship_running", R"({"pierPath":["/p"]})",
       arg_error("pierPath", "is_ship_running", "invalid type: sequence, expected a string")},
      {"jam_atom", R"({"data":[1,256]})",
       arg_error("data", "jam_atom", "invalid value: integer `256`, expected u8")},
      {"jam_atom", R"({"data":[-1]})",
       arg_error("data", "jam_atom", "invalid value: integer `-1`, expected u8")},
      {"jam_atom", R"({"data":{}})",
       arg_error("data", "jam_atom", "invalid type: map, expected a sequence")},
      {"jam_atom", R"({"data":"abc"})",
       arg_error("data", "jam_atom", "invalid type: string \"abc\", expected a sequence")},
      {"jam_cell", R"({"headData":[1]})",
       arg_error("tailData", "jam_cell", "command jam_cell missing required key tailData")},
      {"render_sigil", R"({"patp":"~zod","size":108.5})",
       arg_error("size", "render_sigil", "invalid type: floating point `108.5`, expected u32")},
      {"render_sigil", R"({"patp":"~zod","size":1e2})",
       arg_error("size", "render_sigil", "invalid type: floating point `100.0`, expected u32")},
      {"render_sigil", R"({"patp":"~zod","size":4294967296})",
       arg_error("size", "render_sigil", "invalid value: integer `4294967296`, expected u32")},
      {"render_sigil", R"({"patp":"~zod","size":-1})",
       arg_error("size", "render_sigil", "invalid value: integer `-1`, expected u32")},
      {"render_sigil", R"({"patp":"~zod","icon":"yes"})",
       arg_error("icon", "render_sigil", "invalid type: string \"yes\", expected a boolean")},
      {"render_sigil", R"({"patp":"~zod","foreground":7})",
       arg_error("foreground", "render_sigil", "invalid type: integer `7`, expected a string")},
      {"set_server_nickname", R"({"pierPath":"/p","pierPath":"/q","nickname":"n"})",
       arg_error("pierPath", "set_server_nickname", "duplicate field `pierPath`")},
      {"set_memory_schedule", R"({"schedule":{"pierPath":"/p","intervalDays":1,"enabled":true}})",
       arg_error("schedule", "set_memory_schedule", "missing field `op`")},
      {"set_memory_schedule",
       R"({"schedule":{"pierPath":"/p","op":"pack","op":"meld","intervalDays":1,"enabled":true}})",
       arg_error("schedule", "set_memory_schedule", "duplicate field `op`")},
      {"set_memory_schedule", R"({"schedule":[]})",
       arg_error("schedule", "set_memory_schedule",
                 "invalid length 0, expected struct MemorySchedule with 10 elements")},
      {"jam_hoon_noun", "{}",
       arg_error("nounJson", "jam_hoon_noun",
                 "command jam_hoon_noun missing required key nounJson")},
      {"jam_hoon_noun", R"({"nounJson":""})", "Noun JSON parsing not yet implemented"},
      {"jam_hoon_noun", R"({"nounJson":"[1 2]"})", "Noun JSON parsing not yet implemented"},
      // A task command answers its argument error from its task.
      {"boot_existing", "{}",
       arg_error("pierPath", "boot_existing",
                 "command boot_existing missing required key pierPath")},
      {"download_urbit", R"({"destDir":false})",
       arg_error("destDir", "download_urbit", "invalid type: boolean `false`, expected a string")},
      // The arguments object itself is not an object: it holds no keys.
      {"remove_ship", "[]",
       arg_error("pierPath", "remove_ship", "command remove_ship missing required key pierPath")},
  };
  for (const auto& c : cases) {
    auto reply = host_->call(c.cmd, c.args);
    EXPECT_FALSE(reply["ok"].get<bool>()) << c.cmd << " " << c.args;
    EXPECT_EQ(reply.value("error", ""), c.error) << c.cmd << " " << c.args;
  }
}

// A message carrying "raw" in place of "args" has no keys to look up, so a command that needs one
// fails, while commands that read none still succeed, even with an empty payload.
TEST_F(Dispatcher, RawPayloadFailsKeyedArgumentsOnly) {
  host_->send_line(R"({"id":"raw-1","cmd":"jam_atom","raw":[1,2]})");
  auto reply = host_->wait_reply("raw-1");
  EXPECT_EQ(reply.value("error", ""),
            arg_error("data", "jam_atom",
                      "command jam_atom expected a value for key data but the IPC call used a "
                      "bytes payload"));
  host_->send_line(R"({"id":"raw-2","cmd":"get_platform_info","raw":[1,2]})");
  EXPECT_TRUE(host_->wait_reply("raw-2")["ok"].get<bool>());
  host_->send_line(R"({"id":"raw-3","cmd":"get_running_ships","raw":[]})");
  EXPECT_TRUE(host_->wait_reply("raw-3")["ok"].get<bool>());
}

// Lookup is exact: case, a trailing space, a prefix such as "jam" and a name one letter short all
// miss. The empty name is echoed too, giving "Command  not found" with two spaces.
TEST_F(Dispatcher, NamesOutsideTheTableAreNotFound) {
  const std::string long_name(36, 'a');
  for (const std::string& name :
       std::vector<std::string>{"Boot_comet", "BOOT_COMET", "boot_comet ", "jam", long_name.c_str(),
                                "get_running_ship", ""}) {
    auto reply = host_->call(name, "{}");
    EXPECT_EQ(reply.value("error", ""), "Command " + name + " not found") << name;
  }
}

TEST_F(Dispatcher, ValidArgumentsReachTheirBodies) {
  struct Case {
    const char* cmd;
    const char* args;
    // Held as Json so that one table can expect strings, a boolean and an object.
    Json value;
  };
  // The last two rows also pass keys the commands do not use, which must be ignored rather than
  // rejected.
  const Case cases[] = {
      {"jam_atom", R"({"data":[97,98,99]})", "BQAAAMALExsD"},
      {"jam_atom", R"({"data":[]})", "AQAAAAI="},
      {"jam_atom", R"({"data":[1,0,0]})", "AQAAAAw="},
      {"jam_cell", R"({"headData":[5],"tailData":[5]})", "AwAAAOFOAg=="},
      {"jam_cell", R"({"headData":[],"tailData":[]})", "AQAAACk="},
      {"get_platform_info", R"({"ignored":1})",
       Json::parse(std::string(R"({"os":")") + (testing::on_windows() ? "windows" : "linux") +
                   R"(","arch":"x86_64","supported":true})")},
      {"is_ship_running", R"({"pierPath":"/p","other":{"deep":[1,1]}})", false},
  };
  for (const auto& c : cases) {
    auto reply = host_->call(c.cmd, c.args);
    // Stops the test here on a failed reply, because comparing its value would then say nothing
    // useful.
    ASSERT_TRUE(reply["ok"].get<bool>()) << c.cmd << " " << reply.dump();
    EXPECT_EQ(reply["value"], c.value) << c.cmd << " " << c.args;
  }
  // A null optional argument counts as absent, so size falls back to 128; a null for a required
  // string, as with remove_ship above, is an error.
  auto sigil = host_->call("render_sigil", R"({"patp":"~zod","size":null,"margin":null})");
  ASSERT_TRUE(sigil["ok"].get<bool>()) << sigil.dump();
  EXPECT_NE(sigil["value"].get<std::string>().find("width=\"128\""), std::string::npos);
  // The largest u32 is accepted, the counterpart of the rejected 4294967296.
  auto widest = host_->call("render_sigil", R"({"patp":"~zod","size":4294967295})");
  EXPECT_TRUE(widest["ok"].get<bool>()) << widest.dump();
}

TEST_F(Dispatcher, ErrorTextsWithQuotesAndLineBreaksArriveUnchanged) {
  // The foreground is a valid string despite its quote and line break, so size is the key at
  // fault. Its JSON text x\\y is read as x\y, and the reason escapes it again, which is why two
  // backslashes are expected.
  auto reply =
      host_->call("render_sigil", R"({"patp":"~zod","foreground":"a\"b\nc","size":"x\\y"})");
  EXPECT_EQ(reply.value("error", ""),
            arg_error("size", "render_sigil", R"(invalid type: string "x\\y", expected u32)"));
}

// Arguments or an id nested beyond the reader's limit get an answer, and the host lives on.
TEST_F(Dispatcher, DeeplyNestedCallsAreAnsweredNotACrash) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  host_->send_line(R"({"id":901,"cmd":"get_running_ships","args":{"x":)" + deep + "}}");
  auto reply = host_->wait_reply(901);
  // The text names no key, so arg_error does not fit here.
  EXPECT_EQ(reply.value("error", ""),
            "invalid args for command `get_running_ships`: nested deeper than 512 levels");
  host_->send_line(R"({"id":)" + deep + R"(,"cmd":"get_running_ships"})");
  // An id nested this deeply is not echoed; the failure arrives under a null id.
  EXPECT_FALSE(host_->wait_reply(nullptr)["ok"].get<bool>());
  EXPECT_TRUE(host_->call("get_running_ships")["ok"].get<bool>()) << "the host still answers";
}

}  // namespace
}  // namespace zorvek::testing
