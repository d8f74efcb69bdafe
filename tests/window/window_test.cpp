// The window as the user gets it: the page from the embedded files, the bridge, the gate, event
// order, and a picture of what it shows.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "app/dispatch.hpp"
#include "platform/environment.hpp"
#include "shell/gtk_shell.hpp"
#include "state/ship_state.hpp"

namespace zorvek::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The user cancels the first file chooser that opens; its title and kind are noted.
struct DialogWatch {
  std::string title;
  bool folder = false;
  int polls = 0;

  static gboolean poll(gpointer data) {
    auto* watch = static_cast<DialogWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* chooser = nullptr;
    for (GList* w = windows; w; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data)) chooser = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    if (!chooser) return ++watch->polls < 200 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    watch->title = gtk_window_get_title(GTK_WINDOW(chooser));
    watch->folder = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) ==
                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
};

struct Observed {
  std::string title;
  std::pair<int, int> size;
  std::string uri;
  std::vector<std::pair<std::string, std::expected<std::string, std::string>>> scripts;
  bool snapshot = false;
  bool finished = false;
};

// Runs the scripts one after another, then the snapshot, then closes the window.
class Walk {
 public:
  Walk(WindowProbe& probe, Observed& seen, std::vector<std::pair<std::string, std::string>> steps,
       std::function<void(std::size_t)> before_step, std::function<void(std::size_t)> after_step,
       fs::path png)
      : probe_(probe),
        seen_(seen),
        steps_(std::move(steps)),
        before_(std::move(before_step)),
        after_(std::move(after_step)),
        png_(std::move(png)) {}

  void next() {
    if (index_ == steps_.size()) {
      probe_.snapshot(png_, [this](bool ok) {
        seen_.snapshot = ok;
        seen_.finished = true;
        probe_.close();
      });
      return;
    }
    const auto& [name, body] = steps_[index_];
    if (before_) before_(index_);
    probe_.run_script(body, [this, name](std::expected<std::string, std::string> result) {
      seen_.scripts.emplace_back(name, result);
      if (after_) after_(index_);
      ++index_;
      next();
    });
  }

 private:
  WindowProbe& probe_;
  Observed& seen_;
  std::vector<std::pair<std::string, std::string>> steps_;
  std::function<void(std::size_t)> before_;
  std::function<void(std::size_t)> after_;
  fs::path png_;
  std::size_t index_ = 0;
};

// Ends the main loop after 90 s: a stuck page must fail the test, not hang it.
void quit_if_stuck() {
  g_timeout_add_seconds(
      90,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// A fresh folder of the test's own for the page's storage and the program's data.
fs::path window_home() {
  const fs::path home =
      fs::temp_directory_path() / fmt::format("zorvek-window-{:08x}", std::random_device{}());
  fs::remove_all(home);
  fs::create_directories(home / "data");
  fs::create_directories(home / "cache");
  zorvek::platform::set_environment_variable("XDG_DATA_HOME", (home / "data").string());
  zorvek::platform::set_environment_variable("XDG_CACHE_HOME", (home / "cache").string());
  return home;
}

TEST(Window, ServesThePageAnswersThroughTheBridgeAndKeepsEventOrder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  const fs::path home = window_home();
  // The file chooser remembers its settings; they must not reach the user's.
  zorvek::platform::set_environment_variable("GSETTINGS_BACKEND", "memory");
  // The web process outlives the test's folder by a moment; its shader cache must not need it.
  zorvek::platform::set_environment_variable("MESA_SHADER_CACHE_DISABLE", "true");
  const fs::path png = fs::path(ZORVEK_BIN_DIR) / "window_test.png";
  fs::remove(png);

  constexpr int kEvents = 300;
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"platform", "return await window.__ZORVEK_IPC__.invoke('get_platform_info', {});"},
      {"unknown",
       "try { await window.__ZORVEK_IPC__.invoke('no_such_command', {}); return 'resolved'; }"
       " catch (e) { return e; }"},
      {"exit",
       "try { await window.__ZORVEK_IPC__.invoke('plugin:process|exit', {}); return 'resolved'; }"
       " catch (e) { return e; }"},
      {"file url",
       "try { await window.__ZORVEK_IPC__.invoke('plugin:opener|open_url', "
       "{url: 'file:///x#http://y'}); return 'resolved'; } catch (e) { return e; }"},
      {"icon",
       "const r = await fetch('/1F680.svg'); return [r.status, r.headers.get('content-type')];"},
      {"storage",
       "localStorage.setItem('zorvek-theme', 'dark'); return "
       "localStorage.getItem('zorvek-theme');"},
      {"dialog",
       "return await window.__ZORVEK_IPC__.invoke('plugin:dialog|open', "
       "{title: 'Select your pier folder', directory: true});"},
      {"listen",
       "window.__seen = []; await window.__ZORVEK_IPC__.listen('ship-log', p => "
       "window.__seen.push(p.n)); return true;"},
      {"events",
       fmt::format("while (window.__seen.length < {}) await new Promise(r => setTimeout(r, 10));"
                   " return window.__seen;",
                   kEvents)},
      {"frame",
       "const f = document.createElement('iframe'); f.src = 'https://example.invalid/';"
       " document.body.append(f); await new Promise(r => setTimeout(r, 300));"
       " try { return f.contentWindow.location.href; } catch (e) { return 'foreign page loaded'; "
       "}"},
      // A message posted by another frame never reaches the bridge: the frame's call would write
      // a log file of its own.
      {"frame post",
       "const f = document.createElement('iframe'); document.body.append(f);"
       " await new Promise(r => setTimeout(r, 100));"
       " const channel = f.contentWindow.webkit && f.contentWindow.webkit.messageHandlers.zorvek;"
       " if (channel) channel.postMessage(JSON.stringify({id: 424242, cmd: "
       "'append_ship_log_line', args: {pierPath: '/frame/zod', line: 'from a frame'}}));"
       " await window.__ZORVEK_IPC__.invoke('append_ship_log_line', "
       "{pierPath: '/top/zod', line: 'from the page'}); return Boolean(channel);"},
      // A page script that learns its frame's key posts a burst nested ten million deep: it is
      // refused as it is read, and the window answers the next call as ever.
      {"deep burst",
       "const channel = window.webkit.messageHandlers.zorvek; const post = "
       "channel.postMessage.bind(channel); let key = null;"
       " channel.postMessage = (text) => { if (key === null) key = text.slice(0, 32); return "
       "post(text); };"
       " await window.__ZORVEK_IPC__.invoke('get_platform_info', {});"
       " post(key + '['.repeat(10000000));"
       " const info = await window.__ZORVEK_IPC__.invoke('get_platform_info', {});"
       " return [key.length, typeof info.os];"},
      {"leave",
       "location.href = 'https://example.invalid/'; await new Promise(r => setTimeout(r, 300));"
       " return location.href;"},
  };

  Observed seen;
  DialogWatch dialog;
  std::unique_ptr<Walk> walk;
  std::optional<state::AppHandle> handle;
  GtkShell shell({.commands = app::dispatch_command, .on_page_loaded = [&](WindowProbe& probe) {
                    seen.title = probe.title();
                    seen.size = probe.size();
                    seen.uri = probe.uri();
                    walk = std::make_unique<Walk>(
                        probe, seen, steps,
                        [&](std::size_t step) {
                          if (steps[step].first == "dialog") {
                            g_timeout_add(50, &DialogWatch::poll, &dialog);
                          }
                        },
                        [&](std::size_t step) {
                          if (steps[step].first != "listen") return;
                          // Emitted from a thread of its own, as a ship's output watcher does.
                          std::thread([app = *handle] {
                            for (int n = 0; n < kEvents; ++n) {
                              app.emit("ship-log", {{"line", "x"}, {"pier_path", "/p"}, {"n", n}});
                            }
                          }).detach();
                        },
                        png);
                    walk->next();
                  }});
  shell.build_context();
  quit_if_stuck();
  const int code = shell.run(std::make_shared<state::ShipState>(home / "data" / "zorvek"),
                             [&](const state::AppHandle& app) { handle = app; });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(seen.finished) << "the page did not finish its steps";

  EXPECT_EQ(seen.title, "Zorvek");
  EXPECT_EQ(seen.size, std::make_pair(800, 600));
  EXPECT_EQ(seen.uri, "zorvek://localhost/index.html");
  std::error_code ec;
  std::map<std::string, std::expected<std::string, std::string>> results(seen.scripts.begin(),
                                                                         seen.scripts.end());
  const auto value = [&](const std::string& name) {
    const auto& r = results.at(name);
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error());
    return r ? Json::parse(*r) : Json();
  };
  const Json platform = value("platform");
  EXPECT_TRUE(platform.is_object() && platform.contains("os")) << platform;
  EXPECT_EQ(platform.value("arch", ""), "x86_64");
  EXPECT_EQ(value("unknown"), "Command no_such_command not found");
  EXPECT_EQ(value("exit"),
            "plugin:process|exit not allowed: the permission list does not grant it");
  EXPECT_EQ(value("file url"),
            "plugin:opener|open_url not allowed for the address file:///x#http://y");
  EXPECT_EQ(value("icon"), Json::parse(R"([200, "image/svg+xml"])"));
  EXPECT_EQ(value("storage"), "dark");
  EXPECT_EQ(value("dialog"), nullptr);
  EXPECT_EQ(dialog.title, "Select your pier folder");
  EXPECT_TRUE(dialog.folder);
  Json order = Json::array();
  for (int n = 0; n < kEvents; ++n) order.push_back(n);
  EXPECT_EQ(value("events"), order);
  // A frame of another origin never loads, so nothing but the program's page can post messages.
  EXPECT_EQ(value("frame"), "about:blank");
  EXPECT_EQ(value("frame post"), true) << "the frame could post";
  std::vector<std::string> log_files;
  for (const auto& entry : fs::directory_iterator(home / "data" / "zorvek" / "ship-logs", ec)) {
    // The page writes the lines of the events above to a file of their own pier too.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("zod-")) log_files.push_back(name);
  }
  ASSERT_EQ(log_files.size(), 1u) << ::testing::PrintToString(log_files);
  EXPECT_EQ(fs::file_size(home / "data" / "zorvek" / "ship-logs" / log_files[0]),
            std::string("[0000000000] from the page\n").size())
      << "only the page's own line";
  EXPECT_EQ(value("deep burst"), Json::parse(R"([32, "string"])"));
  EXPECT_EQ(value("leave"), "zorvek://localhost/index.html");
  EXPECT_TRUE(seen.snapshot);
  EXPECT_TRUE(fs::exists(home / "data" / "com.ostrivane.zorvek"));
  fs::remove_all(home, ec);
}

// The window opens and its page starts while the ship state is still loading: page calls that
// come meanwhile wait, and are served, in their order, only once the state has arrived and the
// setup hook has run.
TEST(Window, PageCallsWaitForTheStateAndTheSetupHook) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  const fs::path home = window_home();
  zorvek::platform::set_environment_variable("MESA_SHADER_CACHE_DISABLE", "true");

  std::promise<std::shared_ptr<state::ShipState>> loading;
  bool state_given = false;
  bool setup_called = false;
  std::vector<std::string> served;  // each served command, with whether setup had run before it
  std::optional<std::expected<std::string, std::string>> first, second;
  const auto give_state = [&] {
    auto ship_state = std::make_shared<state::ShipState>(home / "data" / "zorvek");
    state::ShipInfo ship;
    ship.name = "~sampel-palnet";
    ship.pier_path = "/piers/sampel-palnet";
    ship.status = "stopped";
    ship_state->ship_records.lock()->push_back(ship);
    state_given = true;
    loading.set_value(ship_state);
  };
  std::function<void()> give_later = give_state;
  GtkShell shell(
      {.commands =
           [&](const state::AppHandle& app, app::CallRecord call, app::Responder respond) {
             served.push_back(call.name + (setup_called ? " after setup" : " before setup"));
             return app::dispatch_command(app, std::move(call), std::move(respond));
           },
       .on_page_loaded =
           [&](WindowProbe& probe) {
             const auto finished = [&probe, &first, &second] {
               if (first && second) probe.close();
             };
             probe.run_script("return await window.__ZORVEK_IPC__.invoke('get_running_ships', {});",
                              [&first, finished](std::expected<std::string, std::string> r) {
                                first = std::move(r);
                                finished();
                              });
             probe.run_script("return await window.__ZORVEK_IPC__.invoke('get_platform_info', {});",
                              [&second, finished](std::expected<std::string, std::string> r) {
                                second = std::move(r);
                                finished();
                              });
             // The calls above are already on their way when the state arrives.
             g_timeout_add(
                 300,
                 [](gpointer data) -> gboolean {
                   (*static_cast<std::function<void()>*>(data))();
                   return G_SOURCE_REMOVE;
                 },
                 &give_later);
           }});
  shell.build_context();
  quit_if_stuck();
  const int code = shell.run_loading(loading.get_future().share(), [&](const state::AppHandle&) {
    EXPECT_TRUE(state_given);
    setup_called = true;
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(state_given) << "the page never loaded";
  EXPECT_TRUE(setup_called);
  ASSERT_TRUE(first && second) << "the page calls were never answered";
  ASSERT_TRUE(first->has_value()) << first->error();
  const Json ships = Json::parse(**first);
  ASSERT_TRUE(ships.is_array() && ships.size() == 1) << ships;
  EXPECT_EQ(ships[0].value("pierPath", ""), "/piers/sampel-palnet");
  ASSERT_TRUE(second->has_value()) << second->error();
  // Every call, the page's own and the test's, was served after the setup hook, the test's two
  // one after the other in the order they were made.
  for (const auto& line : served) EXPECT_TRUE(line.ends_with(" after setup")) << line;
  const std::vector<std::string> ours = {"get_running_ships after setup",
                                         "get_platform_info after setup"};
  EXPECT_NE(std::search(served.begin(), served.end(), ours.begin(), ours.end()), served.end())
      << fmt::format("{}", fmt::join(served, ", "));
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace zorvek::shell
