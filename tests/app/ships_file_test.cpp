/*
 * Checks what the program reads from and writes to its ships file, mostly by seeding a scratch
 * base, running a headless host on it and comparing the bytes left behind. A save is brought about
 * by a harmless command: a new nickname, or the removal of a ship, which saves even when the pier
 * is unknown. Several cases start a further host on the same base to see what survived. The cases
 * cover the exact layout, files that cannot be read, the protection of access codes, and runs that
 * were killed in the middle of a save.
 */
#include "state/ships_file.hpp"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/app/headless_host.hpp"
#include "tests/support/refused_ships_files.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {
namespace {

TEST(ShipsFileOnDisk, AChangeRewritesTheExactLayout) {
  auto base = scratch_dir("exact-bytes");
  // The seeded record has its keys out of order, lacks several and has one too many. The save puts
  // them into the fixed order, fills the missing ones with "" or null and drops `unknownKey`;
  // "running" becomes "stopped" and pid 42 becomes null, while the port is kept.
  write_file(base / "zorvek" / "zorvek_ships.json",
             R"([{"status":"running","name":"~zod","pierPath":"/p","url":"http://localhost:80",
                 "accessCode":"","binaryPath":"/b","pid":42,"loopbackPort":12321,
                 "unknownKey":{"from":"a later version"},"loomSize":"31"}])");
  HeadlessHost host(base);
  // In the raw literal `\t` is two characters, a JSON escape. The host therefore receives a real
  // tab, and must escape it again when it writes the file.
  ASSERT_TRUE(host.call("set_server_nickname", R"({"pierPath":"/p","nickname":"Tab\there"})")["ok"]
                  .get<bool>());
  // Two spaces of indent to a level, and no newline after the closing bracket.
  EXPECT_EQ(read_file(host.data_dir() / "zorvek_ships.json"),
            "[\n"
            "  {\n"
            "    \"name\": \"~zod\",\n"
            "    \"nickname\": \"Tab\\there\",\n"
            "    \"azimuthName\": \"\",\n"
            "    \"shipIcon\": \"\",\n"
            "    \"pierPath\": \"/p\",\n"
            "    \"url\": \"http://localhost:80\",\n"
            "    \"accessCode\": \"\",\n"
            "    \"status\": \"stopped\",\n"
            "    \"binaryPath\": \"/b\",\n"
            "    \"pid\": null,\n"
            "    \"loopbackPort\": 12321,\n"
            "    \"pierSizeBytes\": null,\n"
            "    \"runtimeVersion\": \"\",\n"
            "    \"zuseVersion\": \"\",\n"
            "    \"nextRev\": null,\n"
            "    \"connPort\": null,\n"
            "    \"loomSize\": \"31\"\n"
            "  }\n"
            "]");
  // The reply has the same fields in the same order as the file, only without the layout.
  EXPECT_EQ(
      host.call("get_running_ships")["value"][0].dump(),
      R"({"name":"~zod","nickname":"Tab\there","azimuthName":"","shipIcon":"","pierPath":"/p",)"
      R"("url":"http://localhost:80","accessCode":"","status":"stopped","binaryPath":"/b",)"
      R"("pid":null,"loopbackPort":12321,"pierSizeBytes":null,"runtimeVersion":"",)"
      R"("zuseVersion":"","nextRev":null,"connPort":null,"loomSize":"31"})");
}

TEST(ShipsFileOnDisk, EachRefusedFileLoadsEmptyAndIsKeptAsideBeforeTheFirstSave) {
  int index = 0;
  for (const auto& c : refused_ships_files()) {
    // A base for each text, "refused-0", "refused-1" and so on, so that a copy kept for one cannot
    // be counted for the next.
    auto base = scratch_dir("refused-" + std::to_string(index++));
    const auto file = base / "zorvek" / "zorvek_ships.json";
    write_file(file, c.text);
    HeadlessHost host(base);
    EXPECT_EQ(host.call("get_running_ships")["value"], Json::array()) << c.why;
    EXPECT_EQ(read_file(file), c.text) << c.why << ": loading leaves the file alone";
    // There is no such pier, yet the command saves. That makes it the first save, and the
    // unreadable text has to be put aside before it is overwritten.
    EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/x"})")["value"], nullptr);
    EXPECT_EQ(read_file(file), "[]") << c.why;
    std::vector<std::filesystem::path> kept;
    // The end of the copy's name is not known here, so it is found by its beginning.
    for (auto& e : std::filesystem::directory_iterator(base / "zorvek")) {
      if (e.path().filename().string().starts_with("zorvek_ships.json.unreadable-")) {
        kept.push_back(e.path());
      }
    }
    // Must stop the case when it fails, because `kept[0]` is read next.
    ASSERT_EQ(kept.size(), 1u) << c.why;
    EXPECT_EQ(read_file(kept[0]), c.text) << c.why;
    // The host is ended first, so that the text read below covers the whole run.
    host.finish();
    auto err = host.stderr_text();
    EXPECT_NE(err.find("[zorvek] The ships file could not be read; a copy was kept at "),
              std::string::npos)
        << c.why << ": " << err;
  }
}

TEST(ShipsFileOnDisk, AccessCodesAreStoredProtectedAndSurviveARestart) {
  auto base = scratch_dir("protection");
  const std::string code = "lidlut-tabwed-pillex-ridrup";
  const auto file = base / "zorvek" / "zorvek_ships.json";
  write_file(file, std::string("[") + R"({"name":"~zod","pierPath":"/p","url":"","accessCode":")" +
                       code + R"(","status":"stopped","binaryPath":"/b"}])");
  {
    HeadlessHost host(base);
    EXPECT_EQ(host.call("get_running_ships")["value"][0]["accessCode"], code)
        << "an old file's plain code loads as it stands";
    // The command touches only the nickname, but a save writes the whole record, and so the plain
    // code of an old file becomes protected with it.
    ASSERT_TRUE(
        host.call("set_server_nickname", R"({"pierPath":"/p","nickname":"n"})")["ok"].get<bool>());
    host.finish();
    // The code must not leak into the log either.
    EXPECT_EQ(host.stderr_text().find(code), std::string::npos);
  }
  const auto stored = read_file(file);
  // Both checks are needed: a save that simply dropped the code would pass the first one. The
  // marker shows that something sealed was stored, and the second host shows that it can be opened
  // again.
  EXPECT_EQ(stored.find(code), std::string::npos) << stored;
  EXPECT_NE(stored.find("zorvek-protected:v1:"), std::string::npos) << stored;
  HeadlessHost again(base);
  auto ships = again.call("get_running_ships");
  EXPECT_EQ(ships["value"][0]["accessCode"], code);
  EXPECT_EQ(ships["value"][0]["nickname"], "n");
}

TEST(ShipsFileOnDisk, ACodeThatCannotBeProtectedIsNeverWrittenInTheClear) {
  if (on_windows()) {
    GTEST_SKIP() << "the system's data protection cannot be made to fail from here";
  }
  auto base = scratch_dir("protection-fails");
  const std::string code = "sampel-palnet-sampel-palnet";
  const auto file = base / "zorvek" / "zorvek_ships.json";
  // An old file with a plain code, and a file where the key folder's parent should be, so no
  // key can be made.
  write_file(file, std::string(R"([{"name":"~zod","pierPath":"/p","url":"","accessCode":")") +
                       code + R"(","status":"stopped","binaryPath":"/b"}])");
  // Taken before the host starts, as the text the file must still have after the refused save.
  const auto plain_file = read_file(file);
  write_file(base / "not-a-folder", "x");
  HeadlessHost again(base, std::nullopt, {{"XDG_CONFIG_HOME", (base / "not-a-folder").string()}});
  auto reply = again.call("set_server_nickname", R"({"pierPath":"/p","nickname":"n"})");
  // The whole command fails, though it asked only for a nickname: saving without the code would
  // lose it, and saving it plain would expose it.
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_TRUE(reply.value("error", "").starts_with("Failed to protect access code: "))
      << reply.dump();
  EXPECT_EQ(reply.value("error", "").find(code), std::string::npos);
  EXPECT_EQ(read_file(file), plain_file) << "the file is left as it was";
  // A change that was not saved is not announced.
  EXPECT_TRUE(again.events().empty());
  again.finish();
  EXPECT_EQ(again.stderr_text().find(code), std::string::npos);
}

TEST(ShipsFileOnDisk, AKillInTheMiddleOfManySavesLeavesAReadableFile) {
  auto base = scratch_dir("kill-mid-save");
  std::string records = "[";
  // Two hundred records, "/p0" to "/p199", give every save a good amount to write, which widens
  // the time in which the kill can land inside one.
  for (int i = 0; i < 200; ++i) {
    if (i) records += ",";
    records += R"({"name":"~zod","pierPath":"/p)" + std::to_string(i) +
               R"(","url":"","accessCode":"","status":"stopped","binaryPath":"/b"})";
  }
  write_file(base / "zorvek" / "zorvek_ships.json", records + "]");
  HeadlessHost host(base);
  ASSERT_TRUE(host.call("get_running_ships")["ok"].get<bool>());
  // The lines are sent without waiting for replies, so that saves follow closely on one another.
  for (int i = 0; i < 400; ++i) {
    host.send_line(R"({"id":)" + std::to_string(1000 + i) +
                   R"(,"cmd":"set_server_nickname","args":{"pierPath":"/p7","nickname":"n)" +
                   std::to_string(i) + R"("}})");
  }
  // Ids run from 1000 to 1399, so 1020 is the 21st command: saving is well under way, and up to
  // 379 commands may still be waiting when the host is killed.
  host.wait_reply(1020);
  host.kill();
  auto text = read_file(base / "zorvek" / "zorvek_ships.json");
  // Read with the program's own parser. The kill may have lost the latest nicknames, which is
  // allowed; a file cut short would fail to parse, and the count shows that no record is missing.
  auto ships = state::parse_ships_file(text);
  ASSERT_TRUE(ships) << ships.error();
  EXPECT_EQ(ships->size(), 200u);
}

// The names come in no particular order, and a folder that does not exist throws.
std::vector<std::filesystem::path> entries_starting(const std::filesystem::path& dir,
                                                    std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
  }
  return found;
}

// A key that cannot be used must not stop saves for good: it is kept aside, a new one is made,
// the codes sealed with the old one are dropped, and what a command changed is saved.
TEST(ShipsFileOnDisk, ADamagedAccessCodeKeyIsReplacedAndSavesGoOn) {
  if (on_windows()) GTEST_SKIP() << "Windows keeps no key file: the system protects the codes";
  auto base = scratch_dir("damaged-key");
  const auto file = base / "zorvek" / "zorvek_ships.json";
  const auto keys = base / "config" / "zorvek-keys";
  // The first ship has the code that will be lost. The second has none and is there to be removed
  // later, so that a save can be seen to work after the key was replaced.
  write_file(file, R"([{"name":"~zod","pierPath":"/p","url":"","status":"stopped",)"
                   R"("binaryPath":"/b","accessCode":"lidlut-tabwed-pillex-ridrup"},)"
                   R"({"name":"~bus","pierPath":"/q","url":"","accessCode":"",)"
                   R"("status":"stopped","binaryPath":"/b"}])");
  {
    // This run's save seals the code and so makes the key. Leaving the block ends the host before
    // the key is damaged.
    HeadlessHost host(base);
    ASSERT_TRUE(
        host.call("set_server_nickname", R"({"pierPath":"/p","nickname":"n"})")["ok"].get<bool>());
  }
  ASSERT_EQ(std::filesystem::file_size(keys / "access-codes.key"), 32u);
  // Five bytes where a key has 32, so it cannot be used.
  write_file(keys / "access-codes.key", "short");
  {
    HeadlessHost host(base);
    auto ships = host.call("get_running_ships")["value"];
    // Only the code is given up: the ship itself and its nickname still load.
    EXPECT_EQ(ships[0]["accessCode"], "") << "a code sealed with the lost key is dropped";
    EXPECT_EQ(ships[0]["nickname"], "n");
    EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/q"})")["value"], nullptr);
    host.finish();
    const auto err = host.stderr_text();
    EXPECT_NE(err.find("[zorvek] The access-code key could not be used; it was kept at "),
              std::string::npos)
        << err;
  }
  const auto kept = entries_starting(keys, "access-codes.key.damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), "short");
  // The new key has the full length again, beside the damaged one that was kept.
  EXPECT_EQ(std::filesystem::file_size(keys / "access-codes.key"), 32u);
  // A third start, so the single ship left comes from the file and not from the memory of the host
  // that removed the other.
  HeadlessHost again(base);
  auto ships = again.call("get_running_ships")["value"];
  ASSERT_EQ(ships.size(), 1u) << "the removal was saved: " << ships.dump();
  EXPECT_EQ(ships[0]["pierPath"], "/p");
}

TEST(ShipsFileOnDisk, TheFileAndTheCopyKeptAsideAreTheUsersAlone) {
  if (on_windows()) GTEST_SKIP() << "file modes are a Linux matter";
  namespace fs = std::filesystem;
  auto base = scratch_dir("private-modes");
  const auto file = base / "zorvek" / "zorvek_ships.json";
  // Text that is no JSON makes the first save leave two files to check, the new one and the copy
  // put aside.
  write_file(file, "not json");
  // The file starts out readable by its group and by everyone. Neither the new file nor the copy
  // may keep that.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  HeadlessHost host(base);
  EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/x"})")["value"], nullptr);
  host.finish();
  const auto kept = entries_starting(base / "zorvek", "zorvek_ships.json.unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  // Both must end as 0600, read and write for the owner and nothing else.
  for (const auto& path : {file, kept[0]}) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << path;
  }
}

// A pipe or a device in the ships file's place is not read: the start goes on with no ships,
// and the first save puts it aside.
TEST(ShipsFileOnDisk, APipeOrADeviceInItsPlaceIsUnreadable) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs or /dev/zero here";
#else
  // The two would hang a plain read in different ways: opening a FIFO waits for a writer that
  // never comes, and /dev/zero never reaches an end.
  for (const char* what : {"fifo", "/dev/zero"}) {
    SCOPED_TRACE(what);
    // "/dev/zero" cannot go into a folder name, so its base is called "special-zero".
    auto base = scratch_dir(std::string("special-") + (what[0] == '/' ? "zero" : what));
    const auto file = base / "zorvek" / "zorvek_ships.json";
    std::filesystem::create_directories(file.parent_path());
    if (what[0] == '/') {
      // A link stands in for the device, since making a device node takes special rights.
      std::filesystem::create_symlink(what, file);
    } else {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    HeadlessHost host(base);
    EXPECT_EQ(host.call("get_running_ships")["value"], Json::array());
    EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/x"})")["value"], nullptr);
    // Reading here relies on the save having put a regular file in place; the FIFO itself would
    // block the test.
    EXPECT_EQ(read_file(file), "[]");
    EXPECT_EQ(entries_starting(base / "zorvek", "zorvek_ships.json.unreadable-").size(), 1u);
  }
#endif
}

// A save never fails on a temporary name that exists already, and the temporaries of runs that
// were killed mid-save are cleared at the next start.
TEST(ShipsFileOnDisk, TemporariesOfDeadRunsAreClearedAtStart) {
  auto base = scratch_dir("stale-temporaries");
  const auto data = base / "zorvek";
  write_file(data / "zorvek_ships.json", "[]");
  const std::string dead = ".zorvek_ships.json.4294967280.0000000000000001.tmp";
  write_file(data / dead, "[half");
  // Ends in ".tmp" as well, but does not carry the ships file's name, so the clearing has to leave
  // it.
  write_file(data / "notes.tmp", "the user's");
  HeadlessHost host(base);
  // The reply shows that the host is up, so the folder is looked at only after the start.
  ASSERT_TRUE(host.call("get_running_ships")["ok"].get<bool>());
  EXPECT_FALSE(std::filesystem::exists(data / dead));
  EXPECT_TRUE(std::filesystem::exists(data / "notes.tmp"));
}

// Nesting beyond the reader's limit makes the file unreadable (kept aside), never a crash.
TEST(ShipsFileOnDisk, AValueNestedTooDeeplyIsRefusedNotACrash) {
  auto base = scratch_dir("deep-record");
  const auto file = base / "zorvek" / "zorvek_ships.json";
  // As many closing brackets as opening ones, so the text is well formed and its depth is the only
  // thing wrong with it.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The deep value sits under a key the record does not use: a value that would be dropped anyway
  // still makes the whole file unreadable.
  write_file(file,
             std::string("[") + kShipRecordHead + R"(,"extra":)" + deep + R"(,"nickname":"n"}])");
  HeadlessHost host(base);
  EXPECT_EQ(host.call("get_running_ships")["value"], Json::array());
  EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/x"})")["value"], nullptr);
  // An exit code of 0 shows that the host ended in the normal way and did not run out of stack on
  // the nesting.
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(entries_starting(base / "zorvek", "zorvek_ships.json.unreadable-").size(), 1u);
}

}  // namespace
}  // namespace zorvek::testing
