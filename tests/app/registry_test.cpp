/*
 * Drives a headless host by command name and JSON text, and checks how it keeps ship records, pier
 * folders, ship logs and the icon list. Each test takes its own scratch folder, puts the files it
 * needs there before building the host, then sends commands and reads the replies, which carry an
 * `ok` flag with a `value` or an `error`. State is compared from several sides: the reply, the
 * announced events, the later `get_running_ships` answer and the bytes on disk. The seeded ships
 * file must lie in the `zorvek` folder under the scratch folder, the one `host.data_dir()` names.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os_error.hpp"
#include "tests/app/headless_host.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {
namespace {

// A ships file with one record for `pier`, as an earlier run left it.
std::string one_ship_file(const std::string& pier, const std::string& extra = "") {
  // `Json(pier).dump()` adds the quotes and escapes backslashes, so a Windows path stays valid
  // JSON. `extra` lands inside the object right after `pid`, so a non-empty one must start with a
  // comma.
  return R"([{"name":"~zod","pierPath":)" + Json(pier).dump() +
         R"(,"url":"http://localhost:8080","accessCode":"","status":"running",)"
         R"("binaryPath":"/b","pid":42)" +
         extra + "}]";
}

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(Registry, NicknameAndIconAreTrimmedLimitedStoredAndAnnounced) {
  auto base = scratch_dir("nickname");
  const std::string pier = (base / "piers" / "zod").string();
  write_file(base / "zorvek" / "zorvek_ships.json", one_ship_file(pier));
  HeadlessHost host(base);
  const auto file = host.data_dir() / "zorvek_ships.json";

  // A limit that counted bytes would refuse this at 240; its acceptance shows that characters are
  // counted.
  const std::string eighty_wide = repeat("\xE3\x81\x82", 80);  // 80 characters, 240 bytes
  auto ok =
      host.call("set_server_nickname", Json{{"pierPath", pier}, {"nickname", eighty_wide}}.dump());
  ASSERT_TRUE(ok["ok"].get<bool>()) << ok.dump();
  EXPECT_EQ(ok["value"], nullptr);
  // Taken after the accepted nickname, so the later comparison catches a refused call that
  // rewrites the file even slightly.
  auto before = read_file(file);
  EXPECT_NE(before.find(eighty_wide), std::string::npos);

  struct Refusal {
    const char* cmd;
    const char* key;
    std::string value;
    std::string error;
  };
  // Each value is one past its limit, 81 and 257, and plain ASCII, so bytes and characters agree
  // here.
  const Refusal refusals[] = {
      {"set_server_nickname", "nickname", repeat("a", 81),
       "Nickname must be 80 characters or less"},
      {"set_ship_icon", "shipIcon", repeat("i", 257),
       "Ship icon path must be 256 characters or less"},
  };
  for (const auto& r : refusals) {
    auto reply = host.call(r.cmd, Json{{"pierPath", pier}, {r.key, r.value}}.dump());
    EXPECT_EQ(reply.value("error", ""), r.error);
  }
  for (const char* cmd : {"set_server_nickname", "set_ship_icon"}) {
    const char* key = std::string(cmd) == "set_ship_icon" ? "shipIcon" : "nickname";
    // The pier path must match the record exactly: the same path with a trailing slash counts as
    // unknown, just like an unrelated one.
    for (const std::string& other : {pier + "/", std::string("/elsewhere")}) {
      auto reply = host.call(cmd, Json{{"pierPath", other}, {key, "x"}}.dump());
      EXPECT_EQ(reply.value("error", ""), "No server found at that path") << cmd << other;
    }
  }
  EXPECT_EQ(read_file(file), before) << "refusals write nothing";

  // Trimming comes before the length check: two characters in front, 80 letters and two behind
  // make 84, yet the call succeeds. U+3000 is a wide space outside ASCII, so trimming has to know
  // more than the ASCII blanks.
  auto spaced =
      host.call("set_server_nickname",
                Json{{"pierPath", pier}, {"nickname", "\u3000 " + repeat("n", 80) + " \t"}}.dump());
  ASSERT_TRUE(spaced["ok"].get<bool>()) << spaced.dump();
  auto icon =
      host.call("set_ship_icon", Json{{"pierPath", pier}, {"shipIcon", " /1F680.svg "}}.dump());
  ASSERT_TRUE(icon["ok"].get<bool>());
  // A blank icon is no error: it trims to an empty string, which is stored and announced like
  // another value.
  auto cleared = host.call("set_ship_icon", Json{{"pierPath", pier}, {"shipIcon", "   "}}.dump());
  ASSERT_TRUE(cleared["ok"].get<bool>());

  // Four calls succeeded and six were refused, so exactly four events, in call order, also proves
  // that refusals announce nothing. Payload keys are in snake case, unlike the camel case of the
  // command arguments.
  auto events = host.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], (Json{{"event", "ship-nickname-updated"},
                             {"payload", {{"pier_path", pier}, {"nickname", eighty_wide}}}}));
  EXPECT_EQ(events[1]["payload"]["nickname"], repeat("n", 80));
  EXPECT_EQ(events[2], (Json{{"event", "ship-icon-updated"},
                             {"payload", {{"pier_path", pier}, {"ship_icon", "/1F680.svg"}}}}));
  EXPECT_EQ(events[3]["payload"]["ship_icon"], "");

  auto ships = host.call("get_running_ships");
  ASSERT_EQ(ships["value"].size(), 1u);
  EXPECT_EQ(ships["value"][0]["nickname"], repeat("n", 80));
  EXPECT_EQ(ships["value"][0]["shipIcon"], "");
  // The seeded record says `running` with pid 42; neither survives loading.
  EXPECT_EQ(ships["value"][0]["status"], "stopped") << "every ship loads stopped";
  EXPECT_EQ(ships["value"][0]["pid"], nullptr);
  EXPECT_EQ(ships["value"][0]["url"], "http://localhost:8080") << "other fields stay as loaded";
}

TEST(Registry, FailedSaveKeepsTheChangeInMemoryAndSendsNoEvent) {
  auto base = scratch_dir("failed-save");
  write_file(base / "zorvek" / "zorvek_ships.json", one_ship_file("/p"));
  HeadlessHost host(base);
  // Shows the record is loaded while its file is still intact; after the file goes, the nickname
  // can only come from memory.
  ASSERT_EQ(host.call("get_running_ships")["value"].size(), 1u);
  // A folder where the ships file should be: no save can replace it.
  std::filesystem::remove(host.data_dir() / "zorvek_ships.json");
  // The inner folder keeps the outer one from being empty, so it can't be removed as an empty
  // folder either.
  std::filesystem::create_directories(host.data_dir() / "zorvek_ships.json" / "blocker");
  auto reply = host.call("set_server_nickname", R"({"pierPath":"/p","nickname":"new"})");
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply.value("error", "").find("(os error "), std::string::npos) << reply.dump();
  EXPECT_EQ(host.call("get_running_ships")["value"][0]["nickname"], "new");
  EXPECT_TRUE(host.events().empty());
}

// Five names cover the cases: `deleted` has a record and a folder, `gone` and `removed` have a
// record but nothing on disk, `file` has a record that points to a plain file, and `stranger` has
// a folder but no record.
TEST(Registry, RemoveAndDeleteTakeShipsOutAndDeleteOnlyRegisteredPiers) {
  auto base = scratch_dir("remove-delete");
  const auto piers = base / "piers";
  auto pier = [&](const char* name) { return (piers / name).string(); };
  write_file(piers / "deleted" / ".urb" / "log" / "0i0.txt", "x");
  write_file(piers / "stranger" / "keep.txt", "mine");
  write_file(piers / "file", "a file, not a folder");
  std::string records = "[";
  for (const char* name : {"deleted", "gone", "file", "removed"}) {
    // The text starts as a lone bracket, so a longer one already holds a record and needs a comma.
    if (records.size() > 1) records += ",";
    records += R"({"name":"~zod","pierPath":)" + Json(pier(name)).dump() +
               R"(,"url":"","accessCode":"","status":"stopped","binaryPath":"/b"})";
  }
  write_file(base / "zorvek" / "zorvek_ships.json", records + "]");
  HeadlessHost host(base);

  auto call = [&](const char* cmd, const std::string& p) {
    return host.call(cmd, Json{{"pierPath", p}}.dump());
  };
  EXPECT_EQ(call("delete_ship", pier("deleted"))["value"], nullptr);
  EXPECT_FALSE(std::filesystem::exists(piers / "deleted"));
  EXPECT_EQ(call("delete_ship", pier("gone"))["value"], nullptr) << "an absent folder is fine";
  EXPECT_EQ(call("delete_ship", pier("stranger"))["value"], nullptr);
  EXPECT_EQ(read_file(piers / "stranger" / "keep.txt"), "mine")
      << "a path that no record held is never deleted";
  // ERROR_DIRECTORY on Windows, ENOTDIR elsewhere.
  const std::string not_a_folder = platform::os_error_text(testing::on_windows() ? 267 : 20);
  auto file = call("delete_ship", pier("file"));
  EXPECT_EQ(file.value("error", ""), "Failed to delete pier: " + not_a_folder);
  EXPECT_TRUE(std::filesystem::exists(piers / "file"));
  EXPECT_EQ(call("remove_ship", pier("removed"))["value"], nullptr);
  EXPECT_EQ(call("remove_ship", "/never/known")["value"], nullptr);
  // The list is empty although deleting `file` failed: its record is dropped even when the disk
  // part reports an error.
  EXPECT_EQ(host.call("get_running_ships")["value"], Json::array());
  EXPECT_EQ(read_file(host.data_dir() / "zorvek_ships.json"), "[]");
}

// A record whose pier path is the data folder, a folder above it or the home folder is
// refused before anything changes: the folder, the record and the ships file stay.
TEST(Registry, DeleteRefusesTheDataFolderItsAncestorsAndTheHomeFolder) {
  auto base = scratch_dir("delete-refused");
  const auto home = base / "home";
  const auto data = base / "zorvek";
  write_file(home / "notes.txt", "mine");
  write_file(data / "keep.txt", "kept");
  // The second path spells the data folder through `..` with a trailing separator, so comparing
  // plain strings would miss it. The third is the data folder's parent, whose deletion would take
  // the data folder along.
  std::vector<std::pair<std::string, std::string>> refused = {
      {data.string(), "the program's data folder or a folder that holds it"},
      {(data / ".." / "zorvek" / "").string(),
       "the program's data folder or a folder that holds it"},
      {base.string(), "the program's data folder or a folder that holds it"},
  };
  // Windows takes the home folder from the system's profile folder, not from the environment.
  if (!on_windows()) refused.emplace_back(home.string(), "the home folder");
  std::string records = "[";
  for (const auto& [path, why] : refused) {
    if (records.size() > 1) records += ",";
    records += R"({"name":"~zod","pierPath":)" + Json(path).dump() +
               R"(,"url":"","accessCode":"","status":"stopped","binaryPath":"/b"})";
  }
  write_file(data / "zorvek_ships.json", records + "]");
  // Both home variables point into the scratch folder, so where the environment decides, the home
  // check meets the test's own folder.
  HeadlessHost host(base, std::nullopt, {{"HOME", home.string()}, {"USERPROFILE", home.string()}});
  for (const auto& [path, why] : refused) {
    SCOPED_TRACE(path);
    auto reply = host.call("delete_ship", Json{{"pierPath", path}}.dump());
    // The message repeats the path as it was sent, `..` included, not its resolved form.
    EXPECT_EQ(reply.value("error", ""), "Refusing to delete " + path + ": it is " + why);
  }
  EXPECT_EQ(read_file(home / "notes.txt"), "mine");
  EXPECT_EQ(read_file(data / "keep.txt"), "kept");
  const auto saved = Json::parse(read_file(data / "zorvek_ships.json"));
  ASSERT_EQ(saved.size(), refused.size()) << "every record stays in the file";
  for (std::size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(saved[i]["pierPath"], refused[i].first);
  EXPECT_EQ(host.call("get_running_ships")["value"].size(), refused.size());
}

TEST(Registry, RemoveOfAnUnknownPierStillWritesTheShipsFile) {
  auto base = scratch_dir("remove-unknown");
  HeadlessHost host(base);
  EXPECT_EQ(host.call("get_running_ships")["value"], Json::array());
  EXPECT_FALSE(std::filesystem::exists(host.data_dir())) << "start-up creates nothing";
  // The save also has to create the data folder, which did not exist a moment before.
  EXPECT_EQ(host.call("remove_ship", R"({"pierPath":"/x"})")["value"], nullptr);
  EXPECT_EQ(read_file(host.data_dir() / "zorvek_ships.json"), "[]");
}

TEST(Registry, RunningQueriesOfAShipThatWasNeverStarted) {
  auto base = scratch_dir("never-started");
  write_file(base / "zorvek" / "zorvek_ships.json", one_ship_file("/p"));
  HeadlessHost host(base);
  // The record on disk says `running`, but the answer is false. Asking is a plain query, while
  // sending a command to the same ship is an error.
  EXPECT_EQ(host.call("is_ship_running", R"({"pierPath":"/p"})")["value"], false);
  EXPECT_EQ(host.call("send_dojo", R"({"pierPath":"/p","command":"|hi"})").value("error", ""),
            "No ship running at that path");
}

TEST(Registry, ShipLogLinesGoToThePiersFile) {
  auto base = scratch_dir("ship-log");
  HeadlessHost host(base);
  // JSON decodes the escapes into a real line ending. Nothing is left once it is stripped, so the
  // call succeeds without creating even the log folder.
  EXPECT_EQ(host.call("append_ship_log_line", R"({"pierPath":"/p","line":"\r\n"})")["value"],
            nullptr);
  EXPECT_FALSE(std::filesystem::exists(host.data_dir() / "ship-logs"));
  // No record exists for this pier, and logging works all the same. The backslash path must yield
  // `zod` as its last part on every platform; the full file name is pinned, so a change in naming
  // fails here.
  EXPECT_EQ(host.call("append_ship_log_line",
                      R"({"pierPath":"C:\\ships\\zod","line":"abc\r\n"})")["value"],
            nullptr);
  auto text = read_file(host.data_dir() / "ship-logs" / "zod-7376e20424a85129.log.txt");
  ASSERT_FALSE(text.empty());
  // Only the brackets of the prefix are checked, not their content. The carriage return is gone
  // and one newline ends the line.
  EXPECT_EQ(text.front(), '[');
  EXPECT_TRUE(text.ends_with("] abc\n")) << text;
}

TEST(Registry, SvgIconsAreListedFromPublicFoldersSortedByBytes) {
  auto base = scratch_dir("icons");
  auto work = base / "work";
  // Six of these eleven are expected. The ending matches in either case, but a bare `.svg`, a bare
  // `svg` and longer endings don't count, a folder named `x.svg` is entered, and
  // `other/public/a.svg` adds no second `/a.svg`.
  for (const char* file :
       {"public/a.svg", "public/Star.SVG", "public/B.svg", "public/emoji/red/heart.svg",
        "public/x.svg/inside.svg", "public/a.svgz", "public/a.svg.txt", "public/.svg", "public/svg",
        "public/a/b.svg", "other/public/a.svg"}) {
    write_file(work / file, "<svg/>");
  }
  HeadlessHost host(base, work);
  auto reply = host.call("list_public_svg_icons", "{}");
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  // The program's own pictures (named by code point, beside the program) come too.
  Json found = Json::array();
  for (const auto& icon : reply["value"]) {
    const auto name = icon.get<std::string>();
    // Matches a slash, four or five uppercase hex digits and `.svg`. For `/1F680.svg`, ten long,
    // the search starts after the slash and stops at the dot, index 6, which is 10 - 4. None of
    // the test's files fit.
    const bool own = name.size() >= 9 && name.size() <= 10 && name.ends_with(".svg") &&
                     name.find_first_not_of("0123456789ABCDEF", 1) == name.size() - 4;
    if (!own) found.push_back(icon);
  }
  // Byte order puts capitals before small letters, and `/a.svg` before `/a/b.svg` because a dot
  // sorts below a slash.
  EXPECT_EQ(found, Json::parse(R"(["/B.svg","/Star.SVG","/a.svg","/a/b.svg",
      "/emoji/red/heart.svg","/x.svg/inside.svg"])"));
  // Six found plus 47 gives 53. The next test holds the same 47, so adding or removing a picture
  // means changing both.
  EXPECT_EQ(reply["value"].size(), found.size() + 47);
}

// The pictures the page offers as ship icons are found by the icon list from any working
// folder and any home, as the page uses them: under its origin's root.
TEST(Registry, TheShipIconsAreListedFromAFreshHome) {
  auto base = scratch_dir("icons-fresh-home");
  std::filesystem::create_directories(base / "home");
  // The empty home serves as the working folder too, so neither can supply an icon.
  HeadlessHost host(
      base, base / "home",
      {{"HOME", (base / "home").string()}, {"USERPROFILE", (base / "home").string()}});
  auto reply = host.call("list_public_svg_icons");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  const auto& icons = reply["value"];
  EXPECT_EQ(icons.size(), 47u) << icons.dump();
  for (const char* icon : {"/1F680.svg", "/23F1.svg", "/1FA93.svg"}) {
    EXPECT_NE(std::find(icons.begin(), icons.end(), Json(icon)), icons.end()) << icon;
  }
}

TEST(Registry, AFileNamedPublicFailsTheIconList) {
  auto base = scratch_dir("icons-file");
  auto work = base / "work";
  write_file(work / "public", "not a folder");
  HeadlessHost host(base, work);
  // A missing `public` folder is fine, as the test above shows, but one that can't be listed fails
  // the whole command, with no partial list of the program's own pictures.
  auto reply = host.call("list_public_svg_icons", "{}");
  EXPECT_FALSE(reply["ok"].get<bool>());
  EXPECT_NE(reply.value("error", "").find("(os error "), std::string::npos) << reply.dump();
}

}  // namespace
}  // namespace zorvek::testing
