// Opening a folder in the file manager: the folder travels as one argument, whatever it holds.
#include "platform/open_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

using testing::TempDir;

// Why Windows runs neither test: it finds its file manager without PATH.
constexpr const char* kNoStandInOpener =
    "explorer is looked up in the system folders before PATH, so no stand-in can take its place "
    "here; the argument list is the one quoting tested in platform_tests";

// Puts a stand-in `xdg-open` first on PATH for the test's duration.
class StandInOpener {
 public:
  // Both paths are copied out of the given folder object. Declare this after its TempDir, so that
  // it is destroyed first and PATH is back before the folder object goes.
  explicit StandInOpener(const TempDir& dir) : record_(dir.path() / "opener.jsonl") {
    fake_urbit::install(dir.path() / "bin", "xdg-open");
    const auto script = dir.path() / "opener.script";
    std::ofstream(script) << "exit 0\n";
    // getenv gives null for an unset variable, and a std::string must not be built from null. The
    // text is copied at once, because the next change of PATH may invalidate the pointer.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH becomes this one folder, not a longer list, so an xdg-open installed on the machine
    // cannot be found instead.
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
  // A shell would split this name at the blanks and the semicolon and expand the tilde and the $(
  // ). It arrives unchanged only when no shell reads it.
  const auto folder = dir.path() / "ship logs; rm -rf ~ $(id) 'quoted'";
  std::filesystem::create_directories(folder);
  StandInOpener opener(dir);
  ASSERT_TRUE(open_in_file_manager(folder).has_value());
  // The call returns before the opener has finished, so the record is polled. Once the exit is
  // recorded, the start before it can be read without a race.
  ASSERT_TRUE(testing::eventually(
      [&] { return !fake_urbit::records_of(opener.record(), "exit").empty(); }));
  const auto starts = fake_urbit::records_of(opener.record(), "start");
  ASSERT_EQ(starts.size(), 1u);
  // argv[0] is the program, so a size of 2 means exactly one argument.
  EXPECT_EQ(starts[0]["argv"].size(), 2u);
  EXPECT_EQ(starts[0]["argv"][1], folder.string());
}

TEST(OpenFolder, AMissingFileManagerIsTheSystemsError) {
  if (testing::on_windows()) GTEST_SKIP() << kNoStandInOpener;
  TempDir dir;
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test never creates this folder, so the lookup of the opener finds nothing.
  platform::set_environment_variable("PATH", (dir.path() / "empty").string());
  auto opened = open_in_file_manager(dir.path());
  // PATH is restored before the asserts, since a failed ASSERT leaves the test at once.
  platform::set_environment_variable("PATH", saved);
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("(os error 2)"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace zorvek::platform
