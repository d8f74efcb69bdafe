/*
 * Runs the log functions against scratch folders and compares whole files, names and survivors
 * with expected values. FixedClock replaces the platform clock for the length of a test, which
 * makes both the stamps in the lines and the ages seen by pruning exact. Most tests are tables,
 * and fresh_dir hands them a data folder not yet created, so creation itself can be checked.
 */
#include "ships/ship_logs.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/clock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::ships {
namespace {

using testing::read_file;

// A data folder that does not exist yet, so a test sees what the code under test creates.
std::filesystem::path fresh_dir(const std::string& name) {
  return testing::scratch_dir("logs-" + name) / "data";
}

// Installs a manual clock for its own lifetime and puts the earlier one back when destroyed, even
// when a failed ASSERT leaves the test early. The clock is shared by the whole program, so it must
// be declared before the calls that read the time.
class FixedClock {
 public:
  explicit FixedClock(std::int64_t unix_secs)
      : clock_(std::make_shared<platform::ManualClock>(
            std::chrono::system_clock::time_point(std::chrono::seconds(unix_secs)))),
        previous_(platform::set_clock(clock_)) {}
  ~FixedClock() { platform::set_clock(previous_); }

 private:
  // Has to stay ahead of previous_: members are initialised in this order, and previous_ is set by
  // passing clock_ to set_clock.
  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<platform::Clock> previous_;
};

TEST(ShipLogFileName, BaseAndHashFollowThePierPathExactly) {
  const std::string sixty(60, 'a');
  struct Case {
    std::string pier;
    std::string expected;
  };
  // Full names, hash included. A changed hash or format would make existing piers start new files
  // and leave their old ones behind.
  const Case cases[] = {
      {"C:\\ships\\zod", "zod-7376e20424a85129.log.txt"},
      {"", "ship-30406ea523c53def.log.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ship_log_file_name(c.pier), c.expected) << c.pier;
  struct BaseCase {
    std::string pier;
    std::string base;
  };
  // The literal is split after \xB6 because the "d" that follows is a hex digit and would be read
  // as part of the escape. The sixty letters are cut to 48, and the path with a trailing separator
  // falls back to "ship".
  const BaseCase bases[] = {
      {"/piers/my.ship", "my_ship-"},
      {"C:\\x\\z\xC3\xB6"
       "d",
       "z_d-"},
      {"/p/" + sixty, std::string(48, 'a') + "-"},
      {"C:\\ships\\zod\\", "ship-"},
      {"a b:c_d", "a_b_c_d-"},
      {"plain-name", "plain-name-"},
  };
  // Each expected base includes the '-', so the check also proves that the base ends there.
  for (const auto& c : bases) {
    EXPECT_TRUE(ship_log_file_name(c.pier).starts_with(c.base)) << ship_log_file_name(c.pier);
  }
  // Separators are not unified before hashing, so two spellings of one path have two files.
  EXPECT_NE(ship_log_file_name("C:/ships/zod"), ship_log_file_name("C:\\ships\\zod"));
}

TEST(AppendShipLogLine, WritesOneStampedRecordPerCall) {
  FixedClock clock(1'700'000'000);
  auto dir = fresh_dir("append");
  ASSERT_TRUE(append_ship_log_line(dir, "/p/zod", ""));
  ASSERT_TRUE(append_ship_log_line(dir, "/p/zod", "\r\n\n"));
  EXPECT_FALSE(std::filesystem::exists(dir)) << "an empty line creates nothing";
  ASSERT_TRUE(append_ship_log_line(dir, "/p/zod", "abc\r\n\r\n"));
  // Only CR and LF at the end are removed: the leading blanks and the final tab stay, and the
  // inner LF is written as \x0a, which keeps one call on one line.
  ASSERT_TRUE(append_ship_log_line(dir, "/p/zod", "  one\ntwo \t"));
  EXPECT_EQ(read_file(dir / "ship-logs" / ship_log_file_name("/p/zod")),
            "[1700000000] abc\n[1700000000]   one\\x0atwo \t\n");
}

TEST(AppendShipLogLine, ControlCharactersAreWrittenAsVisibleEscapes) {
  FixedClock clock(1'700'000'000);
  // The row with a NUL passes its length, 10, because the text would otherwise end at the zero
  // byte.
  const struct {
    std::string line;
    std::string written;
  } cases[] = {
      {"\x1b]0;pwned\x07title", "\\x1b]0;pwned\\x07title"},
      {"\x1b]52;c;aGk=\x1b\\", "\\x1b]52;c;aGk=\\x1b\\"},
      {"\x1b[2J\x1b[6n", "\\x1b[2J\\x1b[6n"},
      {"\xC2\x9B"
       "31m red",
       "\\u009b31m red"},
      {"\xC2\x80 and \xC2\x9F", "\\u0080 and \\u009f"},
      {std::string("nul\0cr\rmid", 10), "nul\\x00cr\\x0dmid"},
      {"bare \x9B byte", "bare \\x9b byte"},
      {"tab\tkept, del \x7F kept", "tab\tkept, del \x7F kept"},
      {"\xC2\xA0nbsp z\xC3\xB6"
       "d \xE2\x80\xA8 \xF0\x9F\x9A\x80",
       "\xC2\xA0nbsp z\xC3\xB6"
       "d \xE2\x80\xA8 \xF0\x9F\x9A\x80"},
  };
  // All rows use the same pier and so the same file name; the comparison of the whole file holds
  // only if each row starts with an empty folder.
  for (const auto& c : cases) {
    auto dir = fresh_dir("escape");
    ASSERT_TRUE(append_ship_log_line(dir, "/p/zod", c.line));
    EXPECT_EQ(read_file(dir / "ship-logs" / ship_log_file_name("/p/zod")),
              "[1700000000] " + c.written + "\n")
        << c.written;
  }
}

TEST(PruneShipLogs, DeletesOnlyFilesOlderThanFourteenDays) {
  const std::int64_t now = 1'700'000'000;
  FixedClock clock(now);
  auto dir = fresh_dir("prune");
  // Called before the folder exists: success, and nothing created.
  EXPECT_TRUE(prune_ship_logs(dir));
  EXPECT_FALSE(std::filesystem::exists(dir)) << "pruning never creates the folder";
  auto logs = dir / "ship-logs";
  std::filesystem::create_directories(logs / "sub");
  struct Case {
    const char* name;
    // Seconds before the fixed time; a negative value puts the file in the future.
    std::int64_t age;
    bool kept;
  };
  // The first two rows stand one second apart on either side of the limit: 1,209,600 is kept,
  // 1,209,601 is deleted.
  const Case cases[] = {
      {"exactly.log.txt", 1'209'600, true},
      {"older.log.txt", 1'209'601, false},
      {"future.log.txt", -3600, true},
      {"fresh.txt", 10, true},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so its write cannot overwrite the
    // time set next.
    std::ofstream(logs / c.name) << "x";
    auto when = std::chrono::system_clock::time_point(std::chrono::seconds(now - c.age));
    std::filesystem::last_write_time(logs / c.name,
                                     std::filesystem::file_time_type::clock::from_sys(when));
  }
  // An old folder shows that age alone never deletes one (not every system lets a test set a
  // folder's time; the folder must survive either way).
  std::error_code ignored;
  std::filesystem::last_write_time(
      logs / "sub",
      std::filesystem::file_time_type::clock::from_sys(
          std::chrono::system_clock::time_point(std::chrono::seconds(0))),
      ignored);
  ASSERT_TRUE(prune_ship_logs(dir));
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(logs / c.name), c.kept) << c.name;
  EXPECT_TRUE(std::filesystem::exists(logs / "sub")) << "folders are neither entered nor deleted";
}

}  // namespace
}  // namespace zorvek::ships
