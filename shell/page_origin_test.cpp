/*
 * Pins down, on plain values and without a window, the rules that tie the view to the program's
 * own origin. The key tests follow one path: new_frame_key makes a key, keyed_bridge_script writes
 * it into the bridge script, and top_frame_message accepts a message when that key leads it. The
 * navigation test runs a table of requests through decide_navigation with the default opener
 * patterns.
 */
#include "shell/page_origin.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/config/permissions.hpp"
#include "web/native/embedded_assets.hpp"

namespace zorvek::shell {
namespace {

TEST(PageOrigin, OnlyTheOriginAndWhatIsBelowItAreOwn) {
  // Own means the exact origin text followed by nothing or by a slash; a query, a fragment or a
  // second slash after that does not change it.
  for (const char* own : {"zorvek://localhost", "zorvek://localhost/",
                          "zorvek://localhost/index.html?x#y", "zorvek://localhost//x"}) {
    EXPECT_TRUE(is_own_origin(own)) << own;
  }
  // A bare prefix test would admit "localhostx", "localhost.example" and "localhost:80", since all
  // three begin with the full origin. The match is also case-sensitive and takes no leading space.
  for (const char* other : {"", "zorvek://localhostx", "zorvek://localhost.example/",
                            "zorvek://localhost:80/", "zorvek://local", "Zorvek://localhost/",
                            "https://localhost/", "about:blank", " zorvek://localhost/"}) {
    EXPECT_FALSE(is_own_origin(other)) << other;
  }
}

TEST(PageOrigin, EachWindowGetsAKeyOfItsOwnAndOnlyMessagesWithItPass) {
  // A set drops duplicates, so eight entries at the end prove eight different keys.
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string key = new_frame_key();
    EXPECT_EQ(key.size(), 32u);
    // Only lower-case hex digits, so the key can sit in the script's quoted string without
    // escaping.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 8u) << "a key is never reused";

  const std::string key = *keys.begin();
  const std::string call = R"([{"cmd":"x"}])";
  EXPECT_EQ(top_frame_message(key + call, key), call);
  // The key alone is an accepted message with an empty body, unlike the refused ones below, which
  // yield no value.
  EXPECT_EQ(top_frame_message(key, key), "");
  EXPECT_FALSE(top_frame_message(call, key));
  // With 31 of the 32 key characters, the call's "[" lands where the last digit belongs, so the
  // match fails.
  EXPECT_FALSE(top_frame_message(key.substr(0, 31) + call, key));
  // The set's last key is well formed but differs from its first, so one window's key does not
  // open another's messages.
  EXPECT_FALSE(top_frame_message(*keys.rbegin() + call, key));
}

TEST(PageOrigin, TheBridgeScriptTakesTheKeyAtItsMarker) {
  EXPECT_EQ(keyed_bridge_script("const frameKey = '@ZORVEK_FRAME_KEY@'; go();", "0123"),
            "const frameKey = '0123'; go();");
  // A script without the marker comes back unchanged and without an error, which is why the real
  // bridge script is checked below.
  EXPECT_EQ(keyed_bridge_script("no marker", "0123"), "no marker");
  // The page's own bridge script has the marker, once.
  const std::string key = new_frame_key();
  const std::string keyed = keyed_bridge_script(web::bridge_script(), key);
  EXPECT_NE(keyed.find(key), std::string::npos);
  EXPECT_EQ(keyed.find(kFrameKeyMarker), std::string::npos);
}

TEST(PageOrigin, TheViewFollowsItsOwnOriginAndTheUserOpensAdmittedLinksOutside) {
  const std::vector<std::string> allowed = default_permission_list().opener_urls.allow;
  const auto Follow = NavigationVerdict::Follow, Open = NavigationVerdict::OpenOutside,
             Drop = NavigationVerdict::Drop;
  // Opening outside takes an admitted address, a user gesture, and either a clicked link or a new
  // window; the rows lacking one of these expect Drop. Fields a row leaves out keep their
  // defaults.
  struct Case {
    Navigation navigation;
    NavigationVerdict verdict;
  } const cases[] = {
      {{.uri = "zorvek://localhost/index.html"}, Follow},
      {{.uri = "about:blank"}, Follow},
      {{.uri = "zorvek://localhost/", .link_clicked = true, .user_gesture = true}, Follow},
      // Elsewhere the view never goes; the user's own link goes to the system when admitted.
      {{.uri = "https://urbit.org/", .link_clicked = true, .user_gesture = true}, Open},
      {{.uri = "mailto:a@b.c", .link_clicked = true, .user_gesture = true}, Open},
      {{.uri = "https://urbit.org/", .new_window = true, .user_gesture = true}, Open},
      {{.uri = "https://urbit.org/", .link_clicked = true}, Drop},
      {{.uri = "https://urbit.org/", .user_gesture = true}, Drop},
      {{.uri = "https://urbit.org/"}, Drop},
      {{.uri = "file:///etc/passwd", .link_clicked = true, .user_gesture = true}, Drop},
      {{.uri = "zorvek://localhost.example/", .link_clicked = true, .user_gesture = true}, Drop},
      // A new window is never opened for the page itself.
      {{.uri = "zorvek://localhost/", .new_window = true, .user_gesture = true}, Drop},
      {{.uri = "about:blank", .new_window = true}, Drop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.navigation, allowed), c.verdict)
        << c.navigation.uri << " new window " << c.navigation.new_window << " link "
        << c.navigation.link_clicked << " gesture " << c.navigation.user_gesture;
  }
  // The same request gives Open in the table above, so the empty pattern list alone turns it into
  // Drop.
  EXPECT_EQ(decide_navigation(
                {.uri = "https://urbit.org/", .link_clicked = true, .user_gesture = true}, {}),
            Drop)
      << "nothing is admitted without a pattern";
}

}  // namespace
}  // namespace zorvek::shell
