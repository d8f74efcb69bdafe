#include "ships/pier_lock.hpp"

#include <gtest/gtest.h>

namespace zorvek::ships {
namespace {

TEST(PierLockFile, ContentIsAnOptionalPlusAndDigitsThatFit32Bits) {
  struct Case {
    const char* content;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"4242", 4242},
      {" 4242\n", 4242},
      {"+4242", 4242},
      {"\xC2\xA0"
       "4242\r\n",
       4242},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-4242", std::nullopt},
      {"42a42", std::nullopt},
      {"4294967296", std::nullopt},
      {"++4242", std::nullopt},
      {"42 42", std::nullopt},
      {"   ", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(parse_lock_pid(c.content), c.pid);
  }
}

TEST(PierLockFile, LivesInThePiersUrbFolder) {
  EXPECT_EQ(lock_file_path("/ships/zod"), std::filesystem::path("/ships/zod") / ".urb" / "lock");
}

}  // namespace
}  // namespace zorvek::ships
