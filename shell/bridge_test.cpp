/*
 * Runs a bridge without a window: the fixture gives it a fake command handler, one plug-in handler
 * and an answer callback, which record what reaches them. Tests send message texts and compare the
 * recorded answers by call id, along with the commands and addresses the handlers saw. Since
 * answers are kept in a list per id, a call answered twice or not at all shows up as a wrong
 * count.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zorvek::shell {
namespace {

class BridgeTest : public ::testing::Test {
 protected:
  // The call is recorded before its name is looked at, so `commands_` also holds the calls that
  // throw or are unknown. Returning false is how the handler says that it does not know a name.
  BridgeTest()
      : bridge_(
            default_permission_list(),
            [this](app::CallRecord call, app::Responder respond) {
              commands_.push_back(call);
              if (call.name == "get_platform_info") {
                respond(std::string(R"({"os":"windows","arch":"x86_64","supported":true})"));
                return true;
              }
              if (call.name == "fails") {
                respond(std::unexpected(std::string("No server found at that path")));
                return true;
              }
              if (call.name == "throws") throw std::runtime_error("boom");
              return false;
            },
            [this](std::uint64_t id, app::Reply reply) { answers_[id].push_back(reply); }) {
    // Answers twice on purpose: the second reply must be swallowed by the bridge and not reach
    // `answers_`.
    bridge_.add_plugin("plugin:opener|open_url", [this](const Json& args, app::Responder respond) {
      opened_.push_back(args.at("url").get<std::string>());
      respond(std::string("null"));
      respond(std::string("\"answered twice\""));
    });
  }

  void send(const std::string& text, Caller caller = {"main", true}) {
    bridge_.handle_message(text, caller);
  }

  // Looking up an id that has no answer adds an empty entry to `answers_`, which matters to tests
  // that check the size of the map.
  app::Reply only_answer(std::uint64_t id) {
    EXPECT_EQ(answers_[id].size(), 1u) << "call " << id;
    return answers_[id].empty() ? app::Reply(std::unexpected(std::string("none")))
                                : answers_[id][0];
  }

  std::vector<app::CallRecord> commands_;
  std::map<std::uint64_t, std::vector<app::Reply>> answers_;
  std::vector<std::string> opened_;
  // Declared last, so the containers its callbacks write to are built before it and destroyed
  // after it.
  Bridge bridge_;
};

TEST_F(BridgeTest, RoutesCommandsPluginsAndUnknownNamesAndAnswersEachOnce) {
  struct Case {
    std::string message;
    Caller caller;
    app::Reply expected;
  };
  const Caller page{"main", true};
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"get_platform_info","args":{}})", page,
       std::string(R"({"os":"windows","arch":"x86_64","supported":true})")},
      {R"({"id":2,"cmd":"fails","args":{"pierPath":"/p"}})", page,
       std::unexpected(std::string("No server found at that path"))},
      {R"({"id":3,"cmd":"no_such_command","args":{}})", page,
       std::unexpected(std::string("Command no_such_command not found"))},
      {R"({"id":4,"cmd":"throws"})", page, std::unexpected(std::string("boom"))},
      {R"({"id":5,"cmd":"plugin:opener|open_url","args":{"url":"https://urbit.org"}})", page,
       std::string("null")},
      {R"({"id":6,"cmd":"plugin:opener|open_url","args":{"url":"file:///x#http://y"}})", page,
       std::unexpected(
           std::string("plugin:opener|open_url not allowed for the address file:///x#http://y"))},
      {R"({"id":7,"cmd":"plugin:process|exit","args":{}})", page,
       std::unexpected(
           std::string("plugin:process|exit not allowed: the permission list does not grant it"))},
      {R"({"id":8,"cmd":"plugin:window|title","args":{}})", page,
       std::unexpected(std::string("Command plugin:window|title is not available in this window"))},
      {R"({"id":9,"cmd":"plugin:nonsense","args":{}})", page,
       std::unexpected(std::string("Command plugin:nonsense not found"))},
      {R"({"id":10,"cmd":"get_platform_info","args":{}})",
       {"main", false},
       std::unexpected(std::string("Command get_platform_info not allowed from this page"))},
      {R"({"id":11,"cmd":"plugin:opener|open_url","args":{"url":"https://x"}})",
       {"other", true},
       std::unexpected(
           std::string("plugin:opener|open_url not allowed on window `other` from this page"))},
      {R"({"id":12,"cmd":"get_platform_info","args":[1]})", page,
       std::unexpected(std::string(
           "invalid args for command `get_platform_info`: the arguments must be an object"))},
      {R"({"id":13,"args":{}})", page,
       std::unexpected(std::string("the page call names no command"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    send(c.message, c.caller);
    const auto id = Json::parse(c.message)["id"].get<std::uint64_t>();
    EXPECT_EQ(only_answer(id), c.expected);
  }
  // One address for three open_url calls: the two refused ones did not reach the handler.
  EXPECT_EQ(opened_, std::vector<std::string>{"https://urbit.org"});
}

TEST_F(BridgeTest, HandsTheArgumentsToTheDispatcherAsTheyWereSent) {
  send(R"({"id":1,"cmd":"fails","args":{"pierPath":"/p","loomSize":"31"}})");
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].name, "fails");
  EXPECT_EQ(commands_[0].args.dump(), R"({"pierPath":"/p","loomSize":"31"})");
  send(R"({"id":2,"cmd":"fails"})");
  // Left-out arguments arrive as an empty object, not as null.
  EXPECT_EQ(commands_[1].args.dump(), "{}");
  // A repeated key is kept, so the dispatcher reports the duplicate field from the window too.
  send(R"({"id":3,"cmd":"fails","args":{"pierPath":"/p","pierPath":"/q"}})");
  EXPECT_EQ(commands_[2].args.dump(), R"({"pierPath":"/p","pierPath":"/q"})");
}

TEST_F(BridgeTest, KeepsTrackOfListenersUntilThePageGoes) {
  EXPECT_FALSE(bridge_.has_listener("ship-log"));
  send(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"ship-log","handler":1}})");
  send(R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"ship-log","handler":2}})");
  EXPECT_EQ(only_answer(1), std::string("1"));
  EXPECT_TRUE(bridge_.has_listener("ship-log"));
  send(R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"ship-log","eventId":1}})");
  EXPECT_EQ(only_answer(3), std::string("null"));
  EXPECT_TRUE(bridge_.has_listener("ship-log"));
  // Repeats the unlisten of id 1. Were the count lowered again, it would go from 2 through 1 to 0
  // and the event would look unheard, although listener 2 is still there.
  send(R"({"id":4,"cmd":"plugin:event|unlisten","args":{"event":"ship-log","eventId":1}})");
  EXPECT_TRUE(bridge_.has_listener("ship-log"));
  send(R"({"id":5,"cmd":"plugin:event|unlisten","args":{"event":"ship-log","eventId":2}})");
  EXPECT_FALSE(bridge_.has_listener("ship-log"));

  send(R"({"id":6,"cmd":"plugin:event|listen","args":{"event":"ship-ready","handler":3}})");
  bridge_.reset_listeners();
  EXPECT_FALSE(bridge_.has_listener("ship-ready"));

  send(R"({"id":7,"cmd":"plugin:event|listen","args":{"event":"bad name!","handler":4}})");
  EXPECT_FALSE(only_answer(7).has_value());
  send(R"({"id":8,"cmd":"plugin:event|listen","args":{"event":"ship-log"}})");
  EXPECT_EQ(only_answer(8).error(),
            "invalid args `handler` for command `listen`: command listen missing required key "
            "handler");
  // The event has no listeners left by now, so the last check would notice a listener added for
  // the foreign page.
  send(R"({"id":9,"cmd":"plugin:event|listen","args":{"event":"ship-log","handler":9}})",
       {"main", false});
  EXPECT_FALSE(only_answer(9).has_value());
  EXPECT_FALSE(bridge_.has_listener("ship-log"));
}

TEST(EventName, AllowsOnlyTheShellsCharacters) {
  for (std::string_view ok : {"ship-log", "a/b:c_d", "X9"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  // Besides the empty name these hold a space, a dot, a non-ASCII letter and a quote, each outside
  // the allowed set.
  for (std::string_view bad : {"", "ship log", "ship.log", "é", "a\"b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST_F(BridgeTest, HandlesABurstsCallsInTheirOrderEachAsIfItCameAlone) {
  // The elements are strings that hold JSON, not nested objects, so the repeated key in call 2 is
  // still plain text when the burst is parsed. The third names no call and must not stop those
  // after it.
  const Json burst = Json::array({
      R"({"id":1,"cmd":"fails","args":{"pierPath":"/a"}})",
      R"({"id":2,"cmd":"fails","args":{"pierPath":"/p","pierPath":"/q"}})",
      "not json",
      R"({"id":3,"cmd":"get_platform_info","args":{}})",
      R"({"id":4,"cmd":"plugin:opener|open_url","args":{"url":"https://urbit.org"}})",
  });
  // The leading space checks that white space before the bracket does not hide a burst.
  bridge_.handle_messages(" " + burst.dump(), {"main", true});
  // Calls 1, 2 and 3; call 4 goes to the plug-in handler instead.
  ASSERT_EQ(commands_.size(), 3u);
  EXPECT_EQ(commands_[0].args.dump(), R"({"pierPath":"/a"})");
  EXPECT_EQ(commands_[1].args.dump(), R"({"pierPath":"/p","pierPath":"/q"})")
      << "a repeated key survives the burst";
  EXPECT_EQ(commands_[2].name, "get_platform_info");
  EXPECT_EQ(only_answer(1).error(), "No server found at that path");
  EXPECT_EQ(only_answer(3), std::string(R"({"os":"windows","arch":"x86_64","supported":true})"));
  EXPECT_EQ(only_answer(4), std::string("null"));
  // Call 2 was not looked up above, so four entries mean that it was answered too and that the
  // unreadable message was not.
  EXPECT_EQ(answers_.size(), 4u);

  // A burst from a foreign page is refused call by call, and a lone message is read as before.
  bridge_.handle_messages(Json::array({R"({"id":5,"cmd":"fails"})"}).dump(), {"main", false});
  EXPECT_EQ(only_answer(5).error(), "Command fails not allowed from this page");
  bridge_.handle_messages(R"({"id":6,"cmd":"get_platform_info","args":{}})", {"main", true});
  EXPECT_TRUE(only_answer(6).has_value());
  // An unfinished array, then elements that are not strings: nothing here has an id to answer to,
  // so the count stays at six.
  for (const char* text : {"[", "[1,{}]", "[[]]"}) bridge_.handle_messages(text, {"main", true});
  EXPECT_EQ(answers_.size(), 6u);
}

TEST_F(BridgeTest, DropsMessagesThatNameNoCall) {
  // The last two are readable JSON, but one has no id and the other a negative one.
  for (const char* text : {"", "not json", "[]", R"({"cmd":"get_platform_info"})",
                           R"({"id":-1,"cmd":"get_platform_info"})"}) {
    send(text);
  }
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(commands_.empty());
}

// A page script can send any text: nesting beyond the reader's limit is answered with an
// argument error under the call's id, from any page, and reaches no command.
TEST_F(BridgeTest, DeeplyNestedArgumentsAreRefusedBeforeAnythingCopiesThem) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  send(R"({"id":5,"cmd":"get_platform_info","args":{"x":)" + deep + "}}");
  // The id comes after the nested part, so the reader must get past that part to find it. The page
  // is foreign, yet it gets the nesting error, because a refused message is answered before the
  // origin is checked.
  send(R"({"cmd":"get_platform_info","args":{"x":)" + deep + R"(},"id":6})", Caller{"main", false});
  // Brackets alone give no id, so this one is dropped without an answer.
  send(std::string(1'000'000, '['));
  for (std::uint64_t id : {5u, 6u}) {
    const auto reply = only_answer(id);
    ASSERT_FALSE(reply) << id;
    EXPECT_EQ(reply.error(),
              "invalid args for command `get_platform_info`: nested deeper than 512 levels");
  }
  EXPECT_TRUE(commands_.empty());
}

// A burst is read by the same bounded reader: one nested past its limit, closed or not, is
// dropped as it is read, and the next burst is handled as ever.
TEST_F(BridgeTest, ADeeplyNestedBurstIsRefusedAndTheNextOneIsHandled) {
  // The second text is closed properly and goes just one level past 512. The third hides a valid
  // call under 1 + 600 = 601 arrays, also closed, and that call must not be dug out and run.
  for (const std::string& deep :
       {std::string(10'000'000, '['), std::string(513, '[') + std::string(513, ']'),
        "[" + std::string(600, '[') + R"("{\"id\":7,\"cmd\":\"get_platform_info\"}")" +
            std::string(601, ']')}) {
    bridge_.handle_messages(deep, {"main", true});
  }
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(commands_.empty());
  // Sent to the same bridge, so it also shows that the refused bursts left nothing behind that
  // disturbs later calls.
  const Json burst = Json::array(
      {R"({"id":8,"cmd":"get_platform_info","args":{}})", R"({"id":9,"cmd":"fails","args":{}})"});
  bridge_.handle_messages(burst.dump(), {"main", true});
  EXPECT_TRUE(only_answer(8).has_value());
  EXPECT_EQ(only_answer(9).error(), "No server found at that path");
}

}  // namespace
}  // namespace zorvek::shell
