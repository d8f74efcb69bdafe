// Which processes live on a pier, against stand-in runtimes started every way a runtime is.
#include "ships/pier_runtimes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "platform/kill_tree.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/scoped_clock.hpp"

namespace zorvek::ships {
namespace {

using platform::current_process_id;
using testing::FakeStart;
using testing::TempDir;

class PierRuntimes : public ::testing::Test {
 protected:
  // The pier's runtimes (`runtime` its record's); skips when this system cannot list processes
  // at all (PowerShell missing under Wine).
  std::vector<std::uint32_t> list(const std::filesystem::path& pier,
                                  const std::filesystem::path& runtime = {}) {
    const PierOccupants seen = pier_occupants(pier.string(), runtime.string());
    if (!seen.table_error.empty()) {
      skipped_ = seen.table_error;
      return {};
    }
    return seen.runtimes();
  }
  std::string skipped_;

 private:
  testing::ScopedClock clock_{std::make_shared<platform::FastClock>(100)};
};

#define SKIP_IF_NO_QUERY() \
  if (!skipped_.empty()) GTEST_SKIP() << "the process query cannot run here: " << skipped_

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST_F(PierRuntimes, FindsAPiersOwnRuntimesAndNoOtherPiers) {
  TempDir dir;
  const auto zod = dir.path() / "zod";
  const auto zod2 = dir.path() / "zod-2";
  const auto elsewhere = dir.path() / "elsewhere";
  const auto inner = zod / "inner";
  for (const auto& pier : {zod, zod2, elsewhere / "zod", inner}) {
    std::filesystem::create_directories(pier / ".urb");
  }
  const auto zod_run = fake_urbit::install(zod, fake_urbit::pier_copy_name());
  const auto zod2_run = fake_urbit::install(zod2, fake_urbit::pier_copy_name());
  const auto urbit = fake_urbit::install(dir.path(), fake_urbit::runtime_name());

  auto start_waiting = [](std::filesystem::path program, std::vector<std::string> args,
                          std::optional<std::filesystem::path> cwd = std::nullopt) {
    FakeStart start;
    start.program = std::move(program);
    start.args = std::move(args);
    start.working_dir = std::move(cwd);
    start.script = "set lock off\nwait";
    start.out = start.err = platform::StdioKind::Null;
    return testing::start_fake(start);
  };
  // The pier's own `.run`, started with nothing but -t: the executable's place names the pier.
  auto own = start_waiting(zod_run, {"-t"});
  // A comet being booted by the shared runtime: `-c zod` in the pier's parent folder.
  auto comet = start_waiting(urbit, {"-c", "zod", "-t"}, dir.path());
  // A key-file boot naming the pier whole.
  auto key_boot = start_waiting(urbit, {"-w", "zod", "-G", "k", "-c", zod.string(), "-t"});
  // Another pier whose name begins with this one's.
  auto neighbour = start_waiting(zod2_run, {"-t"});
  // A comet of the same name in another folder, and a pier inside this one.
  auto namesake = start_waiting(urbit, {"-c", "zod", "-t"}, elsewhere);
  auto nested = start_waiting(urbit, {"-c", inner.string(), "-t"});
  // Not the record's runtime, though its arguments name the pier.
  auto unrelated = start_waiting(fake_urbit::program(), {"-c", zod.string()});
  const std::vector<std::unique_ptr<platform::Child>*> all = {
      &own, &comet, &key_boot, &neighbour, &namesake, &nested, &unrelated};
  for (auto* c : all) ASSERT_TRUE(*c);

  // Every child is listed once it has run far enough to show its command line.
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> inner_ids;
  ASSERT_TRUE(testing::eventually([&] {
    ids = list(zod, urbit);
    inner_ids = list(inner, urbit);
    return !skipped_.empty() ||
           (contains(ids, own->id()) && contains(ids, comet->id()) &&
            contains(ids, key_boot->id()) && contains(inner_ids, nested->id()));
  }));
  for (auto* c : all) (void)(*c)->kill();
  for (auto* c : all) (void)(*c)->wait();
  SKIP_IF_NO_QUERY();
  EXPECT_TRUE(contains(ids, own->id()));
  EXPECT_TRUE(contains(ids, comet->id()));
  EXPECT_TRUE(contains(ids, key_boot->id()));
  EXPECT_FALSE(contains(ids, neighbour->id())) << "zod-2 is not zod";
  EXPECT_FALSE(contains(ids, namesake->id())) << "elsewhere/zod is not zod";
  EXPECT_FALSE(contains(ids, nested->id())) << "zod/inner is not zod";
  EXPECT_FALSE(contains(ids, unrelated->id())) << "not the record's runtime";
  EXPECT_FALSE(contains(ids, current_process_id()));
  EXPECT_EQ(inner_ids, std::vector<std::uint32_t>{nested->id()});
}

TEST_F(PierRuntimes, ItsEndableRuntimesEndInOneKill) {
  TempDir dir;
  const auto pier = dir.path() / "nec";
  const auto run = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  FakeStart start;
  start.program = run;
  start.args = {"-t"};
  start.script = "wait";
  start.out = start.err = platform::StdioKind::Null;
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  ASSERT_TRUE(testing::eventually([&] {
    auto ids = list(pier);
    return !skipped_.empty() || contains(ids, child->id());
  }));
  if (!skipped_.empty()) {
    (void)child->kill();
    (void)child->wait();
    SKIP_IF_NO_QUERY();
  }
  ASSERT_TRUE(platform::kill_process_trees(pier_occupants(pier.string(), "").endable).has_value());
  EXPECT_TRUE(
      testing::eventually([&] { return child->try_wait().value_or(std::nullopt).has_value(); }));
  EXPECT_TRUE(list(pier).empty());
}

TEST_F(PierRuntimes, APierCopyThatIsALinkClaimsOnlyRuntimesNamingThePier) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  const auto other = dir.path() / "bus";
  std::filesystem::create_directories(pier / ".urb");
  std::filesystem::create_directories(other / ".urb");
  const auto shared = fake_urbit::install(dir.path() / "shared", fake_urbit::runtime_name());
  std::error_code ec;
  std::filesystem::create_symlink(shared, pier / fake_urbit::pier_copy_name(), ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  auto start_waiting = [](std::filesystem::path program, std::vector<std::string> args) {
    FakeStart start;
    start.program = std::move(program);
    start.args = std::move(args);
    start.script = "set lock off\nwait";
    start.out = start.err = platform::StdioKind::Null;
    return testing::start_fake(start);
  };
  // Another pier's runtime started from the shared file, and one started through the link.
  auto others = start_waiting(shared, {"-t", other.string()});
  auto through_link = start_waiting(pier / fake_urbit::pier_copy_name(), {"-t", pier.string()});
  ASSERT_TRUE(others);
  ASSERT_TRUE(through_link);
  std::vector<std::uint32_t> ids;
  const bool seen = testing::eventually([&] {
    ids = list(pier);
    return !skipped_.empty() || contains(ids, through_link->id());
  });
  for (auto* c : {&others, &through_link}) (void)(*c)->kill();
  for (auto* c : {&others, &through_link}) (void)(*c)->wait();
  SKIP_IF_NO_QUERY();
  EXPECT_TRUE(seen) << "the runtime naming the pier is the pier's";
  EXPECT_FALSE(contains(ids, others->id())) << "the shared file alone makes no process the pier's";
}

}  // namespace
}  // namespace zorvek::ships
