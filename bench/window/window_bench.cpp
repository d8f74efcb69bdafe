// What the window costs beside a bare WebKitGTK window showing the same page: memory at idle and
// the time from start to the painted page, measured in one run on one virtual display.
//
//   window_bench [--runs N] [--idle SECONDS] [--program PATH] [--page DIR]
//   window_bench --once program|bare     (one start to the settled page; prints its painted time)
//   window_bench --ships N [--idle SECONDS] [--reading K]
//   window_bench --flood keeping|busy|hidden [--ships N] [--idle SECONDS]
//
// With --ships, the program (its end-to-end build, zorvek-e2e, which is the program with a page
// driver) boots N comets on the stand-in runtime. Once every card runs, the bench waits the idle
// seconds and sums the memory of the program and its web processes, the ships' runtimes apart.
// Then every ship prints 1000 numbered lines a second for ten seconds with every terminal open,
// while the page measures its longest frame, its event-loop lag and the time the theme takes to
// change on a click; afterwards each terminal must end with its ship's last line, its lines in
// order. The list stands at its end meanwhile. With --reading K, the last K terminals (those in
// view) are scrolled up as a person reading back does, once they have lines to scroll, and stay
// so: the frames then are those of a page being read, beside the frames of one that follows (the
// run without it); the flood's result says how many were read and how many rows each held.
//
// With --flood, the N comets (10 by default) flood 2 M lines between them in 10 s, 20,000 lines a
// second each, while the page keeps up (every terminal open), is busy (its script thread held for
// 15 s from the flood's start) or is hidden (the window unmapped for 15 s from the flood's
// start). The bench samples the resident memory (VmRSS) of the program's own process every
// 100 ms and reports its idle figure before the flood, its peak, and its figure 35 s after the
// flood began, once the page has caught up.
//
// Each run starts the subject on a fresh Xvfb display with empty home folders, watches the
// screen until the page stands still (and for at least 8 s after the window showed), waits the
// idle seconds, and sums the proportional set size (Pss in /proc/<pid>/smaps_rollup) of the
// subject and every process under it (web, network and sandbox processes). The bare window is this
// program started with --bare: a GtkWindow holding a WebKitWebView with default settings and a
// default web context, loading the built page files from a loopback HTTP server, with the page's
// mock bridge run before the page. Runs of the two alternate, so a drift of the machine touches
// both alike.
//
// "Painted" is the first screen grab in which the window's pixels match the settled page: the
// same rule for both, read from outside, so neither subject is changed to be measured. Each run
// prints the CPU time its processes had used by the settled page, and the last run's settled
// screen of each subject is kept in build/linux/bench-shots/ to be looked at.
// clang-format off
// httplib before the X11 headers, whose macros (Success, None) would meet its names.
#include <httplib.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The program's window opens at 800×600; the bare window is given the same size.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kSampleStep = 4;
constexpr auto kPollEvery = std::chrono::milliseconds(10);
// The page counts as settled once the screen has not changed for this long, and no sooner than
// kShownAtLeast after the window first showed: on a busy machine the empty window can stand
// still for seconds before its web process paints the page into it.
constexpr auto kSettled = std::chrono::milliseconds(1500);
constexpr auto kShownAtLeast = std::chrono::seconds(8);
constexpr auto kGiveUp = std::chrono::seconds(60);
constexpr double kPaintedShare = 0.98;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "window_bench: %s\n", what.c_str());
  std::exit(1);
}

// --- the bare window -------------------------------------------------------------------------

// The built page holds no stand-in for the program's bridge; the bare window runs the page's mock
// bridge (built beside the page, never part of it) before the page, as the program runs its own.
int run_bare(const char* url) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  std::ifstream mock_file(ZORVEK_MOCK_SCRIPT, std::ios::binary);
  if (!mock_file) fail(std::string(ZORVEK_MOCK_SCRIPT) + " is missing: build the page first");
  const std::string mock{std::istreambuf_iterator<char>(mock_file), {}};
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(mock.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(scripts, script);
  webkit_user_script_unref(script);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(scripts);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}

// --- processes -------------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (!std::getenv("WINDOW_BENCH_VERBOSE")) dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) ::close(fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

void end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct ProcessInfo {
  pid_t pid;
  pid_t parent;
  std::string name;
  double cpu_ms;  // user and system CPU time so far
};

std::vector<ProcessInfo> all_processes() {
  std::vector<ProcessInfo> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces and parentheses, so read from the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // After the name: state (3), ppid (4) ... utime (14), stime (15), in clock ticks.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    std::string skipped;
    for (int field = 5; field < 14; ++field) rest >> skipped;
    long utime = 0, stime = 0;
    rest >> utime >> stime;
    const double cpu_ms =
        1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    out.push_back({std::stoi(name), parent, line.substr(open + 1, close - open - 1), cpu_ms});
  }
  return out;
}

std::vector<ProcessInfo> tree_of(pid_t root) {
  const auto everything = all_processes();
  std::vector<ProcessInfo> tree;
  std::vector<pid_t> frontier{root};
  for (const auto& p : everything) {
    if (p.pid == root) tree.push_back(p);
  }
  while (!frontier.empty()) {
    const pid_t parent = frontier.back();
    frontier.pop_back();
    for (const auto& p : everything) {
      if (p.parent == parent) {
        tree.push_back(p);
        frontier.push_back(p.pid);
      }
    }
  }
  return tree;
}

// Pss in KiB, or nothing when the process is gone or unreadable.
std::optional<long> pss_kib(pid_t pid) {
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string key;
  long value = 0;
  std::string unit;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// --- the screen ------------------------------------------------------------------------------

struct Xvfb {
  pid_t pid = 0;
  std::string display;
  Display* x = nullptr;

  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) fail("pipe failed");
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                 fmt::format("{}x{}x24", kScreenWidth, kScreenHeight), "-nolisten", "tcp"},
                {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) fail("Xvfb did not start (is it installed?)");
    display = ":" + number;
    x = XOpenDisplay(display.c_str());
    if (!x) fail("cannot open the display " + display);
  }
  ~Xvfb() {
    if (x) XCloseDisplay(x);
    end_group(pid);
  }

  // The window's corner of the screen as a PNG picture.
  void save(const fs::path& file) {
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (!image) fail("cannot read the screen");
    std::vector<guchar> rgb;
    rgb.reserve(static_cast<std::size_t>(kWindowWidth) * kWindowHeight * 3);
    for (int y = 0; y < kWindowHeight; ++y) {
      for (int x0 = 0; x0 < kWindowWidth; ++x0) {
        const unsigned long p = XGetPixel(image, x0, y);
        rgb.insert(rgb.end(), {static_cast<guchar>(p >> 16), static_cast<guchar>(p >> 8),
                               static_cast<guchar>(p)});
      }
    }
    XDestroyImage(image);
    GdkPixbuf* picture =
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, kWindowWidth,
                                 kWindowHeight, kWindowWidth * 3, nullptr, nullptr);
    fs::create_directories(file.parent_path());
    gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
  }

  // Every kSampleStep-th pixel of the screen.
  std::vector<std::uint32_t> grab() {
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (!image) fail("cannot read the screen");
    std::vector<std::uint32_t> samples;
    samples.reserve((kScreenWidth / kSampleStep) * (kScreenHeight / kSampleStep));
    for (int y = 0; y < kScreenHeight; y += kSampleStep) {
      for (int x0 = 0; x0 < kScreenWidth; x0 += kSampleStep) {
        samples.push_back(static_cast<std::uint32_t>(XGetPixel(image, x0, y)));
      }
    }
    XDestroyImage(image);
    return samples;
  }
};

// A subject's environment: the display, and a home with its own data, settings, cache and
// runtime folders, so nothing of the machine's user reaches the run.
std::map<std::string, std::string> subject_environment(const Xvfb& screen, const fs::path& home) {
  return {
      {"DISPLAY", screen.display},
      {"GDK_BACKEND", "x11"},
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_RUNTIME_DIR", (home / "run").string()},
  };
}

// --- one run ---------------------------------------------------------------------------------

struct Subject {
  std::string label;
  std::vector<std::string> argv;
};

struct RunResult {
  double painted_ms = 0;
  double settled_ms = 0;
  long total_kib = 0;
  std::map<std::string, long> by_name;
  // CPU time (user and system) each kind of process had used when the page settled.
  std::map<std::string, double> cpu_ms_by_name;
};

RunResult run_once(const Subject& subject, std::chrono::seconds idle, bool measure_memory) {
  Xvfb screen;
  const fs::path home = fs::temp_directory_path() / fmt::format("window-bench-{}", getpid());
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  const auto env = subject_environment(screen, home);
  const auto blank = screen.grab();

  struct Frame {
    Clock::duration at;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Frame> frames;
  const auto start = Clock::now();
  const pid_t pid = spawn(subject.argv, env);
  auto last_change = start;
  std::optional<Clock::time_point> shown;
  std::vector<std::uint32_t> previous = blank;
  while (true) {
    std::this_thread::sleep_for(kPollEvery);
    auto pixels = screen.grab();
    const auto now = Clock::now();
    if (pixels != previous) {
      last_change = now;
      if (!shown) shown = now;
      frames.push_back({now - start, pixels});
      previous = std::move(pixels);
    } else if (shown && now - last_change >= kSettled && now - *shown >= kShownAtLeast) {
      break;
    }
    if (now - start > kGiveUp) {
      end_group(pid);
      fail(subject.label + " showed no settled page within a minute");
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) fail(subject.label + " ended before its page");
  }
  // What was taken for the settled page, for a person to look at: the last run's of each subject.
  screen.save(fs::path(ZORVEK_BENCH_SHOTS_DIR) / fmt::format("window_bench_{}.png", subject.label));
  RunResult result;
  for (const auto& p : tree_of(pid)) result.cpu_ms_by_name[p.name] += p.cpu_ms;
  result.settled_ms = std::chrono::duration<double, std::milli>(last_change - start).count();

  // The first frame whose window pixels (those that differ from the empty screen once settled)
  // already show the settled page.
  const auto& settled = frames.back().pixels;
  std::size_t window_pixels = 0;
  for (std::size_t i = 0; i < settled.size(); ++i) window_pixels += settled[i] != blank[i];
  for (const auto& frame : frames) {
    std::size_t same = 0;
    for (std::size_t i = 0; i < settled.size(); ++i) {
      same += settled[i] != blank[i] && frame.pixels[i] == settled[i];
    }
    if (window_pixels && static_cast<double>(same) >= kPaintedShare * window_pixels) {
      result.painted_ms = std::chrono::duration<double, std::milli>(frame.at).count();
      break;
    }
  }

  if (measure_memory) {
    std::this_thread::sleep_for(idle);
    for (const auto& p : tree_of(pid)) {
      const long kib = pss_kib(p.pid).value_or(0);
      result.total_kib += kib;
      result.by_name[p.name] += kib;
    }
  }
  end_group(pid);
  // The web processes end with their parent; give them a moment so the next run starts clean.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::remove_all(home);
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string mib(double kib) {
  return fmt::format("{:.1f} MiB", kib / 1024.0);
}

struct PageServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  explicit PageServer(const fs::path& page) {
    if (!fs::exists(page / "index.html")) fail(page.string() + "/index.html is missing");
    server.set_mount_point("/", page.string());
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) fail("cannot serve the page files");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~PageServer() {
    server.stop();
    thread.join();
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}/", port); }
};

// --- the program with running ships ----------------------------------------------------------

constexpr int kFloodSeconds = 10;
constexpr int kLinesPerSecond = 1000;
constexpr int kFloodAfterMs = 18000;

// The stand-in runtime's boot as a real ship reports it, then a quiet spell for the idle
// measurement, then the numbered lines.
std::string flooding_ship_script() {
  std::string script =
      "set lifetime 120\nversion\nprint ames: live on 31337\nconn\nweb 8080\nlens\npier-live\n"
      "print ~${NAME}:dojo> \n";
  script += fmt::format("sleep {}\n", kFloodAfterMs);
  int n = 0;
  for (int second = 0; second < kFloodSeconds; ++second) {
    for (int i = 0; i < kLinesPerSecond; ++i) script += fmt::format("print ${{NAME}} {:05}\n", ++n);
    script += "sleep 1000\n";
  }
  return script + "wait\n";
}

// Boots the ships through the command the wizard uses and waits until every card runs.
std::string boot_every_ship(int ships, const fs::path& runtime, const fs::path& piers) {
  return fmt::format(
      "for (let i = 0; i < {0}; i++) await window.__ZORVEK_IPC__.invoke('boot_comet', "
      "{{binaryPath: {1}, pierDir: {2}, cometName: 'ship-' + String(i).padStart(2, '0')}});"
      " await E.until(() => document.querySelectorAll('.ship-card').length === {0} &&"
      "   [...document.querySelectorAll('.ship-card .ship-status')]"
      "     .every((s) => E.textOf(s).includes('Running')), 'every ship running', 60000);",
      ships, nlohmann::json(runtime.string()).dump(), nlohmann::json(piers.string()).dump());
}

// The page steps: boot the ships through the command the wizard uses, then stay idle, then open
// every terminal and measure while the lines pour in, then read every terminal. With `reading`,
// the last terminals, that many, are scrolled up as a person reading back does (a turn of the
// wheel up, then the scroll) once they have lines to scroll, and the last step reads only the
// others.
std::string ships_steps(int ships, int idle, int reading, const fs::path& runtime,
                        const fs::path& piers) {
  const std::string boot = boot_every_ship(ships, runtime, piers) + " return Date.now();";
  const std::string flood = fmt::format(R"js(
    for (const b of [...document.querySelectorAll('.ship-card button')]) {{
      if (E.textOf(b).startsWith('Terminal')) b.click();
    }}
    // Every page is measured in the same view, the list at its end with the last terminals in
    // it: a page that moved the list to a terminal by itself and one that leaves it where it was
    // would otherwise draw different cards.
    await new Promise((r) => requestAnimationFrame(r));
    const list = document.querySelector('main');
    list.scrollTop = list.scrollHeight;
    const until = Date.now() + {0};
    let last = performance.now(), frame = 0;
    const frames = [];
    const toRead = [...document.querySelectorAll('.ship-card')].slice(-{1} || Infinity);
    const readBack = () => {{
      for (const card of toRead) {{
        const b = card.querySelector('.log-view');
        if (card.dataset.benchRead || !b || b.scrollHeight < b.clientHeight + 400) continue;
        b.dispatchEvent(new WheelEvent('wheel', {{ deltaY: -300, bubbles: true, cancelable: true }}));
        b.scrollTop = b.scrollHeight - b.clientHeight - 300;
        card.dataset.benchRead = '1';
      }}
    }};
    const tick = (t) => {{ readBack(); frames.push(t - last); last = t; if (Date.now() < until) requestAnimationFrame(tick); }};
    requestAnimationFrame(tick);
    const lags = [];
    let expected = performance.now() + 50;
    const lag = setInterval(() => {{ const now = performance.now(); lags.push(now - expected); expected = now + 50; }}, 50);
    const clicks = [];
    const root = document.querySelector('.app-container');
    const toggle = document.querySelector('.theme-toggle');
    while (Date.now() < until) {{
      const before = root.dataset.theme;
      const t0 = performance.now();
      toggle.click();
      await E.until(() => root.dataset.theme !== before, 'the theme', 10000);
      await new Promise((r) => requestAnimationFrame(r));
      clicks.push(performance.now() - t0);
      await E.pause(500);
    }}
    clearInterval(lag);
    const sorted = (a) => [...a].sort((x, y) => x - y);
    const at = (a, q) => {{ const s = sorted(a); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; }};
    return {{ frames: frames.length, frameMax: Math.max(...frames), frameP99: at(frames, 0.99),
             lagMax: Math.max(...lags), clicks: clicks.length, clickMedian: at(clicks, 0.5),
             clickMax: Math.max(...clicks), read: toRead.filter((c) => c.dataset.benchRead).length,
             readRows: toRead.map((c) => c.querySelectorAll('.log-view > div').length) }};
  )js",
                                        kFloodSeconds * 1000 + 8000, reading);
  const std::string read = fmt::format(R"js(
    const t0 = performance.now();
    const last = 'ship-XX {0:05}';
    const views = () => [...document.querySelectorAll('.ship-card')].filter((c) => !c.dataset.benchRead).map((c) => {{
      // Every stand-in ship calls itself ~zod; the pier folder tells them apart.
      const name = c.dataset.pier.split('/').pop();
      const lines = [...c.querySelectorAll('.log-view > div')].map((d) => d.textContent).filter((l) => l !== '');
      return {{ name, lines }};
    }});
    try {{
      await E.until(() => views().every((v) => v.lines.at(-1) === last.replace('ship-XX', v.name)),
                    'every terminal to show its last line', 60000);
    }} catch (e) {{
      return {{ failed: String(e), seen: views().map((v) => [v.name, v.lines.at(-1), v.lines.length]) }};
    }}
    const waited = performance.now() - t0;
    return {{ waited, terminals: views().map((v) => {{
      const numbers = v.lines.filter((l) => l.startsWith(v.name + ' ')).map((l) => Number(l.slice(v.name.length + 1)));
      const inOrder = numbers.every((n, i) => i === 0 || n === numbers[i - 1] + 1);
      return {{ name: v.name, shown: numbers.length, first: numbers[0], last: numbers.at(-1), inOrder }};
    }}) }};
  )js",
                                       kFloodSeconds * kLinesPerSecond);
  nlohmann::json steps = nlohmann::json::array();
  steps.push_back({{"name", "boot"}, {"script", boot}});
  steps.push_back(
      {{"name", "idle"}, {"script", fmt::format("await E.pause({});", idle * 1000 + 4000)}});
  steps.push_back({{"name", "flood"}, {"script", flood}});
  steps.push_back({{"name", "terminals"}, {"script", read}, {"shot", true}});
  return steps.dump(2);
}

// --- a flood toward a page that keeps up, is busy or is hidden ------------------------------

constexpr int kFloodLinesPerSecond = 20000;
constexpr int kFloodLineBytes = 40;

std::string flood_ship_script(const fs::path& go) {
  std::string script =
      "set lifetime 240\nversion\nprint ames: live on 31337\nconn\nweb 8080\nlens\npier-live\n"
      "print ~${NAME}:dojo> \n";
  script += "await-file " + go.string() + "\n";
  for (int second = 0; second < kFloodSeconds; ++second) {
    script += fmt::format("flood {} {}\nsleep 1000\n", kFloodLinesPerSecond, kFloodLineBytes);
  }
  return script + "print flood done\nwait\n";
}

std::string flood_steps(int ships, int idle, const std::string& state, const fs::path& runtime,
                        const fs::path& piers) {
  const std::string boot = boot_every_ship(ships, runtime, piers) +
                           " for (const b of [...document.querySelectorAll('.ship-card button')]) {"
                           "   if (E.textOf(b).startsWith('Terminal')) b.click(); }"
                           " return Date.now();";
  std::string flood = "await E.pause(45000); return 'done';";
  if (state == "busy") {
    flood =
        "const end = Date.now() + 15000; while (Date.now() < end) {} await E.pause(30000);"
        " return 'done';";
  }
  nlohmann::json steps = nlohmann::json::array();
  steps.push_back({{"name", "boot"}, {"script", boot}});
  steps.push_back({{"name", "idle"}, {"script", fmt::format("await E.pause({});", idle * 1000)}});
  steps.push_back({{"name", "flood"}, {"script", flood}});
  return steps.dump(2);
}

std::optional<long> rss_kib(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

// The program's top-level windows, found by the process id that GTK puts on them.
std::vector<Window> windows_of(Display* x, pid_t pid) {
  std::vector<Window> found;
  const Atom net_wm_pid = XInternAtom(x, "_NET_WM_PID", True);
  if (net_wm_pid == None) return found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      found.push_back(children[i]);
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

long median_of(std::vector<long> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<nlohmann::json> read_results(const fs::path& file);

// The result line of the driver's step `name`, once the driver has written it.
std::optional<nlohmann::json> step_result(const fs::path& results, const std::string& name) {
  for (const auto& line : read_results(results)) {
    if (line.value("name", "") == name) return line;
  }
  return std::nullopt;
}

// The scratch home of a run with stand-in ships: its folders and the stand-in runtime copied in.
// Both programs must have been built.
fs::path ships_home(std::string_view kind, const fs::path& e2e, const fs::path& fake) {
  if (!fs::exists(e2e)) fail(e2e.string() + " is missing: build zorvek-e2e first");
  if (!fs::exists(fake)) fail(fake.string() + " is missing: build fake-urbit first");
  const fs::path home =
      fs::temp_directory_path() / fmt::format("window-bench-{}-{}", kind, getpid());
  fs::remove_all(home);
  for (const char* folder : {"run", "runtime", "piers", "shots"})
    fs::create_directories(home / folder);
  fs::permissions(home / "run", fs::perms::owner_all);
  fs::copy_file(fake, home / "runtime" / "urbit");
  return home;
}

int run_flood(int ships, int idle, const std::string& state, const fs::path& e2e,
              const fs::path& fake) {
  if (state != "keeping" && state != "busy" && state != "hidden") {
    fail("--flood takes keeping, busy or hidden");
  }
  const fs::path home = ships_home("flood", e2e, fake);
  Xvfb screen;
  const fs::path runtime = home / "runtime" / "urbit";
  const fs::path go = home / "go";
  std::ofstream(home / "ship.script") << flood_ship_script(go);
  std::ofstream(home / "steps.json") << flood_steps(ships, idle, state, runtime, home / "piers");
  const fs::path results = home / "shots" / "steps.jsonl";
  auto env = subject_environment(screen, home);
  env["FAKE_URBIT_SCRIPT"] = (home / "ship.script").string();
  const pid_t pid = spawn({e2e.string(), (home / "steps.json").string(), results.string()}, env);
  const auto start = Clock::now();
  auto step_done = [&](const std::string& name) { return step_result(results, name); };
  std::vector<std::pair<Clock::time_point, long>> samples;
  auto sample = [&] {
    if (auto kib = rss_kib(pid)) samples.emplace_back(Clock::now(), *kib);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  std::optional<nlohmann::json> step;
  while (!(step = step_done("idle"))) {
    if (Clock::now() - start > std::chrono::minutes(3)) fail("the ships did not all run");
    if (waitpid(pid, nullptr, WNOHANG) == pid) fail("the program ended before its ships ran");
    if (auto booted = step_done("boot"); booted && !booted->value("ok", false)) {
      fail("booting the ships failed: " + booted->dump());
    }
    sample();
  }
  const auto idle_from = Clock::now() - std::chrono::seconds(3);
  std::vector<long> idle_values;
  for (const auto& [at, kib] : samples) {
    if (at >= idle_from) idle_values.push_back(kib);
  }
  const long idle_kib = median_of(idle_values);

  std::ofstream(go) << "go\n";
  const auto flood_start = Clock::now();
  std::vector<Window> hidden;
  if (state == "hidden") {
    hidden = windows_of(screen.x, pid);
    for (Window w : hidden) XUnmapWindow(screen.x, w);
    XFlush(screen.x);
  }
  long peak_kib = idle_kib;
  std::vector<long> after_values;
  while (Clock::now() - flood_start < std::chrono::seconds(40)) {
    if (!hidden.empty() && Clock::now() - flood_start > std::chrono::seconds(15)) {
      for (Window w : hidden) XMapWindow(screen.x, w);
      XFlush(screen.x);
      hidden.clear();
    }
    sample();
    const long now_kib = samples.empty() ? 0 : samples.back().second;
    peak_kib = std::max(peak_kib, now_kib);
    if (Clock::now() - flood_start > std::chrono::seconds(35)) after_values.push_back(now_kib);
  }
  std::printf(
      "%d ships, %d lines in %d s, page %s: program's own process RSS idle %s, peak %s (+%s), "
      "35 s after the flood began %s\n",
      ships, ships * kFloodLinesPerSecond * kFloodSeconds, kFloodSeconds, state.c_str(),
      mib(idle_kib).c_str(), mib(peak_kib).c_str(), mib(peak_kib - idle_kib).c_str(),
      mib(median_of(after_values)).c_str());
  end_group(pid);
  waitpid(pid, nullptr, 0);
  fs::remove_all(home);
  return 0;
}

std::vector<nlohmann::json> read_results(const fs::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return lines;
}

int run_ships(int ships, int idle, int reading, const fs::path& e2e, const fs::path& fake) {
  const fs::path home = ships_home("ships", e2e, fake);
  Xvfb screen;
  const fs::path runtime = home / "runtime" / "urbit";
  std::ofstream(home / "ship.script") << flooding_ship_script();
  std::ofstream(home / "steps.json") << ships_steps(ships, idle, reading, runtime, home / "piers");
  const fs::path results = home / "shots" / "steps.jsonl";
  auto env = subject_environment(screen, home);
  env["FAKE_URBIT_SCRIPT"] = (home / "ship.script").string();
  const pid_t pid = spawn({e2e.string(), (home / "steps.json").string(), results.string()}, env);
  const auto start = Clock::now();
  auto step_done = [&](const std::string& name) { return step_result(results, name); };
  std::optional<nlohmann::json> booted;
  while (!(booted = step_done("boot"))) {
    if (Clock::now() - start > std::chrono::minutes(2)) fail("the ships did not all run");
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) fail("the program ended before its ships ran");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!booted->value("ok", false)) fail("booting the ships failed: " + booted->dump());
  std::this_thread::sleep_for(std::chrono::seconds(idle));
  long program_kib = 0, ships_kib = 0;
  std::map<std::string, long> by_name;
  for (const auto& p : tree_of(pid)) {
    const long kib = pss_kib(p.pid).value_or(0);
    by_name[p.name] += kib;
    (p.name == "urbit" || p.name == ".run" ? ships_kib : program_kib) += kib;
  }
  std::string parts;
  for (const auto& [name, kib] : by_name) {
    parts += fmt::format("{}{} {}", parts.empty() ? "" : ", ", name, mib(kib));
  }
  std::printf(
      "%d running ships, %d idle seconds: program with its web processes PSS %s; the "
      "ships' runtimes %s (%s)\n",
      ships, idle, mib(program_kib).c_str(), mib(ships_kib).c_str(), parts.c_str());
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    if (Clock::now() - start > std::chrono::minutes(4)) {
      end_group(pid);
      fail("the walk did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  end_group(pid);
  for (const auto& line : read_results(results)) {
    if (line.value("name", "") == "boot" || line.value("name", "") == "idle") continue;
    std::printf("%s: %s\n", line.value("name", "?").c_str(),
                line.contains("value") ? line["value"].dump().c_str() : line.dump().c_str());
  }
  if (auto shot = step_done("terminals"); shot && shot->contains("shot")) {
    const fs::path kept =
        fs::path(ZORVEK_BENCH_SHOTS_DIR) / fmt::format("window_bench_ships_{}.png", ships);
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot->at("shot").get<std::string>(), kept, fs::copy_options::overwrite_existing);
    std::printf("screenshot: %s\n", kept.c_str());
  }
  fs::remove_all(home);
  return 0;
}

fs::path self_path() {
  return fs::read_symlink("/proc/self/exe");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int idle = 10;
  fs::path program = self_path().parent_path() / "zorvek";
  fs::path page = ZORVEK_PAGE_DIR;
  std::string once;
  int ships = 0;
  int reading = 0;
  std::string flood;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--bare" && has_value) return run_bare(argv[i + 1]);
    if (arg == "--runs" && has_value) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--idle" && has_value) {
      idle = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--program" && has_value) {
      program = argv[++i];
    } else if (arg == "--page" && has_value) {
      page = argv[++i];
    } else if (arg == "--ships" && has_value) {
      ships = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--reading" && has_value) {
      reading = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--flood" && has_value) {
      flood = argv[++i];
    } else if (arg == "--once" && has_value) {
      once = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: window_bench [--runs N] [--idle SECONDS] [--program PATH] [--page "
                   "DIR] [--once program|bare] [--ships N [--reading K]] [--flood "
                   "keeping|busy|hidden]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  if (!flood.empty()) {
    const fs::path bin = self_path().parent_path();
    return run_flood(ships > 0 ? ships : 10, idle, flood, bin / "zorvek-e2e", bin / "fake-urbit");
  }
  if (ships > 0) {
    const fs::path bin = self_path().parent_path();
    return run_ships(ships, idle, reading, bin / "zorvek-e2e", bin / "fake-urbit");
  }
  if (!fs::exists(program)) fail(program.string() + " is missing: build the program first");

  PageServer server(page);
  const Subject window{"program", {program.string()}};
  const Subject bare{"bare", {self_path().string(), "--bare", server.url()}};

  if (!once.empty()) {
    if (once != "program" && once != "bare") fail("--once takes program or bare");
    const auto r = run_once(once == "program" ? window : bare, std::chrono::seconds(0), false);
    std::printf("%s painted %.0f ms\n", once.c_str(), r.painted_ms);
    return 0;
  }

  std::printf("%d runs of each, alternating, %d idle seconds; screen %dx%d, window %dx%d\n", runs,
              idle, kScreenWidth, kScreenHeight, kWindowWidth, kWindowHeight);
  std::vector<double> pss_ratio, paint_ratio, window_pss, bare_pss, window_paint, bare_paint;
  for (int i = 0; i < runs; ++i) {
    const auto a = run_once(window, std::chrono::seconds(idle), true);
    const auto b = run_once(bare, std::chrono::seconds(idle), true);
    std::printf("run %d\n", i + 1);
    for (const auto& [r, label] : {std::pair{&a, "program"}, std::pair{&b, "bare"}}) {
      std::string parts;
      for (const auto& [name, kib] : r->by_name) {
        parts += fmt::format("{}{} {}", parts.empty() ? "" : ", ", name, mib(kib));
      }
      std::string cpu;
      for (const auto& [name, ms] : r->cpu_ms_by_name) {
        cpu += fmt::format("{}{} {:.0f} ms", cpu.empty() ? "" : ", ", name, ms);
      }
      std::printf("  %-8s PSS %s (%s); painted %.0f ms, settled %.0f ms; CPU by then: %s\n", label,
                  mib(r->total_kib).c_str(), parts.c_str(), r->painted_ms, r->settled_ms,
                  cpu.c_str());
    }
    window_pss.push_back(a.total_kib);
    bare_pss.push_back(b.total_kib);
    window_paint.push_back(a.painted_ms);
    bare_paint.push_back(b.painted_ms);
    pss_ratio.push_back(static_cast<double>(a.total_kib) / static_cast<double>(b.total_kib));
    paint_ratio.push_back(a.painted_ms / b.painted_ms);
  }
  const auto spread = [](const std::vector<double>& v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return fmt::format("{:.2f}–{:.2f}", *low, *high);
  };
  std::printf("median PSS: program %s, bare %s, ratio %.2f (pairwise median; %s)\n",
              mib(median(window_pss)).c_str(), mib(median(bare_pss)).c_str(), median(pss_ratio),
              spread(pss_ratio).c_str());
  std::printf("median painted: program %.0f ms, bare %.0f ms, ratio %.2f (pairwise median; %s)\n",
              median(window_paint), median(bare_paint), median(paint_ratio),
              spread(paint_ratio).c_str());
  return 0;
}
