// The stand-in runtime itself: what it prints and records for each command line, its lens
// endpoint, and its maintenance subcommands. Other tests rely on these stories.
#include <gtest/gtest.h>

#include "platform/http.hpp"
#include "tests/support/fake_child.hpp"

namespace zorvek::platform {
namespace {

using testing::Collector;
using testing::FakeStart;
using testing::TempDir;

// The spacing matters in these bodies, because the recorded request is later compared with the
// constant character by character.
constexpr std::string_view kCodeBody = R"({"source":{"dojo":"+code"},"sink":{"stdout":null}})";
constexpr std::string_view kCancelBody = R"({"source":{"cancel":null},"sink":{"stdout":null}})";
constexpr std::string_view kNameBody = R"({"source":{"dojo":"our"},"sink":{"stdout":null}})";

TEST(FakeRuntime, DefaultBootPrintsTheReportLinesAndServesLens) {
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.working_dir = dir.path();
  // The name after -c is relative, so the pier is created under the working directory as dir/zod,
  // where the lock is looked for below.
  start.args = {"-c", "zod", "-t"};
  start.script = "set code lidlut-tabwed\n";
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_for("pier (1234): live\n"));
  const std::string text = out.text();
  // In "\names" the escape is the newline alone, and the next line begins with "ames:".
  EXPECT_TRUE(text.starts_with("urbit 3.1\names: live on 31337\nconn: listening on ")) << text;
  const auto web = text.find("\nhttp: web interface live on http://localhost:8080\n");
  const auto loopback = text.find("\nhttp: loopback live on http://localhost:");
  EXPECT_NE(web, std::string::npos);
  // A missing loopback line would give npos, the largest value, and still pass this comparison.
  // The ASSERT_NE on its marker further down covers that case.
  EXPECT_LT(web, loopback) << "a real ship reports its web interface first";
  // The prompt may come after the snapshot in text was taken, so it is waited for on the
  // collector.
  EXPECT_TRUE(out.wait_for("pier (1234): live\n~zod:dojo> \n"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "zod" / ".urb" / "lock")) << "a comet's pier";

  const std::string marker = "loopback live on http://localhost:";
  const auto at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::string url = "http://localhost:" +
                          text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
  auto code = http_post_json(url, kCodeBody, std::chrono::seconds(5));
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(code->status, 200);
  // The body is a JSON string whose newline is still escaped: a quote, 13 characters, a backslash,
  // an n and a quote, 17 bytes in all.
  EXPECT_EQ(code->body, "\"lidlut-tabwed\\n\"");
  auto name = http_post_json(url, kNameBody, std::chrono::seconds(5));
  ASSERT_TRUE(name.has_value()) << name.error();
  EXPECT_EQ(name->body, "\"~zod\\n\"");
  auto cancel = http_post_json(url, kCancelBody, std::chrono::seconds(5));
  ASSERT_TRUE(cancel.has_value()) << cancel.error();
  EXPECT_EQ(cancel->status, 200);
  // The cancel request is recorded like the other two, which makes three.
  const auto bodies = fake_urbit::records_of(start.record, "lens");
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["body"], kCodeBody);
  (void)child->kill();
  (void)child->wait();
}

TEST(FakeRuntime, ALensThatFailsFirstAnswersWithAnHtmlError) {
  TempDir dir;
  FakeStart start;
  start.args = {"-t", (dir.path() / "zod").string()};
  start.script = "set lens-fail 1\nset lens-name ~sampel-palnet\nlens\nwait";
  start.err = StdioKind::Null;
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_for("\n"));
  const std::string text = out.text();
  // The port lies between the last colon and the first newline. This works because the script
  // makes the runtime print a single line; a later line with a colon would break it.
  const std::string url =
      "http://localhost:" + text.substr(text.rfind(':') + 1, text.find('\n') - text.rfind(':') - 1);
  auto first = http_post_json(url, kNameBody, std::chrono::seconds(5));
  // A 500 answer is still a completed exchange, so the call returns a value and the status has to
  // be checked separately.
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->status, 500);
  EXPECT_NE(first->body.find("Internal Server Error"), std::string::npos);
  auto second = http_post_json(url, kNameBody, std::chrono::seconds(5));
  ASSERT_TRUE(second.has_value()) << second.error();
  // The one failure allowed by lens-fail 1 is used up, so the same request now succeeds.
  EXPECT_EQ(second->body, "\"~sampel-palnet\\n\"");
  (void)child->kill();
  (void)child->wait();
}

TEST(FakeRuntime, KeyBootAndExistingPierFindTheirPier) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::filesystem::path pier;
  };
  const auto copy = fake_urbit::install(dir.path() / "nec", fake_urbit::pier_copy_name());
  // The pier follows -c in the first case, with more options after it, and ends the line in the
  // second. The name after -w and the number after --loom must not be taken for it.
  const Case cases[] = {
      {"key",
       {"-w", "sampel", "-G", "0w1.key", "-c", (dir.path() / "sampel").string(), "--loom", "32",
        "-t"},
       dir.path() / "sampel"},
      {"pier given last",
       {"--loom", "33", "-t", (dir.path() / "bus").string()},
       dir.path() / "bus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStart start;
    // A record file per case keeps the count of starts below at one.
    start.record = dir.path() / (std::string(c.what) + ".jsonl");
    start.args = c.args;
    start.script = "exit 0";
    auto child = testing::start_fake(start);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), 0);
    const auto starts = fake_urbit::records_of(start.record, "start");
    ASSERT_EQ(starts.size(), 1u);
    // Compared as paths and not as strings, so a different separator on Windows makes no
    // difference.
    EXPECT_EQ(std::filesystem::path(starts[0]["pier"].get<std::string>()), c.pier);
    EXPECT_FALSE(std::filesystem::exists(c.pier / ".urb" / "lock")) << "a clean exit unlocks";
  }
  // The pier's own copy, started with -t alone, serves the pier it lies in.
  FakeStart start;
  start.program = copy;
  start.record = dir.path() / "copy.jsonl";
  // No path follows -t here, so the pier can only come from where the executable lies.
  start.args = {"-t"};
  start.script = "crash 7";
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), 7);
  EXPECT_EQ(std::filesystem::path(
                fake_urbit::records_of(start.record, "start").at(0)["pier"].get<std::string>()),
            dir.path() / "nec");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "nec" / ".urb" / "lock")) << "a crash leaves it";
}

TEST(FakeRuntime, MaintenanceSubcommandsRunTheirSection) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  const auto copy = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  // Each copy reads the script that lies beside it.
  fake_urbit::write_script(pier,
                           "[chop]\nprint chopping\neprint chop failed\nexit 3\n[next]\nexit 0\n");
  struct Case {
    const char* op;
    int code;
    const char* out;
  };
  // The chop section ends at the [next] header, so its exit 3 stands, and its eprint text is
  // missing from the output because stderr is discarded. The script has no section for pack, which
  // falls back to a built-in line and exit 0.
  for (const Case& c : {Case{"chop", 3, "chopping\n"}, Case{"next", 0, ""},
                        Case{"pack", 0, "fake-urbit pack: done\n"}}) {
    SCOPED_TRACE(c.op);
    SpawnOptions options;
    options.argv = {copy.string(), c.op};
    options.stdout_kind = StdioKind::Piped;
    options.stderr_kind = StdioKind::Null;
    auto child = spawn(options);
    ASSERT_TRUE(child.has_value()) << child.error();
    Collector out((*child)->take_stdout());
    // The output is read to its end before the wait, so the text is complete and the child cannot
    // block on a full pipe.
    EXPECT_TRUE(out.wait_end());
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ((*child)->wait(), c.code);
  }
}

}  // namespace
}  // namespace zorvek::platform
