// Booting an existing pier and a key file against the stand-in runtime and a release host on
// 127.0.0.1: the command lines, the records, the runtime fetch and its lines, the refusals in
// their order, and where the key goes (only to the runtime).
#include "ships/boot.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/path_text.hpp"
#include "base/stable_hash.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/release.hpp"
#include "ships/stop.hpp"
#include "tests/ships/harbour.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::ships {
namespace {

using platform::testing::Reply;
using testing::Harbour;
namespace fs = std::filesystem;

std::vector<std::string> argv_of(const nlohmann::ordered_json& start) {
  return start["argv"].get<std::vector<std::string>>();
}

// Every file under `folder` that holds `text`.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text) {
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error code the walk ends quietly instead of throwing, so a folder that does not exist
  // gives an empty list.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file() && testing::read_file(it->path()).find(text) != std::string::npos) {
      found.push_back(it->path());
    }
  }
  return found;
}

// The command lines of every process, where the system shows them as files (/proc, which Wine
// shows too); nothing where it does not. A process that ends while its line is read has none: the
// read fails (Wine's read reports it as an error) and gives nothing.
std::vector<std::string> process_command_lines() {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::end(it); it.increment(ec)) {
    // Linux parts the arguments in cmdline with NUL bytes, not blanks. A search still finds a text
    // that lies within one argument, as a key would.
    lines.push_back(testing::read_file(it->path() / "cmdline"));
  }
  return lines;
}

// The line ends in the single character U+2026, not three full stops, and the platform comes from
// the build, so the text differs from one system to the next.
std::string not_found_line(const std::string& folder) {
  return "[zorvek] urbit binary not found in " + folder + ", downloading for " +
         std::string(platform::build_os()) + "/" + std::string(platform::build_arch()) + "\u2026";
}
const std::string kReady = "[zorvek] urbit binary downloaded and ready.";

// SetUp runs once the members are built, so the server already has its address; TearDown runs
// before they are destroyed, so the release host is reset while the server still stands.
class Boots : public ::testing::Test {
 protected:
  void SetUp() override { runtime::set_release_host(server_.base_url()); }
  void TearDown() override { runtime::set_release_host(std::nullopt); }

  // The release host answers with an archive holding the stand-in runtime.
  void serve_runtime() {
    // The entry lies in a folder inside the archive, yet the fetched runtime is expected directly
    // in the ships folder under its platform name: the leading folder has to be dropped on
    // unpacking.
    reply_ = Reply::ok(runtime::testing::gzip(
        runtime::testing::TarBuilder()
            .file("urbit-v9/" + std::string(platform::runtime_executable_name()),
                  testing::read_file(fake_urbit::program()))
            .finish()));
  }

  // Declared before the server because members are destroyed in reverse order: the handler reads
  // this reply through `this`, so it must outlive the server.
  Reply reply_ = Reply::status("HTTP/1.1 404 Not Found");
  platform::testing::LoopbackHttpServer server_{[this](const platform::testing::Request& r) {
    // A request for any other path gets a 500, so a wrong archive name cannot pass for the 404
    // that the refusal tests expect.
    return r.path == "/urbit/vere/releases/latest/download/" +
                         std::string(platform::release_archive_name())
               ? reply_
               : Reply::status("HTTP/1.1 500 Internal Server Error");
  }};
};

using BootExisting = Boots;

// Two copies exist and each has its own use: the process starts from the copy inside the pier,
// while the record's binary_path names the runtime beside it. The pier's own copy gets no pier
// path, only "-t".
TEST_F(BootExisting, APierWithItsOwnCopyAndTheRuntimeBesideIt) {
  Harbour h("existing");
  const std::string pier = h.pier("sampel-palnet");
  const auto copy = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  const auto beside = fake_urbit::install(h.ships(), fake_urbit::runtime_name());
  // The script goes into the folder of the copy that is expected to run, here the pier itself. Its
  // closing "wait" keeps the runtime alive for the second boot below.
  h.script(pier, "version\nwait\n");

  ASSERT_TRUE(boot_existing(pier, std::nullopt, h.app(), h.state()));
  const auto ship = h.record(pier);
  EXPECT_EQ(ship.name, "sampel-palnet");
  EXPECT_EQ(ship.binary_path, base::path_to_utf8(beside));
  EXPECT_EQ(ship.status, "booting");
  EXPECT_FALSE(ship.loom_size);
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(h.state().stdin_channels.lock()->size(), 1u);
  EXPECT_TRUE(h.state().schedules.lock()->empty()) << "no default schedules";
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.1"));
  const auto starts = fake_urbit::records_of(h.record_file(), "start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(argv_of(starts[0]), (std::vector<std::string>{base::path_to_utf8(copy), "-t"}));
  // The child inherits the test's working directory; it is not moved into the pier.
  EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), fs::current_path());
  // This prefix covers both the "not found" line and the "ready" line, so it proves that no fetch
  // was even begun.
  for (const auto& line : h.story(pier)) EXPECT_FALSE(line.starts_with("[zorvek] urbit")) << line;

  EXPECT_EQ(boot_existing(pier, std::nullopt, h.app(), h.state()).error(),
            "sampel-palnet is already running");
}

TEST_F(BootExisting, AKnownPierKeepsItsRecordAndTheRuntimeIsFetchedWhenMissing) {
  // A record left from an earlier run. Its name, nickname, binary_path and access code must
  // survive the boot, while url, loopback_port and conn_port belong to the old process and must be
  // cleared.
  state::ShipInfo known;
  known.name = "old-name";
  known.nickname = "Home";
  known.binary_path = "/old/urbit";
  known.access_code = "lidlut-tabwed";
  known.url = "http://localhost:1";
  known.loopback_port = 1;
  known.conn_port = "/old/conn.sock";
  Harbour h("existing-fetch");
  const std::string pier = h.pier("sampel-palnet");
  known.pier_path = pier;
  // The record is matched by pier path. Were it matched by name, "old-name" would miss the folder
  // "sampel-palnet" and a second record would be added.
  h.state().ship_records.lock()->push_back(known);
  fake_urbit::install(pier, fake_urbit::pier_copy_name());
  h.script(pier, "version\nwait\n");
  serve_runtime();

  // The blanks around the loom are trimmed: " 32 " is recorded as "32" and reaches the command
  // line as "--loom", "32", ahead of "-t".
  ASSERT_TRUE(boot_existing(pier, std::string(" 32 "), h.app(), h.state()));
  const auto fetched = fs::path(h.ships()) / platform::runtime_executable_name();
  EXPECT_TRUE(fs::exists(fetched));
  // Read without waiting, since the fetch is over before boot_existing returns. Output of the
  // runtime may already follow, hence at least two lines and not exactly two.
  const auto story = h.story(pier);
  ASSERT_GE(story.size(), 2u);
  EXPECT_EQ(story[0], not_found_line(h.ships()));
  EXPECT_EQ(story[1], kReady);
  const auto ship = h.record(pier);
  EXPECT_EQ(ship.name, "old-name");
  EXPECT_EQ(ship.nickname, "Home");
  EXPECT_EQ(ship.binary_path, "/old/urbit");
  EXPECT_EQ(ship.access_code, "lidlut-tabwed");
  EXPECT_EQ(ship.url, "");
  EXPECT_FALSE(ship.loopback_port);
  EXPECT_FALSE(ship.conn_port);
  EXPECT_EQ(ship.loom_size, "32");
  EXPECT_EQ(h.state().ship_records.lock()->size(), 1u);
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.1"));
  // The fetched runtime is put beside the pier, but the pier's own copy is still the one that
  // starts.
  EXPECT_EQ(
      argv_of(fake_urbit::records_of(h.record_file(), "start")[0]),
      (std::vector<std::string>{base::path_to_utf8(fs::path(pier) / fake_urbit::pier_copy_name()),
                                "--loom", "32", "-t"}));
}

// An empty folder is enough to count as an existing pier. Without a copy inside, the runtime
// beside it starts and needs the pier path, which comes after "-t".
TEST_F(BootExisting, APierWithoutItsOwnCopyIsHandedToTheRuntime) {
  Harbour h("existing-no-copy");
  const std::string pier = h.pier("nec-no-copy");
  fs::create_directories(pier);
  const auto beside = fake_urbit::install(h.ships(), fake_urbit::runtime_name());
  h.script(h.ships(), "version\nwait\n");
  ASSERT_TRUE(boot_existing(pier, std::nullopt, h.app(), h.state()));
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.1"));
  EXPECT_EQ(argv_of(fake_urbit::records_of(h.record_file(), "start")[0]),
            (std::vector<std::string>{base::path_to_utf8(beside), "-t", pier}));
}

TEST_F(BootExisting, RefusalsInTheirOrder) {
  Harbour h("existing-refused");
  const std::string pier = h.pier("zod");
  fs::create_directories(pier);
  // The root exists, so it passes the check for a missing pier and fails only because it has no
  // parent folder to hold a runtime.
  const std::string root = base::path_to_utf8(fs::path(pier).root_path());
  struct Case {
    std::string pier;
    std::optional<std::string> loom;
    std::string error;
  };
  // The first case has two faults, a bad loom and a missing pier, and the loom is reported. No
  // case has a runtime in the ships folder, so each of the first three also shows that its check
  // comes before the fetch.
  const Case cases[] = {
      {h.pier("nobody"), std::string("29"), "Invalid loom size: 29"},
      {h.pier("nobody"), std::nullopt, "Pier not found at " + h.pier("nobody")},
      {root, std::nullopt, "Could not determine parent directory of pier"},
      {pier, std::nullopt, "Failed to download urbit binary: HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto booted = boot_existing(c.pier, c.loom, h.app(), h.state());
    ASSERT_FALSE(booted);
    EXPECT_EQ(booted.error(), c.error);
  }
  // Even the last case, which got as far as the fetch, leaves no record, no running ship and no
  // started process.
  EXPECT_TRUE(h.state().ship_records.lock()->empty());
  EXPECT_TRUE(h.state().running_ships.lock()->empty());
  EXPECT_TRUE(fake_urbit::records_of(h.record_file(), "start").empty());
}

using BootKey = Boots;

constexpr std::string_view kKey = "0w1.Yr3kf-Xq9mZ~secret~key~text~never~shown";

TEST_F(BootKey, TheKeyGoesToTheRuntimeAloneThroughAPrivateFile) {
  Harbour h("key", {}, true);
  // The keys folder stands beside the ships and data folders, not within them. Otherwise the
  // searches below would find the test's own key file.
  const fs::path keys = fs::path(h.ships()).parent_path() / "keys";
  // The pier is named after the file: "sampel-palnet-1.key" gives "sampel-palnet", without the
  // "-1". The line ending is there to be trimmed from the key.
  testing::write_file(keys / "sampel-palnet-1.key", std::string(kKey) + "\r\n");
  const auto runtime = fake_urbit::install(h.ships(), fake_urbit::runtime_name());
  h.script(h.ships(), "version\nconn\nweb\nwait\n");
  const std::string pier = h.pier("sampel-palnet");

  ASSERT_TRUE(boot_key(base::path_to_utf8(keys / "sampel-palnet-1.key"), h.ships(), std::nullopt,
                       h.app(), h.state()));
  const auto ship = h.record(pier);
  EXPECT_EQ(ship.name, "sampel-palnet");
  EXPECT_EQ(ship.binary_path, base::path_to_utf8(runtime));
  EXPECT_EQ(ship.status, "booting");
  EXPECT_FALSE(ship.loom_size);
  // A pier made from a key gets default schedules; an existing pier booted with boot_existing gets
  // none.
  EXPECT_EQ(h.state().schedules.lock()->size(), 4u) << "the default schedules";
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.1"));
  const auto starts = fake_urbit::records_of(h.record_file(), "start");
  ASSERT_EQ(starts.size(), 1u);
  const auto argv = argv_of(starts[0]);
  // Checked first because the slices below rely on it. Index 4 is the path of the private key
  // file, which the test cannot know beforehand, so the arguments on either side of it are
  // compared separately.
  ASSERT_EQ(argv.size(), 8u) << ::testing::PrintToString(argv);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 4),
            (std::vector<std::string>{base::path_to_utf8(runtime), "-w", "sampel-palnet", "-k"}));
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 5, argv.end()),
            (std::vector<std::string>{"-c", pier, "-t"}));
  const fs::path key_file = base::path_from_utf8(argv[4]);
  const auto read = fake_urbit::records_of(h.record_file(), "key");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]["bytes"], kKey.size()) << "the trimmed key";
  EXPECT_EQ(read[0]["hash"], fmt::format("{:016x}", base::stable_hash(kKey)));

  // While it runs: not in the data folder, the piers or any process's command line.
  const std::string key(kKey);
  EXPECT_TRUE(files_holding(h.state().data_dir, key).empty());
  EXPECT_TRUE(files_holding(h.ships(), key).empty());
  for (const auto& line : process_command_lines()) {
    EXPECT_EQ(line.find(key), std::string::npos) << line;
  }
  // The conn_port reaches the record at some moment after the boot returns, so it is polled for
  // before the stop.
  ASSERT_TRUE(testing::eventually([&] { return h.record(pier).conn_port.has_value(); },
                                  std::chrono::seconds(20)));
  {
    testing::ScopedClock clock(std::make_shared<platform::FastClock>(5));
    ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  }
  // Looked at only after the stop, so the events of the shutdown are searched as well.
  for (const auto& event : h.sink().events()) {
    EXPECT_EQ(event.payload.dump().find(key), std::string::npos) << event.name;
  }
  EXPECT_TRUE(files_holding(h.state().data_dir, key).empty());
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists(key_file.parent_path()); }))
      << "the key file goes once the runtime has ended";
}

TEST_F(BootKey, TheLoomStandsBeforeTheLastArgumentAndTheRuntimeIsFetched) {
  Harbour h("key-loom");
  const fs::path keys = fs::path(h.ships()).parent_path() / "keys";
  testing::write_file(keys / "~zod-key-loom.key", std::string(kKey));
  serve_runtime();
  // No runtime is in this folder yet; the script waits there for the one that the fetch will put
  // beside it.
  h.script(h.ships(), "version\nwait\n");
  const std::string pier = h.pier("zod-key-loom");
  // The leading "~" of the file name is dropped, so the pier is "zod-key-loom".
  ASSERT_TRUE(boot_key(base::path_to_utf8(keys / "~zod-key-loom.key"), h.ships(), std::string("32"),
                       h.app(), h.state()));
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.1"));
  const auto argv = argv_of(fake_urbit::records_of(h.record_file(), "start")[0]);
  EXPECT_EQ(argv[0], base::path_to_utf8(fs::path(h.ships()) / platform::runtime_executable_name()));
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 5, argv.end()),
            (std::vector<std::string>{"-c", pier, "--loom", "32", "-t"}));
  EXPECT_EQ(h.record(pier).loom_size, "32");
  // The fetch's lines name the folder and belong to no pier.
  std::vector<std::string> pierless;
  // In a boot of an existing pier the same two lines carry the pier's path and so appear in its
  // story; here they must be picked out by the absence of that field.
  for (const auto& event : h.sink().events_named("ship-log")) {
    if (!event.payload.contains("pier_path")) pierless.push_back(event.payload["line"]);
  }
  EXPECT_EQ(pierless, (std::vector<std::string>{not_found_line(h.ships()), kReady}));
  // The key's folder goes once the runtime has ended, and not later than the test.
  const fs::path key_folder = base::path_from_utf8(argv.at(4)).parent_path();
  h.kill_all();
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists(key_folder); })) << key_folder;
}

TEST_F(BootKey, RefusalsInTheirOrderNeverQuoteTheKey) {
  Harbour h("key-refused");
  const fs::path keys = fs::path(h.ships()).parent_path() / "keys";
  const std::string key_path = base::path_to_utf8(keys / "zod.key");
  testing::write_file(keys / "zod.key", std::string(kKey));
  // Nothing but white space, which trims to an empty key.
  testing::write_file(keys / "blank.key", " \n\t\r\n");
  // The byte 0xFF cannot occur in valid UTF-8, so the file is refused as text although the rest of
  // it is a good key.
  testing::write_file(keys / "bad.key", std::string(kKey) + "\xFF");
  testing::write_file(keys / "taken.key", std::string(kKey));
  testing::write_file(keys / "~.key", std::string(kKey));
  fs::create_directories(fs::path(h.ships()) / "taken");
  const std::string missing_dir = base::path_to_utf8(fs::path(h.ships()) / "missing");
  // Joining a path with an empty name leaves a trailing separator, which is how the folder appears
  // in the error for "~.key".
  const std::string folder_pier = h.ships() + static_cast<char>(fs::path::preferred_separator);

  struct Case {
    std::string key_file;
    std::string pier_dir;
    std::optional<std::string> loom;
    std::string error;
  };
  // The ships folder holds no runtime and the host answers 404 throughout, so every error but the
  // last also proves that its check comes before the fetch.
  const Case cases[] = {
      {key_path, h.ships(), "35", "Invalid loom size: 35"},
      {key_path + ".gone", h.ships(), std::nullopt, "Key file not found at " + key_path + ".gone"},
      {key_path, missing_dir, std::nullopt, "Pier directory not found at " + missing_dir},
      {base::path_to_utf8(keys / "bad.key"), h.ships(), std::nullopt,
       "Failed to read key file: stream did not contain valid UTF-8"},
      {base::path_to_utf8(keys / "blank.key"), h.ships(), std::nullopt, "Key file is empty"},
      {base::path_to_utf8(keys / "taken.key"), h.ships(), std::nullopt,
       "Pier already exists at " + h.pier("taken") + ". Use 'Boot Existing Ship' to resume it."},
      // "~" loses its "~": the pier would be the folder itself.
      {base::path_to_utf8(keys / "~.key"), h.ships(), std::nullopt,
       "Pier already exists at " + folder_pier + ". Use 'Boot Existing Ship' to resume it."},
      {key_path, h.ships(), std::nullopt, "Failed to download urbit binary: HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto booted = boot_key(c.key_file, c.pier_dir, c.loom, h.app(), h.state());
    ASSERT_FALSE(booted);
    EXPECT_EQ(booted.error(), c.error);
    EXPECT_EQ(booted.error().find(kKey), std::string::npos);
  }
  EXPECT_TRUE(h.state().ship_records.lock()->empty());
  EXPECT_TRUE(fake_urbit::records_of(h.record_file(), "start").empty());
}

}  // namespace
}  // namespace zorvek::ships
