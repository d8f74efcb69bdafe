#include "updater/self_update.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/atomic_file.hpp"
#include "platform/current_process.hpp"
#include "platform/http.hpp"
#include "platform/process.hpp"
#include "platform/process_alive.hpp"
#include "tests/support/http_test_server.hpp"
#include "updater/minisign.hpp"
#include "updater/minisign_sign.hpp"

namespace zorvek::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A file that cannot be opened reads as an empty string, so a vanished program fails a comparison
// with "old program" instead of throwing.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string b64(std::string_view text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// cpp-httplib on 127.0.0.1, on a free port, serving until stopped.
class Server {
 public:
  // A std::thread destroyed while joinable ends the process, so the destructor stops and joins
  // even when a test forgot to.
  ~Server() { stop(); }
  httplib::Server& http() { return server_; }
  void start() {
    // Binding happens on the calling thread, so `port_` is set before the serving thread exists
    // and `url()` can be used as soon as this returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopping before the loop runs would leave it running for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // May be called twice, as TearDown and then the destructor do: the second call finds the thread
  // already joined.
  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// An update server on loopback with a package signed by a throwaway key, and a program file in a
// folder of its own that the update replaces.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed plus the fixture's address makes the folder name differ between fixtures alive at
    // the same time, so parallel runs are unlikely to share a folder.
    dir_ = fs::temp_directory_path() /
           fmt::format("zorvek-updater-{}", ::testing::UnitTest::GetInstance()->random_seed() +
                                                reinterpret_cast<std::uintptr_t>(this));
    fs::create_directories(dir_);
    program_ = dir_ / "zorvek";
    std::ofstream(program_, std::ios::binary) << "old program";
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of "ELF" is one. The length is 12 bytes for "new program ", one for \x7f and three for
    // "ELF", 16 in all.
    package_ = std::string(
        "new program \x7f"
        "ELF",
        16);
    signature_ =
        sign_minisign(keys_, bytes(package_), "version:0.2.0 timestamp:1 file:zorvek", true);

    // The path ends in the running version, 0.1.0, as `updater()` asks for it. An empty `offer_`
    // stands for "no update" and gives a 204.
    server_.http().Get("/updates/linux/x86_64/0.1.0",
                       [this](const httplib::Request&, httplib::Response& res) {
                         ++checks_;
                         if (offer_.empty()) {
                           res.status = 204;
                           return;
                         }
                         res.set_content(offer_, "application/json");
                       });
    // `served_package_` lets a test send other bytes than the ones that were signed; while it is
    // empty the signed package goes out.
    server_.http().Get("/package", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(served_package_.empty() ? package_ : served_package_,
                      "application/octet-stream");
    });
    server_.start();
  }

  void TearDown() override {
    // The server stops first, since its handlers use this fixture. The error code overload keeps a
    // failed removal from throwing out of TearDown.
    server_.stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The span only points into `s`, so the string has to outlive its use.
  static std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  // The signature goes in as base64 of its whole text, the form the offer carries. `version` here
  // is only what the offer claims; the signed version sits in the signature's trusted comment, and
  // tests make the two differ.
  void offer(std::string_view version, const std::string& signature, std::string url = "") {
    offer_ = Json{{"version", version},
                  {"notes", "Faster start-up"},
                  {"date", "2026-12-01T10:00:00Z"},
                  {"url", url.empty() ? server_.url("/package") : url},
                  {"signature", b64(signature)}}
                 .dump();
  }

  // Updater holds a std::mutex and cannot be moved, so it has to be returned as a temporary built
  // straight into the caller's variable; a named local would not compile.
  Updater updater(const MinisignPublicKey& key, std::string endpoint = "",
                  std::uint64_t max_package_bytes = kMaxPackageBytes) {
    if (endpoint.empty()) endpoint = server_.url("/updates/linux/x86_64/0.1.0");
    return Updater({endpoint, public_key_setting(key), "0.1.0", program_, max_package_bytes});
  }

  // Directory order is unspecified, so a comparison with a list is reliable only while one entry
  // is expected, as in these tests.
  std::vector<fs::path> folder() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

  fs::path dir_, program_;
  std::string package_, served_package_, signature_, offer_;
  int checks_ = 0;
  MinisignKeyPair keys_ = generate_minisign_key_pair();
  // Declared last and so destroyed first: the serving thread is joined before the strings its
  // handlers read go away.
  Server server_;
};

// `offer_` starts empty, so the first check meets a 204. The offers after it are equal or earlier;
// 0.1.0-rc.1 counts as earlier because a pre-release ranks below its release.
TEST_F(UpdaterTest, NoUpdateWhenTheServerHasNoneOrOffersNothingLater) {
  Updater u = updater(keys_.public_key);
  auto none = u.check();
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_TRUE(none->is_null());
  for (std::string_view version : {"0.1.0", "0.0.9", "0.1.0-rc.1"}) {
    offer(version, signature_);
    auto same = u.check();
    ASSERT_TRUE(same.has_value()) << same.error();
    EXPECT_TRUE(same->is_null()) << version;
  }
  EXPECT_EQ(u.download_and_install().error(), "There is no update to install; check for one first");
  EXPECT_EQ(read(program_), "old program");
}

TEST_F(UpdaterTest, InstallsAVerifiedUpdateInPlaceOfTheProgram) {
  // The prehashed form that the signing tool makes, and the older form over the package itself.
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    // The previous round left the new package here, so the old program is written again to make
    // the second install show.
    std::ofstream(program_, std::ios::binary) << "old program";
    offer("0.2.0", sign_minisign(keys_, bytes(package_), "version:0.2.0 file:zorvek", prehashed));
    Updater u = updater(keys_.public_key);
    auto found = u.check();
    ASSERT_TRUE(found.has_value()) << found.error();
    // Compares the dumped text, so the order of the members matters as well as their values. The
    // offer's `notes` come back as `body`.
    EXPECT_EQ(
        found->dump(),
        R"({"version":"0.2.0","currentVersion":"0.1.0","date":"2026-12-01T10:00:00Z","body":"Faster start-up"})");
    auto done = u.download_and_install();
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(read(program_), package_);
    // One entry means that the file the download was written to is gone, having taken the
    // program's name.
    EXPECT_EQ(folder(), std::vector<fs::path>{"zorvek"});
    // The file from SetUp was created by an ofstream, without an execute bit, so in the first
    // round the bit can only come from the install.
    EXPECT_NE(fs::status(program_).permissions() & fs::perms::owner_exec, fs::perms::none);
  }
}

// A package host that stops sending, drips, or sends more than the cap ends the download with an
// error, and the file the package was going to leaves nothing behind.
TEST_F(UpdaterTest, APackageThatStallsOrOverflowsEndsAndLeavesNoFile) {
  using platform::testing::Reply;
  // One second instead of the normal window keeps the test short, and it is the "1 s" in the
  // expected errors.
  const platform::testing::ScopedStallWindow window(std::chrono::seconds(1));
  platform::testing::Gate gate;
  const std::string big(64 * 1024, 'p');
  platform::testing::LoopbackHttpServer host([&](const platform::testing::Request& request) {
    Reply reply;
    if (request.path == "/before-head") {
      gate.wait();
      return Reply::ok(big);
    }
    if (request.path == "/inside-body") {
      reply.pieces = {big, big};
      // The first 64 KiB arrive and then nothing, so the stall has to be noticed with a partial
      // file already begun.
      reply.between = [&gate] { gate.wait(); };
    } else if (request.path == "/drip") {
      // One byte every 100 ms is about 10 bytes a second. Data never stops for long, yet the rate
      // stays far below 1 KiB a second; sent in full it would take a minute.
      reply.pieces.assign(600, "p");
      reply.gap = std::chrono::milliseconds(100);
    } else if (request.path == "/announced-too-large") {
      reply.pieces = {big};
      // The claimed length alone, 1,000,000, is over the cap of 524288, although only 65536 bytes
      // are sent.
      reply.claimed_length = 1'000'000;
    } else {
      // Twenty pieces of 64 KiB make 1,310,720 bytes. Chunked sending announces no length, so the
      // cap can only be applied to the bytes as they arrive.
      reply.pieces.assign(20, big);
      reply.chunked = true;
    }
    return reply;
  });
  // Declared after `host` and so destroyed before it: the gate opens while handlers may still be
  // waiting on it, and the host can then finish them.
  const platform::testing::Gate::OpenAtExit opens{gate};
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"/before-head",
       "Could not download the update: the download stalled: less than 1 KiB a second arrived "
       "for 1 s"},
      {"/inside-body",
       "Could not download the update: the download stalled: less than 1 KiB a second arrived "
       "for 1 s"},
      {"/drip",
       "Could not download the update: the download stalled: less than 1 KiB a second arrived "
       "for 1 s"},
      {"/announced-too-large", "the update package is larger than 524288 bytes; refusing it"},
      {"/too-large", "the update package is larger than 524288 bytes; refusing it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    offer("0.2.0", signature_, host.url(c.path));
    // 512 * 1024 is the 524288 named in the errors. A low cap spares the test from sending the 256
    // MiB of the default.
    Updater u = updater(keys_.public_key, "", 512 * 1024);
    ASSERT_TRUE(u.check().has_value());
    auto result = u.download_and_install();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read(program_), "old program");
    EXPECT_EQ(folder(), std::vector<fs::path>{"zorvek"});
  }
}

TEST_F(UpdaterTest, RefusesAPackageThatDoesNotVerifyAndLeavesTheProgramAlone) {
  const MinisignKeyPair other = generate_minisign_key_pair();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    MinisignPublicKey key;
    std::string error_part;
  };
  std::string flipped = package_;
  // Byte 5 is the "r" of "program", 0x72, which becomes 0x73, "s". The length stays the same, so
  // only the signature check can tell the difference.
  flipped[5] ^= 0x01;
  const std::vector<Case> cases = {
      {"signed by another key",
       [&] { offer("0.2.0", sign_minisign(other, bytes(package_), "t", true)); }, keys_.public_key,
       "was signed with key"},
      {"our signature, the program trusts another key", [&] { offer("0.2.0", signature_); },
       other.public_key, "was signed with key"},
      {"one flipped byte in the package",
       [&] {
         offer("0.2.0", signature_);
         served_package_ = flipped;
       },
       keys_.public_key, "does not match the package"},
      {"signature that is not base64",
       [&] {
         offer("0.2.0", signature_);
         // The offer is edited after the fact because `offer()` would encode "%%%" into valid
         // base64.
         Json changed = Json::parse(offer_);
         changed["signature"] = "%%%";
         offer_ = changed.dump();
       },
       keys_.public_key, "not base64"},
      // An old package, validly signed, offered under a newer number.
      {"an old release offered as newer",
       [&] {
         offer("0.2.0", sign_minisign(keys_, bytes(package_), "version:0.0.9 file:zorvek", true));
       },
       keys_.public_key, "the signed update 0.0.9 is not newer than the running 0.1.0"},
      {"the running release offered as v999.0.0",
       [&] {
         // The leading "v" is accepted in a version, so the check finds this offer newer. The tab
         // in the trusted comment separates fields just as a blank does.
         offer("v999.0.0",
               sign_minisign(keys_, bytes(package_), "version:0.1.0\tfile:zorvek", true));
       },
       keys_.public_key, "the signed update 0.1.0 is not newer"},
      {"a signature that names no version",
       [&] { offer("0.2.0", sign_minisign(keys_, bytes(package_), "file:zorvek", true)); },
       keys_.public_key, "the update's signature names no version"},
      {"signed as one newer version, offered as another",
       [&] { offer("0.9.0", sign_minisign(keys_, bytes(package_), "version:0.3.0", true)); },
       keys_.public_key, "the update is offered as 0.9.0 but signed as 0.3.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the flipped package of an earlier case, which would otherwise make the later ones
    // fail for the wrong reason.
    served_package_.clear();
    c.arrange();
    Updater u = updater(c.key);
    auto found = u.check();
    ASSERT_TRUE(found.has_value()) << found.error();
    // The check accepts these offers, since it looks at the claimed version; the refusal has to
    // come from the download step.
    ASSERT_FALSE(found->is_null());
    auto done = u.download_and_install();
    ASSERT_FALSE(done.has_value());
    EXPECT_NE(done.error().find(c.error_part), std::string::npos) << done.error();
    EXPECT_EQ(read(program_), "old program");
    EXPECT_EQ(folder(), std::vector<fs::path>{"zorvek"});
  }
}

// Were the first offer kept after the empty answer, the download would install an update the
// server has withdrawn.
TEST_F(UpdaterTest, ACheckThatFindsNothingForgetsTheEarlierOffer) {
  offer("0.2.0", signature_);
  Updater u = updater(keys_.public_key);
  ASSERT_TRUE(u.check().has_value());
  offer_.clear();
  auto none = u.check();
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(u.download_and_install().error(), "There is no update to install; check for one first");
  EXPECT_EQ(read(program_), "old program");
}

TEST_F(UpdaterTest, AnUnreachableServerFailsOnlyTheCheck) {
  int port = 0;
  {
    // Starting and stopping a server yields a port that was free a moment ago, so a connection to
    // it should be refused. The block's end closes it before the check runs.
    Server gone;
    gone.start();
    port = gone.port();
  }
  Updater u = updater(keys_.public_key,
                      fmt::format("http://127.0.0.1:{}/updates/linux/x86_64/0.1.0", port));
  auto result = u.check();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Could not reach the update server: ")) << result.error();
  EXPECT_EQ(read(program_), "old program");
  EXPECT_EQ(folder(), std::vector<fs::path>{"zorvek"});
}

TEST_F(UpdaterTest, ReportsAServerErrorAndABadOffer) {
  server_.http().Get("/broken",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server_.http().Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>", "text/html");
  });
  EXPECT_EQ(updater(keys_.public_key, server_.url("/broken")).check().error(),
            "The update server answered with status 500");
  EXPECT_EQ(updater(keys_.public_key, server_.url("/garbage")).check().error(),
            "the update offer is not a JSON object");
}

// A started program that is gone again by the time the test looks: its id names no process.
std::uint32_t id_of_an_ended_process() {
  platform::SpawnOptions options;
  options.argv = {"true"};
  auto child = platform::spawn(options);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return. The 0 given on failure is caught by the caller's ASSERT_NE.
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
  if (!child) return 0;
  (void)(*child)->wait();
  return (*child)->id();
}

TEST_F(UpdaterTest, AnUpdateClearsThePartialPackagesOfKilledDownloadsOnly) {
  const std::uint32_t dead = id_of_an_ended_process();
  ASSERT_NE(dead, 0u);
  // Ids are reused by the system, so this makes sure that no new process has taken the number
  // meanwhile.
  ASSERT_FALSE(platform::is_process_alive(dead));
  platform::SpawnOptions options;
  // Sleeps long enough to be running throughout the cleanup; it is killed and waited for below.
  options.argv = {"sleep", "60"};
  auto live = platform::spawn(options);
  ASSERT_TRUE(live.has_value()) << live.error();
  // Only this file has both the program's name and the id of an ended process. Each of the other
  // three differs in one of the two, and so must stay.
  const auto stale = dir_ / platform::internal::temporary_name("zorvek", dead, 7);
  const auto running = dir_ / platform::internal::temporary_name("zorvek", (*live)->id(), 8);
  const auto ours =
      dir_ / platform::internal::temporary_name("zorvek", platform::current_process_id(), 9);
  const auto other_file = dir_ / platform::internal::temporary_name("notes.txt", dead, 10);
  for (const auto& file : {stale, running, ours, other_file}) {
    std::ofstream(file, std::ios::binary) << "half a package";
  }

  // The attempt fails (nothing was offered), and clears all the same.
  Updater u = updater(keys_.public_key);
  EXPECT_FALSE(u.download_and_install().has_value());
  (void)(*live)->kill();
  (void)(*live)->wait();
  EXPECT_FALSE(fs::exists(stale)) << "its download was killed";
  EXPECT_TRUE(fs::exists(running)) << "a running updater's download goes on";
  EXPECT_TRUE(fs::exists(ours)) << "this program's own download";
  EXPECT_TRUE(fs::exists(other_file)) << "only the program file's temporaries";
  EXPECT_EQ(read(program_), "old program");

  // At start-up, before any update is asked for.
  std::ofstream(stale, std::ios::binary) << "half a package";
  remove_stale_packages(program_);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(ours));
}

}  // namespace
}  // namespace zorvek::updater
