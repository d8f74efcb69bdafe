/*
 * Runs glob_match over a table of patterns and texts, covering stars at the start, middle and end,
 * stars that match nothing, and patterns without a star.
 */
#include "shell/config/url_pattern.hpp"

#include <gtest/gtest.h>

namespace zorvek::shell {
namespace {

TEST(GlobMatch, CoversTheWholeText) {
  // A text that goes on after the pattern ends must fail: "main2" against "main", "/a/b.svgz"
  // against "*.svg".
  struct Case {
    std::string_view pattern, text;
    bool match;
  } const cases[] = {
      {"http://*", "http://localhost:8080", true},
      {"http://*", "http://", true},
      {"http://*", "https://x", false},
      {"http://*", "file:///x#http://y", false},
      {"http://*", "xhttp://y", false},
      {"*.svg", "/a/b.svg", true},
      {"*.svg", "/a/b.svgz", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"**", "", true},
      {"", "", true},
      {"", "x", false},
      {"main", "main", true},
      {"main", "main2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace zorvek::shell
