// Deleting a ship's pier through the program without its window, against the stand-in runtime:
// only a pier is ever deleted, only the folder its path leads to, and never while a runtime or
// maintenance works on it. Every folder of a case lies in the case's own scratch base, which is
// also the home folder's and the working folder's parent, and every pier path is checked to lead
// there before it is handed to the program: a fault could only ever delete inside the base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

class DeleteShip : public ShipHostTest {
 protected:
  void SetUp() override {
    make_base("delete-" + case_name());
    home_ = base_ / "home";
    work_ = base_ / "work";
    links_ = base_ / "links";
    fs::create_directories(links_);
    // A canary in every folder a deletion must leave alone.
    for (const auto& folder : {base_, home_, home_ / "inside", work_, work_ / "sub", ships_,
                               ships_ / "plain", base_ / "zorvek"}) {
      write_file(folder / "canary.txt", folder.string());
    }
    runtime_ = fake_urbit::install(ships_, fake_urbit::runtime_name()).string();
    write_stand_in_script(ships_, "version\nwait\n");
  }
  // A pier `name` in `folder` with its log, its own runtime copy and a canary of its own.
  std::string make_pier(const fs::path& folder, const std::string& name,
                        const std::string& script = "version\nwait\n") {
    const fs::path pier = folder / name;
    write_file(pier / ".urb" / "log" / "0i0.txt", "events");
    write_file(pier / "canary.txt", pier.string());
    (void)fake_urbit::install(pier, fake_urbit::pier_copy_name());
    write_stand_in_script(pier, script);
    return pier.string();
  }

  // A link `name` in the links folder to `target`; false where links cannot be made.
  bool link(const std::string& name, const fs::path& target) {
    std::error_code ec;
    fs::create_directory_symlink(target, links_ / name, ec);
    return !ec;
  }

  // The ships file holds one stopped ship for each pier text, run by the runtime in the ships
  // folder.
  void known_ships(const std::vector<std::string>& piers) { write_known_ships(piers, runtime_); }

  void start() {
    start_host("100", {{"HOME", home_.string()}, {"USERPROFILE", home_.string()}}, work_);
  }

  // Where the system takes the pier path, relative ones from the host's working folder.
  bool leads_into_base(const std::string& pier) {
    std::error_code ec;
    const fs::path absolute = fs::path(pier).is_absolute() ? fs::path(pier) : work_ / pier;
    const fs::path place = fs::weakly_canonical(absolute, ec);
    if (ec) return false;
    const fs::path inside = place.lexically_relative(fs::weakly_canonical(base_, ec));
    return !ec && !inside.empty() && *inside.begin() != "..";
  }

  Json delete_ship(const std::string& pier) {
    EXPECT_TRUE(leads_into_base(pier)) << pier << " is not the case's to delete";
    if (!leads_into_base(pier)) return Json{{"ok", false}, {"error", "not run"}};
    return call("delete_ship", {{"pierPath", pier}});
  }

  std::string error_of(const Json& reply) {
    return reply.value("ok", true) ? "<ok>" : reply.value("error", "");
  }

  // Every canary the case made, still there and unchanged.
  void expect_canaries(const std::vector<fs::path>& extra = {}) {
    std::vector<fs::path> folders = {base_,         home_,  home_ / "inside", work_,
                                     work_ / "sub", ships_, ships_ / "plain", base_ / "zorvek"};
    folders.insert(folders.end(), extra.begin(), extra.end());
    for (const auto& folder : folders) {
      EXPECT_EQ(read_file(folder / "canary.txt"), folder.string()) << folder;
    }
  }

  std::vector<std::string> stored_piers() {
    std::vector<std::string> piers;
    for (const auto& ship : Json::parse(read_file(base_ / "zorvek" / "zorvek_ships.json"))) {
      piers.push_back(ship["pierPath"].get<std::string>());
    }
    return piers;
  }

  fs::path home_, work_, links_;
  std::string runtime_;
};

// Records a damaged, hand-edited or copied ships file may hold: none names a pier, and none is
// deleted. The folder that a path leads to is what is judged, so `..` after a link goes up from
// where the link leads.
TEST_F(DeleteShip, NoFolderButAPierIsDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  (void)make_pier(ships_, "nec");
  struct Case {
    std::string pier;
    std::string refusal;
  };
  const std::string not_a_pier = ": it is not a pier (it holds no .urb folder)";
  std::vector<Case> cases = {
      {(ships_ / "plain").string(), not_a_pier},
      {ships_.string(), not_a_pier},
      {zod + "/..", not_a_pier},
      {"sub", not_a_pier},
      {base_.string(), ": it is the program's data folder or a folder that holds it"},
  };
  // Windows takes the home folder from the system's profile folder, not from the environment.
  const std::string home = on_windows() ? not_a_pier : ": it is the home folder";
  cases.push_back({home_.string(), home});
  const bool links = link("inside", home_ / "inside") && link("plain", ships_ / "plain");
  if (links) {
    cases.push_back({(links_ / "inside" / "..").string(), home});
    cases.push_back({(links_ / "plain").string() + "/", not_a_pier});
  }
  std::vector<std::string> piers;
  for (const auto& c : cases) piers.push_back(c.pier);
  known_ships(piers);
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier);
    EXPECT_EQ(error_of(delete_ship(c.pier)), "Refusing to delete " + c.pier + c.refusal);
  }
  expect_canaries({fs::path(zod), ships_ / "nec"});
  EXPECT_TRUE(fs::exists(fs::path(runtime_)));
  EXPECT_EQ(stored_piers(), piers) << "every record stays in the ships file";
  EXPECT_EQ(call("get_running_ships", Json::object())["value"].size(), piers.size());
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// A pier is deleted as the folder its path leads to, itself: through a link in the path too,
// and a link inside it goes as a link.
TEST_F(DeleteShip, APierIsDeletedAsTheFolderItsPathLeadsTo) {
  const std::string zod = make_pier(ships_, "zod");
  const std::string nec = make_pier(ships_, "nec");
  std::error_code ec;
  fs::create_directory_symlink(ships_ / "plain", fs::path(zod) / "to-plain", ec);
  const bool links = !ec && link("nec", nec);
  const std::string nec_text = links ? (links_ / "nec").string() : nec;
  known_ships({zod, nec_text});
  start();
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_EQ(error_of(delete_ship(nec_text)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  EXPECT_FALSE(fs::exists(nec));
  expect_canaries();
  EXPECT_EQ(stored_piers(), std::vector<std::string>{});
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// A runtime of the pier that runs under another spelling, or one of a pier inside the folder,
// keeps the folder: the record, the ships file and every file stay, and the runtime runs on.
TEST_F(DeleteShip, APierARuntimeWorksOnIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  (void)fake_urbit::install(zod, fake_urbit::runtime_name());  // beside the inner pier
  write_stand_in_script(zod, "version\nwait\n");
  const std::string inner = make_pier(fs::path(zod), "inner");
  const std::string nec = make_pier(ships_, "nec");
  const bool links = link("nec", nec);
  if (links) {
    (void)fake_urbit::install(links_, fake_urbit::runtime_name());
    write_stand_in_script(links_, "version\nwait\n");
  }
  known_ships({zod, inner, nec});
  start();
  for (const auto& pier : {zod, inner}) {
    ASSERT_TRUE(call("boot_existing", {{"pierPath", pier}})["ok"].get<bool>()) << pier;
  }
  ASSERT_EQ(error_of(call("stop_ship_main", {{"pierPath", zod}})), "<ok>");
  EXPECT_EQ(error_of(delete_ship(zod)),
            "Refusing to delete " + zod + ": a runtime is running on " + inner);
  EXPECT_EQ(call("is_ship_running", {{"pierPath", inner}})["value"], true);
  if (links) {
    const std::string through = (links_ / "nec").string();
    ASSERT_TRUE(call("boot_existing", {{"pierPath", through}})["ok"].get<bool>());
    EXPECT_EQ(error_of(delete_ship(nec)),
              "Refusing to delete " + nec + ": a runtime is running on " + through);
    EXPECT_EQ(call("is_ship_running", {{"pierPath", through}})["value"], true);
  }
  expect_canaries({fs::path(zod), fs::path(inner), fs::path(nec)});
  EXPECT_EQ(stored_piers().size(), links ? 4u : 3u) << "the records stay";
  started_ = {inner, (links_ / "nec").string()};
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// While maintenance runs the runtime on the pier, the pier stays; the run ends by itself and
// starts the ship again.
TEST_F(DeleteShip, APierMaintenanceWorksOnIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod", "version\nwait\n" + gated_run_sections(gate_));
  known_ships({zod});
  start();
  started_ = {zod};
  for (const auto& c : kGatedRuns) {
    SCOPED_TRACE(c.command);
    std::error_code ec;
    fs::remove(gate_, ec);
    ASSERT_TRUE(call(c.command, {{"pierPath", zod}})["ok"].get<bool>());
    ASSERT_TRUE(eventually([&] { return runs(c.section).size() == 1; }));
    EXPECT_EQ(error_of(delete_ship(zod)), "Maintenance already running for " + zod);
    expect_canaries({fs::path(zod)});
    EXPECT_EQ(stored_piers(), std::vector<std::string>{zod});
    (void)std::ofstream(gate_);
    EXPECT_EQ(wait_event(c.done).value("success", false), true);
  }
}

}  // namespace
}  // namespace zorvek::testing
