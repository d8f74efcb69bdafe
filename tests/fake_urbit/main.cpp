// clang-format off
// fake-urbit: the stand-in for the Urbit runtime that every lifecycle, channel and maintenance
// test starts instead of the real one. It takes the runtime's command lines, writes the pier's
// lock file, prints the runtime's report lines, serves a conn endpoint and a lens endpoint, runs
// the maintenance subcommands, and records what it was given. It works under any name, so a test
// can copy it to `urbit`, `vere` or a pier's own `.run` (with `.exe` on Windows).
//
// Command lines understood (each argument separate):
//   -c NAME -t                           a new comet; the pier is NAME in the working folder
//   -w NAME -G KEY -c PIER [--loom N] -t a first boot from a key file; the pier is PIER
//   -w NAME -k FILE -c PIER [--loom N] -t the same with the key read from FILE, recorded as
//                                        {"event":"key","bytes":N,"hash":H} (the stable hash,
//                                        16 hex digits) so the key itself is never written
//   [--loom N] -t [PIER]                 an existing pier: PIER, or else the folder the
//                                        executable lies in (a pier's `.run` copy)
//   pack | meld | roll | chop | next [PIER]
//                                        a maintenance subcommand on PIER or the executable's
//                                        folder; runs the script's section of that name
//   --fake-section SECTION [PIER]        internal: a child started by `spawn-child`
//
// The script: the file `fake-urbit.script` beside the executable (so each pier's `.run` copy
// can have its own), else the file named by the environment variable FAKE_URBIT_SCRIPT, else
// the defaults below. One step per line; blank lines and lines starting with `#` are skipped.
//   [SECTION]        the steps below belong to SECTION: run (a boot or start), pack, meld,
//                    roll, chop, next, child. Steps before any header belong to run.
//   print TEXT       TEXT and a line feed on standard output
//   eprint TEXT      the same on standard error
//   write TEXT       TEXT without a line feed (a last line that never ends)
//   ewrite TEXT      the same on standard error
//   long N           a line of N letters x
//   flood N BYTES    N lines of BYTES bytes each (the line feed counted) as fast as the pipe
//                    takes them; records {"event":"flood","lines":N,"seconds":S}
//   printenv NAME    "NAME=<value>" of the environment variable NAME, or "NAME unset"
//   sleep MS         waits MS milliseconds
//   version [V]      "urbit V" (V defaults to 3.1)
//   conn             starts the conn endpoint, prints "conn: listening on <path>"
//   lens             starts the lens endpoint, prints
//                    "http: loopback live on http://localhost:<port>"
//   web [PORT]       "http: web interface live on http://localhost:PORT" (PORT defaults to 8080)
//   pier-live        "pier (1234): live"
//   mdns NAME        "mdns: NAME registered on all interfaces"
//   lock / unlock    writes / removes the lock file (it is written at start unless
//                    `set lock off`)
//   spawn-child [S]  starts a copy of itself running section S (default child, which waits);
//                    the child's id is recorded as {"event":"child","child":ID}
//   flood-raw BYTES  BYTES letters x on standard output and never a line feed
//   mdns-long N      an mdns line whose name is N letters a
//   churn N          starts N threads that take and give back memory without pause until the
//                    program ends
//   fork-exit        hands the pier to a copy of itself and exits at once, leaving the lock file
//                    and the conn socket behind: the copy keeps the output pipes, takes the lock
//                    file and the conn socket's path over, and holds every connection without
//                    ever answering, until it is killed (or its `lifetime`)
//   fork N           starts N copies of itself with the same executable and arguments, as a
//                    runtime's own workers are, and exits at once, leaving the lock file behind;
//                    the copies have no standard streams, record {"event":"fork-child"} instead
//                    of a start and wait until they are killed (or their `lifetime`); the ids
//                    are recorded as {"event":"forked","children":[ID,...]}
//   worker [MS]      starts a copy of itself with the same executable and arguments, as a real
//                    runtime starts its worker process, and goes on; the copy has no standard
//                    streams, records {"event":"worker-start"}, waits until its launcher has
//                    ended, then MS milliseconds more (default 0), and exits (also at
//                    `lifetime`); its id is recorded as {"event":"worker","child":ID}
//   wait             waits for ever (until a shutdown request ends the program, or `lifetime`)
//   await-file PATH  waits until PATH exists (a test opens the gate when it has seen what it
//                    needed to see while the run was under way), or `lifetime`
//   exit CODE        a clean exit: removes the lock file, ends with CODE
//   crash CODE       ends with CODE and leaves the lock file behind
// TEXT takes the escapes \\ \n \r \t \xHH (so \xFF is an invalid UTF-8 byte) and the variables
// ${PIER} ${NAME} ${PID} ${CONN} ${LENS_PORT}.
// Settings, `set KEY VALUE`, apply to the whole run wherever they stand:
//   shutdown exit|ignore|hang|close|drop
//                                    how the drum-exit request is met: answer and exit (default),
//                                    answer and keep running, never answer, close without answer
//                                    and exit, close without answer and keep running
//   replies answer|never|close|garbage|empty|short|huge|padded|deep
//                                    how every other conn request is met: answered, never, closed
//                                    unanswered, a body cut short, a zero-length body, a header
//                                    cut short, a header announcing 4 GiB, answered with zero
//                                    bytes after the jam, or answered behind a million cells
//                                    [0 0 ... answer] (a 500 kB reply of 32 MB of nouns); khan
//                                    threads are answered [0 %avow 0 %noun result]
//   reply-first-byte N               the first byte of every reply frame (default 0)
//   conn-fail N                      the first N requests but drum-exit are closed unanswered
//   version-reply bare               the version thread is answered with a bare atom
//   code TEXT / recode TEXT          the access code, and the code after a reset
//   version-non / version-rev / next-rev / zuse / lull   the version reply
//   lens-port N, lens-code TEXT, lens-name TEXT, lens-status N, lens-fail N (the first N
//   non-cancel requests get a 500 HTML page), lens-hang-ms N (each answer waits N ms),
//   lens-sequence ITEM|ITEM|...      the first non-cancel requests, one item each, before the
//                                    usual answers: "STATUS BODY" (BODY with the TEXT escapes) or
//                                    "hang MS" (waits MS, then answers as usual)
//   lens-huge N                      every "+code" and "our" answer is a JSON string of N
//                                    printable letters
//   lock off                         never write the lock file
//   record PATH                      where records go (else FAKE_URBIT_RECORD, else nothing)
//   lifetime SECONDS                 the program ends itself after this long (default 120), so
//                                    a test that dies never leaves runtimes behind for long
//   end-file PATH                    the program ends itself (as at its lifetime) once PATH
//                                    exists: a test makes it when it is over, so no runtime it
//                                    could not end otherwise outlives it
// Without a script, run is a real ship's boot: version, "ames: live on 31337", conn, web, lens,
// pier-live, the dojo prompt "~NAME:dojo> ", wait; a subcommand prints
// "fake-urbit <op>: done" and exits 0; child waits.
//
// Records (JSON lines): {"event":"start","argv":[...],"cwd":...,"exe":...,"pier":...},
// {"event":"stdin","line":...}, {"event":"conn","kind":...,"thread":...},
// {"event":"lens","body":...}, {"event":"child","child":ID}, {"event":"exit","code":N}; each
// with "pid".
// clang-format on
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/path_text.hpp"
#include "base/stable_hash.hpp"
#include "platform/clock.hpp"
#include "platform/conn_transport.hpp"
#include "platform/console.hpp"
#include "platform/current_process.hpp"
#include "platform/process.hpp"
#include "platform/process_alive.hpp"
#include "platform/thread.hpp"
#include "tests/fake_urbit/conn_service.hpp"
#include "tests/fake_urbit/fake.hpp"
#include "tests/fake_urbit/lens_service.hpp"
#include "tests/fake_urbit/record.hpp"
#include "tests/fake_urbit/serve_clients.hpp"

namespace fs = std::filesystem;
using namespace zorvek;
using namespace zorvek::fake_urbit;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool is_subcommand(const std::string& arg) {
  return arg == "pack" || arg == "meld" || arg == "roll" || arg == "chop" || arg == "next";
}

struct Invocation {
  std::string section = "run";
  fs::path pier;
  std::string name;
  std::string key_file;
};

Invocation understand(const std::vector<std::string>& args, const fs::path& exe_dir) {
  Invocation run;
  run.pier = exe_dir;
  if (args.size() >= 2 && args[1] == "--fake-section") {
    run.section = args.size() >= 3 ? args[2] : "child";
    if (args.size() >= 4) run.pier = args[3];
  } else if (args.size() >= 2 && is_subcommand(args[1])) {
    run.section = args[1];
    if (args.size() >= 3) run.pier = args[2];
  } else {
    bool key_boot = false;
    std::string created;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "-w" && i + 1 < args.size()) {
        key_boot = true;
        run.name = args[++i];
      } else if (args[i] == "-k" && i + 1 < args.size()) {
        key_boot = true;
        run.key_file = args[++i];
      } else if ((args[i] == "-G" || args[i] == "--loom") && i + 1 < args.size()) {
        ++i;
      } else if (args[i] == "-c" && i + 1 < args.size()) {
        created = args[++i];
      } else if (!args[i].starts_with("-") && i + 1 == args.size()) {
        run.pier = args[i];
      }
    }
    if (!created.empty()) {
      run.pier = key_boot ? fs::path(created) : fs::current_path() / created;
      if (!key_boot) run.name = created;
    }
  }
  if (run.name.empty()) run.name = run.pier.filename().string();
  return run;
}

void out(std::string_view bytes) {
  platform::write_stdout(bytes);
}
void err(std::string_view bytes) {
  platform::write_stderr(bytes);
}

void spawn_child(Fake& fake, const std::string& section) {
  auto exe = platform::current_executable_path();
  if (!exe) return;
  platform::SpawnOptions options;
  options.argv = {exe->string(), "--fake-section", section, fake.pier.string()};
  options.stdin_kind = platform::StdioKind::Null;
  options.stdout_kind = platform::StdioKind::Null;
  options.stderr_kind = platform::StdioKind::Null;
  auto child = platform::spawn(options);
  if (child) record({{"event", "child"}, {"child", (*child)->id()}});
}

// Writes in pieces of about 64 KiB, so the time measured is the pipe's and not ours.
void flood(const std::string& text) {
  long long count = 0;
  long long bytes = 80;
  std::sscanf(text.c_str(), "%lld %lld", &count, &bytes);
  if (bytes < 1) bytes = 1;
  const std::string line = std::string(static_cast<std::size_t>(bytes - 1), 'x') + "\n";
  const long long per_piece = std::max(1LL, 65536 / bytes);
  std::string piece;
  for (long long i = 0; i < per_piece; ++i) piece += line;
  const auto started = std::chrono::steady_clock::now();
  for (long long left = count; left > 0; left -= per_piece) {
    const long long n = std::min(left, per_piece);
    out(std::string_view(piece).substr(0, static_cast<std::size_t>(n * bytes)));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  record({{"event", "flood"}, {"lines", count}, {"seconds", took.count()}});
}

// --- bounds: output without line feeds, huge names, a runtime that forks and exits ----------

void flood_raw(const std::string& text) {
  long long left = std::atoll(text.c_str());
  const std::string piece(65536, 'x');
  for (; left > 0; left -= static_cast<long long>(piece.size())) {
    out(std::string_view(piece).substr(0,
                                       static_cast<std::size_t>(std::min<long long>(left, 65536))));
  }
}

// Threads that take and give back memory without pause until the program ends, as a busy
// runtime's do: the program's end then falls on threads in the middle of the heap's locks.
void churn(const std::string& text) {
  for (int i = std::atoi(text.c_str()); i > 0; --i) {
    (void)platform::start_detached("churn", [i] {
      std::vector<std::string> held;
      for (;;) {
        held.emplace_back(static_cast<std::size_t>(64 + 37 * i), 'x');
        if (held.size() > 64) held.clear();
      }
    });
  }
}

void mdns_long(const std::string& text) {
  out("mdns: " + std::string(static_cast<std::size_t>(std::atoll(text.c_str())), 'a') +
      " registered on all interfaces\n");
}

std::vector<std::string>& program_arguments() {
  static std::vector<std::string> args;
  return args;
}

// The copy of `fork-exit`: the same command line as its parent, told so by the environment.
constexpr const char* kForkedConn = "FAKE_URBIT_FORKED_CONN";
constexpr const char* kForkedFrom = "FAKE_URBIT_FORKED_FROM";

[[noreturn]] void fork_and_exit(Fake& fake) {
  auto exe = platform::current_executable_path();
  platform::SpawnOptions options;
  options.argv = program_arguments();
  if (exe && !options.argv.empty()) options.argv[0] = exe->string();
  options.stdin_kind = platform::StdioKind::Null;
  options.extra_env = {{kForkedConn, fake.vars.count("CONN") ? fake.vars["CONN"] : ""},
                       {kForkedFrom, std::to_string(platform::current_process_id())}};
  auto child = platform::spawn(options);
  if (child) record({{"event", "forked"}, {"child", (*child)->id()}});
  // Gone as a crash goes: the lock file and the socket stay for the copy to take over.
  platform::end_process_now(0);
}

// A copy started by `fork`, told so by the environment.
constexpr const char* kForkChild = "FAKE_URBIT_FORK_CHILD";

[[noreturn]] void fork_children_and_exit(const std::string& text) {
  auto exe = platform::current_executable_path();
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (int i = 0, n = std::atoi(text.c_str()); i < n; ++i) {
    platform::SpawnOptions options;
    options.argv = program_arguments();
    if (exe && !options.argv.empty()) options.argv[0] = exe->string();
    options.stdin_kind = platform::StdioKind::Null;
    options.stdout_kind = platform::StdioKind::Null;
    options.stderr_kind = platform::StdioKind::Null;
    options.extra_env = {{kForkChild, "1"}};
    if (auto child = platform::spawn(options)) children.push_back((*child)->id());
  }
  record({{"event", "forked"}, {"children", children}});
  // Gone as a crash goes: the copies go on and the lock file stays.
  platform::end_process_now(0);
}

// A copy started by `worker`, told so by the environment: its launcher's id and how long it
// outlives it.
constexpr const char* kWorkerOf = "FAKE_URBIT_WORKER_OF";
constexpr const char* kWorkerLinger = "FAKE_URBIT_WORKER_LINGER_MS";

void start_worker(const std::string& text) {
  auto exe = platform::current_executable_path();
  platform::SpawnOptions options;
  options.argv = program_arguments();
  if (exe && !options.argv.empty()) options.argv[0] = exe->string();
  options.stdin_kind = platform::StdioKind::Null;
  options.stdout_kind = platform::StdioKind::Null;
  options.stderr_kind = platform::StdioKind::Null;
  options.extra_env = {{kWorkerOf, std::to_string(platform::current_process_id())},
                       {kWorkerLinger, text.empty() ? std::string("0") : text}};
  if (auto child = platform::spawn(options)) {
    record({{"event", "worker"}, {"child", (*child)->id()}});
  }
}

[[noreturn]] void run_worker() {
  record({{"event", "worker-start"}});
  const auto launcher = static_cast<std::uint32_t>(std::atoll(env(kWorkerOf).c_str()));
  while (platform::is_process_alive(launcher)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env(kWorkerLinger).c_str())));
  platform::end_process_now(0);
}

void hold_client(Fake&, std::unique_ptr<platform::ConnStream> stream) {
  (void)stream;
  Fake::block_forever();
}

[[noreturn]] void run_forked(Fake& fake) {
  const auto parent = static_cast<std::uint32_t>(std::atoll(env(kForkedFrom).c_str()));
  for (int i = 0; i < 1000 && platform::is_process_alive(parent); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fake.write_lock();
  if (const std::string conn = env(kForkedConn); !conn.empty()) {
    if (auto listener = platform::listen_conn(conn))
      serve_clients(fake, std::move(*listener), hold_client);
  }
  record({{"event", "took-over"}});
  Fake::block_forever();
}

void run_steps(Fake& fake, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const std::string text = expand(step.text, fake.vars);
    const std::string& verb = step.verb;
    if (verb == "print") {
      out(text + "\n");
    } else if (verb == "eprint") {
      err(text + "\n");
    } else if (verb == "write") {
      out(text);
    } else if (verb == "ewrite") {
      err(text);
    } else if (verb == "long") {
      out(std::string(static_cast<std::size_t>(std::atoi(text.c_str())), 'x') + "\n");
    } else if (verb == "flood") {
      flood(text);
    } else if (verb == "printenv") {
      const char* value = std::getenv(text.c_str());
      out(value ? text + "=" + value + "\n" : text + " unset\n");
    } else if (verb == "sleep") {
      platform::sleep_for(std::chrono::milliseconds(std::atoi(text.c_str())));
    } else if (verb == "version") {
      out("urbit " + (text.empty() ? std::string("3.1") : text) + "\n");
    } else if (verb == "conn") {
      auto path = start_conn(fake);
      if (!path) {
        err("fake-urbit: conn: " + path.error() + "\n");
        continue;
      }
      fake.vars["CONN"] = *path;
      out("conn: listening on " + *path + "\n");
    } else if (verb == "lens") {
      auto port = start_lens(fake);
      if (!port) {
        err("fake-urbit: lens: " + port.error() + "\n");
        continue;
      }
      fake.vars["LENS_PORT"] = std::to_string(*port);
      out("http: loopback live on http://localhost:" + std::to_string(*port) + "\n");
    } else if (verb == "web") {
      out("http: web interface live on http://localhost:" +
          (text.empty() ? std::string("8080") : text) + "\n");
    } else if (verb == "pier-live") {
      out("pier (1234): live\n");
    } else if (verb == "mdns") {
      out("mdns: " + text + " registered on all interfaces\n");
    } else if (verb == "lock") {
      fake.write_lock();
    } else if (verb == "unlock") {
      fake.remove_lock();
    } else if (verb == "spawn-child") {
      spawn_child(fake, text.empty() ? "child" : text);
    } else if (verb == "flood-raw") {
      flood_raw(text);
    } else if (verb == "churn") {
      churn(text);
    } else if (verb == "mdns-long") {
      mdns_long(text);
    } else if (verb == "await-file") {
      while (!fs::exists(base::path_from_utf8(text))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else if (verb == "fork-exit") {
      fork_and_exit(fake);
    } else if (verb == "fork") {
      fork_children_and_exit(text);
    } else if (verb == "worker") {
      start_worker(text);
    } else if (verb == "wait") {
      Fake::block_forever();
    } else if (verb == "exit") {
      fake.exit_now(std::atoi(text.c_str()), true);
    } else if (verb == "crash") {
      fake.exit_now(std::atoi(text.c_str()), false);
    } else {
      err("fake-urbit: unknown step " + verb + "\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_binary_output();
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  const auto exe = platform::current_executable_path();
  const fs::path exe_dir = exe ? exe->parent_path() : fs::current_path();

  static Fake fake;  // outlives the detached server threads
  std::string script_text;
  if (fs::exists(exe_dir / "fake-urbit.script")) {
    script_text = read_file(exe_dir / "fake-urbit.script");
  } else if (!env("FAKE_URBIT_SCRIPT").empty()) {
    script_text = read_file(env("FAKE_URBIT_SCRIPT"));
  }
  fake.script = parse_script(script_text);
  const std::string record_path = fake.script.setting("record", env("FAKE_URBIT_RECORD"));
  set_record_path(record_path);

  const Invocation run = understand(args, exe_dir);
  fake.pier = run.pier;
  fake.lock_path = run.pier / ".urb" / "lock";
  fake.code = fake.script.setting("code", "lidlut-tabwed-pillex-ridrup");
  fake.vars = {{"PIER", run.pier.string()},
               {"NAME", run.name},
               {"PID", std::to_string(platform::current_process_id())}};

  const bool fork_child = !env(kForkChild).empty() || !env(kWorkerOf).empty();
  nlohmann::ordered_json argv_json = nlohmann::ordered_json::array();
  for (const auto& arg : args) argv_json.push_back(arg);
  if (!fork_child)
    record({{"event", "start"},
            {"argv", argv_json},
            {"cwd", fs::current_path().string()},
            {"exe", exe ? exe->string() : ""},
            {"pier", run.pier.string()},
            {"section", run.section}});

  if (!run.key_file.empty()) {
    const std::string key = read_file(base::path_from_utf8(run.key_file));
    record({{"event", "key"},
            {"bytes", key.size()},
            {"hash", fmt::format("{:016x}", base::stable_hash(key))}});
  }

  const int lifetime = fake.script.int_setting("lifetime", 120);
  const std::string end_file = fake.script.setting("end-file", "");
  (void)platform::start_detached("lifetime", [lifetime, end_file] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (std::chrono::steady_clock::now() < until) {
      if (!end_file.empty() && fs::exists(base::path_from_utf8(end_file))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fake.exit_now(124, false);
  });

  program_arguments() = args;
  if (!env(kForkedFrom).empty()) run_forked(fake);
  if (!env(kWorkerOf).empty()) run_worker();
  if (fork_child) {
    record({{"event", "fork-child"}});
    Fake::block_forever();
  }

  const bool boots = run.section == "run" || run.section == "child";
  if (boots) {
    std::error_code ec;
    fs::create_directories(run.pier / ".urb", ec);
    if (run.section == "run" && fake.script.setting("lock", "on") != "off") fake.write_lock();
    (void)platform::start_detached("stdin", [] {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        record({{"event", "stdin"}, {"line", line}});
      }
    });
  }

  auto section = fake.script.sections.find(run.section);
  run_steps(fake,
            section != fake.script.sections.end() ? section->second : default_section(run.section));
  // A script that runs out of steps ends the way a runtime that stops by itself does.
  fake.exit_now(0, true);
}
