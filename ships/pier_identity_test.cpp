/*
 * Checks how pier_place splits absolute pier texts, and which texts have no folder or no usable
 * name.
 */
#include "ships/pier_identity.hpp"

#include <gtest/gtest.h>

#include "base/path_text.hpp"

namespace zorvek::ships {
namespace {

TEST(PierPlace, TheFolderAndNameWithTrailingSeparatorsIgnored) {
  struct Case {
    const char* pier;
    std::optional<PierPlace> place;
  };
  const Case cases[] = {
      {"/ships/zod", PierPlace{"/ships", "zod"}},
      {"/ships/zod/", PierPlace{"/ships", "zod"}},
      {"/ships/zod//", PierPlace{"/ships", "zod"}},
      {"/zod", PierPlace{"/", "zod"}},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"zod", std::nullopt},
      {"/ships/..", std::nullopt},
      {"/ships/.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier);
    const auto place = pier_place(c.pier);
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (!place) continue;
    // Folders are compared as paths, so a different spelling of the separators does not count as a
    // difference. The name has no separators and is compared as text.
    EXPECT_EQ(base::path_from_utf8(place->folder), base::path_from_utf8(c.place->folder));
    EXPECT_EQ(place->name, c.place->name);
  }
}

}  // namespace
}  // namespace zorvek::ships
