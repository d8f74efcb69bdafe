/*
 * Pins down the built-in permission list and the gate in front of plug-in calls. A table of calls
 * is run through parse_plugin_call and then check_plugin_call, and refusals are compared word for
 * word, so rewording a message breaks these tests. The last test covers names that must not split
 * at all.
 */
#include "shell/config/permissions.hpp"

#include <gtest/gtest.h>

namespace zorvek::shell {
namespace {

TEST(PermissionList, AllowsTheHundredDefaultCommandsButNotEndingTheProgram) {
  const PermissionList list = default_permission_list();
  // The map counts distinct pairs of plug-in and command, so a duplicate in the table would not
  // raise it, while a new command needs this number changed.
  EXPECT_EQ(list.allowed.size(), 100u);
  EXPECT_TRUE(list.allowed.contains({"process", "restart"}));
  EXPECT_FALSE(list.allowed.contains({"process", "exit"}));
  EXPECT_EQ(list.opener_urls.allow,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(PermissionGate, ChecksCommandThenCallerThenAddress) {
  const PermissionList list = default_permission_list();
  // Label and origin both fit the built-in entries; the cases that change one of them are refused
  // before any address is looked at.
  const Caller main_local{"main", true};
  struct Case {
    std::string_view name;
    Caller caller;
    Json args;
    std::string_view refusal;  // empty: admitted
  } const cases[] = {
      {"plugin:dialog|open", main_local, Json::object(), ""},
      {"plugin:event|listen", main_local, {{"event", "ship-log"}}, ""},
      {"plugin:event|unlisten", main_local, Json::object(), ""},
      {"plugin:updater|check", main_local, Json::object(), ""},
      {"plugin:updater|download_and_install", main_local, Json::object(), ""},
      {"plugin:process|restart", main_local, Json::object(), ""},
      {"plugin:opener|open_url", main_local, {{"url", "http://localhost:8080"}}, ""},
      {"plugin:opener|open_url", main_local, {{"url", "https://urbit.org/a?b#c"}}, ""},
      {"plugin:opener|open_url", main_local, {{"url", "mailto:someone@example.com"}}, ""},
      {"plugin:opener|open_url", main_local, {{"url", "tel:+100"}}, ""},
      {"plugin:process|exit", main_local, Json::object(),
       "plugin:process|exit not allowed: the permission list does not grant it"},
      {"plugin:opener|open_path",
       main_local,
       {{"path", "/etc"}},
       "plugin:opener|open_path not allowed: the permission list does not grant it"},
      {"plugin:window|set_title", main_local, Json::object(),
       "plugin:window|set_title not allowed: the permission list does not grant it"},
      {"plugin:dialog|open",
       {"other", true},
       Json::object(),
       "plugin:dialog|open not allowed on window `other` from this page"},
      {"plugin:dialog|open",
       {"main", false},
       Json::object(),
       "plugin:dialog|open not allowed on window `main` from this page"},
      {"plugin:opener|open_url",
       {"main", false},
       {{"url", "https://x"}},
       "plugin:opener|open_url not allowed on window `main` from this page"},
      {"plugin:opener|open_url",
       main_local,
       {{"url", "file:///etc/passwd"}},
       "plugin:opener|open_url not allowed for the address file:///etc/passwd"},
      {"plugin:opener|open_url",
       main_local,
       {{"url", "file:///x#http://y"}},
       "plugin:opener|open_url not allowed for the address file:///x#http://y"},
      {"plugin:opener|open_url",
       main_local,
       {{"url", " http://x"}},
       "plugin:opener|open_url not allowed for the address  http://x"},
      {"plugin:opener|open_url",
       main_local,
       {{"url", "javascript:alert(1)//http://"}},
       "plugin:opener|open_url not allowed for the address javascript:alert(1)//http://"},
      {"plugin:opener|open_url",
       main_local,
       {{"url", 5}},
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"plugin:opener|open_url", main_local, Json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
  };
  for (const Case& c : cases) {
    // Adds the name and arguments to a failure message, since the cases share the same assertions.
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    auto call = parse_plugin_call(c.name);
    // A failure here leaves the whole test, because the next lines read the value.
    ASSERT_TRUE(call.has_value());
    auto verdict = check_plugin_call(list, c.caller, *call, c.args);
    if (c.refusal.empty()) {
      // The streamed error is evaluated only when the expectation fails, that is, when there is an
      // error to read.
      EXPECT_TRUE(verdict.has_value()) << verdict.error();
    } else {
      ASSERT_FALSE(verdict.has_value());
      EXPECT_EQ(verdict.error(), c.refusal);
    }
  }
}

TEST(PluginCallName, SplitsOnlyWellFormedNames) {
  auto call = parse_plugin_call("plugin:updater|download_and_install");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->plugin, "updater");
  EXPECT_EQ(call->command, "download_and_install");
  EXPECT_EQ(call->name(), "plugin:updater|download_and_install");
  // Each name breaks one rule: no prefix, nothing after the prefix, no bar, an empty plug-in, an
  // empty command, and a capital letter in the prefix, which is compared exactly.
  for (std::string_view bad : {"get_platform_info", "plugin:", "plugin:dialog", "plugin:|open",
                               "plugin:dialog|", "Plugin:dialog|open"}) {
    EXPECT_FALSE(parse_plugin_call(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace zorvek::shell
