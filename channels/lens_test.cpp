/*
 * Checks the pure text steps of the lens channel: cleaning an answer, accepting a ship name, the
 * log preview, the endpoint text and the request body sizes. No request is sent, so no ship is
 * needed. The tables feed raw bodies, quotes and escapes included, to the functions.
 */
#include "channels/lens.hpp"

#include <gtest/gtest.h>

namespace zorvek::channels {
namespace {

// Each body goes through both functions, so a refused name still shows its cleaned text. The
// "~nec" row needs the second trim: dropping the escaped breaks leaves blanks that the quotes had
// shielded from the first.
TEST(LensAnswer, CleaningAndTheNameRule) {
  struct Case {
    const char* body;
    const char* cleaned;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"\"lidlut-tabwed\\n\"", "lidlut-tabwed", std::nullopt},
      {"  \"\"~zod\\n\"\"\n", "~zod", "~zod"},
      // Unicode white space (no-break space, ideographic space) is trimmed too.
      {"\xC2\xA0\"~zod\"\xE3\x80\x80", "~zod", "~zod"},
      {"\"\" \"\" ", "", std::nullopt},
      {"\"\"\"\"  ", "", std::nullopt},
      {"\" \\n ~nec \\n\"", "~nec", "~nec"},
      {"\"~zod\\n\\n~bus\"", "~zod~bus", "~zod~bus"},
      // A lone backslash is no line break.
      {"\"a\\b\"", "a\\b", std::nullopt},
      {"\"~zod syntax error\"", "~zod syntax error", std::nullopt},
      {"\"~<html>\"", "~<html>", std::nullopt},
      {"\"zod\"", "zod", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(clean_lens_answer(c.body), c.cleaned);
    EXPECT_EQ(parse_azimuth_reply(c.body), c.name);
  }
}

TEST(LensAnswer, ANameHasAtMost64Characters) {
  const std::string longest = "~" + std::string(63, 'a');
  // 64 characters but 66 bytes, because the euro sign takes three; a limit counted in bytes would
  // refuse this name.
  const std::string euro_names = "~" + std::string(62, 'a') + "\xE2\x82\xAC";
  struct Case {
    std::string body;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"\"" + longest + "\\n\"", longest},
      {"\"" + longest + "a\\n\"", std::nullopt},
      {"\"" + euro_names + "\"", euro_names},
      {"\"" + euro_names + "b\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.size());
    EXPECT_EQ(parse_azimuth_reply(c.body), c.name);
  }
}

TEST(LensAnswer, PreviewEndpointAndBodies) {
  EXPECT_EQ(lens_preview("a\r\nb\nc"), "a  b c");
  std::string long_body;
  for (int i = 0; i < 200; ++i) long_body += "\xC3\xA9";
  // Each of the 200 characters takes two bytes, so the cut at 160 leaves 320.
  EXPECT_EQ(lens_preview(long_body).size(), 320u) << "160 characters, not bytes";
  EXPECT_EQ(lens_endpoint(12321), "http://localhost:12321");
  EXPECT_EQ(kLensCodeBody.size(), 50u);
  EXPECT_EQ(kLensCancelBody.size(), 49u);
  EXPECT_EQ(kLensNameBody.size(), 48u);
}

}  // namespace
}  // namespace zorvek::channels
