// Opening a folder in the file manager and an address in its handler: the folder or the address
// travels as one argument, whatever it holds.
#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

using testing::TempDir;

// Why Windows runs none of these tests: it finds explorer without PATH.
constexpr const char* kNoStandInOpener =
    "explorer is looked up in the system folders before PATH, so no stand-in can take its place "
    "here; the argument list is the one quoting tested in platform_tests";

// Puts a stand-in `xdg-open` first on PATH for the test's duration.
class StandInOpener {
 public:
  // The constructor changes the environment of the whole test process, which the opener then
  // inherits: neither open call takes variables of its own. Two of these must not be alive at
  // once, since the second would save the first one's PATH as the original.
  explicit StandInOpener(const TempDir& dir) : record_(dir.path() / "opener.jsonl") {
    fake_urbit::install(dir.path() / "bin", "xdg-open");
    const auto script = dir.path() / "opener.script";
    std::ofstream(script) << "exit 0\n";
    // The value is copied before PATH is overwritten below. The null check is needed because
    // getenv returns null for a variable that is not set.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    platform::set_environment_variable("PATH", (dir.path() / "bin").string());
    platform::set_environment_variable("FAKE_URBIT_SCRIPT", script.string());
    platform::set_environment_variable("FAKE_URBIT_RECORD", record_.string());
  }
  ~StandInOpener() {
    platform::set_environment_variable("PATH", saved_path_);
    platform::unset_environment_variable("FAKE_URBIT_SCRIPT");
    platform::unset_environment_variable("FAKE_URBIT_RECORD");
  }
  [[nodiscard]] const std::filesystem::path& record() const { return record_; }

 private:
  std::filesystem::path record_;
  std::string saved_path_;
};

TEST(OpenFolder, TheFolderIsOneArgumentAndNothingIsWaitedFor) {
  if (testing::on_windows()) GTEST_SKIP() << kNoStandInOpener;
  TempDir dir;
  // Every special character here would mean something to a shell, so an unchanged name shows that
  // the folder went straight into the argument list.
  const auto folder = dir.path() / "ship logs; rm -rf ~ $(id) 'quoted'";
  std::filesystem::create_directories(folder);
  StandInOpener opener(dir);
  ASSERT_TRUE(open_in_file_manager(folder).has_value());
  ASSERT_TRUE(testing::eventually(
      [&] { return !fake_urbit::records_of(opener.record(), "exit").empty(); }));
  const auto starts = fake_urbit::records_of(opener.record(), "start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["argv"].size(), 2u);
  EXPECT_EQ(starts[0]["argv"][1], folder.string());
}

TEST(OpenUrl, EachAddressIsOneArgumentAndNothingIsWaitedFor) {
  if (testing::on_windows()) GTEST_SKIP() << kNoStandInOpener;
  TempDir dir;
  StandInOpener opener(dir);
  // The second address holds a blank, a query with & and ;, and both forms of command
  // substitution. The others show that schemes beside https pass through as well.
  const std::vector<std::string> addresses = {"http://localhost:8080",
                                              "https://a.example/x y?q=$(rm -rf ~)&z;`id`",
                                              "mailto:a@b.c", "tel:+1 555 0100"};
  for (const auto& address : addresses) ASSERT_TRUE(open_url(address).has_value()) << address;
  ASSERT_TRUE(testing::eventually(
      [&] { return fake_urbit::records_of(opener.record(), "exit").size() == addresses.size(); }));
  std::vector<std::string> handed;
  for (const auto& start : fake_urbit::records_of(opener.record(), "start")) {
    // The program name and the address make two entries. An address split at its blank would give
    // three or more.
    ASSERT_EQ(start["argv"].size(), 2u) << start.dump();
    handed.push_back(start["argv"][1].get<std::string>());
  }
  // The openers run side by side and may record their starts in any order, so both lists are
  // sorted before they are compared. Equal lists also rule out a lost or doubled address.
  std::ranges::sort(handed);
  auto expected = addresses;
  std::ranges::sort(expected);
  EXPECT_EQ(handed, expected);
}

TEST(Opener, AMissingProgramIsTheSystemsError) {
  if (testing::on_windows()) GTEST_SKIP() << kNoStandInOpener;
  TempDir dir;
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Both calls are made while PATH names a folder the test never created, and their results are
  // only kept. Judging them waits until PATH is restored, because a failed ASSERT returns at once.
  platform::set_environment_variable("PATH", (dir.path() / "empty").string());
  auto folder = open_in_file_manager(dir.path());
  auto address = open_url("https://urbit.org");
  platform::set_environment_variable("PATH", saved);
  for (const auto& opened : {folder, address}) {
    // Must stay fatal: error() may only be read from a result that holds no value.
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("(os error 2)"), std::string::npos) << opened.error();
  }
}

}  // namespace
}  // namespace zorvek::platform
