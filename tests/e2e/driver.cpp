// zorvek-e2e: the program exactly as `zorvek` is built (the window, the page, the dispatcher,
// start-up), with a driver that walks the page through a list of steps the way a person does.
// Only the end-to-end tests build and start it; the program a user runs has no such driver.
//
//   zorvek-e2e STEPS.json RESULTS.jsonl
//
// STEPS.json is an array of steps, run in order once the page has loaded:
//   {"name": "...",            the step's name, and the base of its picture's name
//    "script": "...",          the body of an async page function (helpers in `page_helpers`)
//    "choose": "/a/path",      the next file chooser that opens is answered with this path
//    "clipboard": true,        the result is the text on the clipboard, read after the script
//    "size": [W, H],           the window is made W×H before the script runs (the script waits
//                              for the page to see it)
//    "hand": true,             the result is what the person's hand then does on the web view,
//                              a list of {"wheel": [X, Y, N]} (the wheel turned at X, Y by N
//                              notches, down when positive), {"click": [X, Y]} (the left button
//                              pressed and let go there), X and Y in the page's pixels, and
//                              {"key": "Page_Up"} (a key by its GDK name pressed and let go); it
//                              goes to the web view as the window system's own pointer and key
//                              events
//    "shot": true}             a picture of the window after the step: <RESULTS dir>/<NN-name>.png
// After the last step the window closes, as when the person closes it. Every step writes one
// JSON line to RESULTS.jsonl: {"name","ok","value"|"error","shot"}; the first failed step ends
// the walk.
//
// ZORVEK_E2E_RELEASE_HOST and ZORVEK_E2E_VERSION_HOST point the runtime download and the latest
// version check at a test's own server. ZORVEK_E2E_CLOCK_SPEED=K runs the program's clock K
// times faster than the real one (its waits K times shorter), so a schedule comes due within
// seconds; the page keeps the real clock. The fast clock agrees with the real one at the start,
// or at ZORVEK_E2E_CLOCK_ANCHOR_MS (a real time in milliseconds since 1970) when that is set, so
// a step can work out the program's time from the page's own: anchor + K * (now - anchor).
#include <fmt/format.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/dispatch.hpp"
#include "app/startup.hpp"
#include "channels/latest_runtime.hpp"
#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "runtime/release.hpp"
#include "shell/gtk_shell.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Prepended to every step: finding what a person sees, clicking it, typing into a field, waiting.
constexpr const char* kPageHelpers = R"js(
const E = window.__e2e ??= (() => {
  const shown = (el) => el.getClientRects().length > 0;
  const textOf = (el) => (el.innerText ?? el.textContent ?? '').replace(/\s+/g, ' ').trim();
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(fn, what, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await pause(50);
    }
  }
  const find = (text, selector = 'button', root = document) =>
    [...root.querySelectorAll(selector)].find((el) => shown(el) && textOf(el) === text);
  async function click(text, selector = 'button', root = document) {
    const el = await until(() => { const e = find(text, selector, root); return e && !e.disabled && e; },
                           `"${text}"`);
    el.scrollIntoView({ block: 'center' });
    el.click();
    return text;
  }
  // Typing as the page sees it: the field's own value setter, then an input event.
  async function type(selector, value) {
    const el = await until(() => document.querySelector(selector), selector);
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return value;
  }
  // Choosing in a list as the page sees it: the list's own value setter, then a change event.
  async function pick(selector, value) {
    const el = await until(() => document.querySelector(selector), selector);
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return value;
  }
  const text = () => textOf(document.body);
  const seen = (t) => until(() => text().includes(t), `"${t}"`);
  return { until, find, click, type, pick, text, seen, pause, textOf, shown };
})();
)js";

struct Step {
  std::string name;
  std::string script;
  std::string choose;
  bool clipboard = false;
  bool shot = false;
  bool hand = false;
  std::optional<std::pair<int, int>> size;
};

// The program's window and its web view, found among the top-level windows.
GtkWidget* find_view(GtkWidget* widget) {
  if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

std::pair<GtkWidget*, GtkWidget*> program_window() {
  std::pair<GtkWidget*, GtkWidget*> found{nullptr, nullptr};
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !found.second; w = w->next) {
    if (GtkWidget* view = find_view(GTK_WIDGET(w->data))) found = {GTK_WIDGET(w->data), view};
  }
  g_list_free(windows);
  return found;
}

// One movement of the person's hand, as the window system hands it to the web view.
struct HandMove {
  enum Kind { Wheel, Click, Key } kind;
  double x = 0;
  double y = 0;
  double notches = 0;
  std::string key;
};

// A key pressed and let go, as the keyboard gives it to the window that holds the web view: GTK
// hands it on to the view, which has the focus.
void send_key(GtkWidget* view, const std::string& name) {
  const guint keyval = gdk_keyval_from_name(name.c_str());
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  g_free(keys);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(view));
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    event->key.keyval = keyval;
    event->key.hardware_keycode = code;
    gdk_event_set_device(event, keyboard);
    gdk_event_set_source_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void send(GtkWidget* view, const HandMove& move) {
  if (move.kind == HandMove::Key) {
    send_key(view, move.key);
    return;
  }
  GdkWindow* window = gtk_widget_get_window(view);
  double x = move.x;
  double y = move.y;
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation at;
    gtk_widget_get_allocation(view, &at);
    x += at.x;
    y += at.y;
  }
  int root_x = 0;
  int root_y = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  const auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  const auto deliver = [&](GdkEvent* event) {
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  const auto at = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = FALSE;
    return event;
  };
  GdkEvent* motion = at(GDK_MOTION_NOTIFY);
  motion->motion.time = time;
  motion->motion.x = x;
  motion->motion.y = y;
  motion->motion.x_root = root_x;
  motion->motion.y_root = root_y;
  deliver(motion);
  if (move.kind == HandMove::Wheel) {
    GdkEvent* scroll = at(GDK_SCROLL);
    scroll->scroll.time = time;
    scroll->scroll.x = x;
    scroll->scroll.y = y;
    scroll->scroll.x_root = root_x;
    scroll->scroll.y_root = root_y;
    scroll->scroll.direction = GDK_SCROLL_SMOOTH;
    scroll->scroll.delta_y = move.notches;
    deliver(scroll);
    return;
  }
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* button = at(type);
    button->button.time = time;
    button->button.x = x;
    button->button.y = y;
    button->button.x_root = root_x;
    button->button.y_root = root_y;
    button->button.button = 1;
    button->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    deliver(button);
  }
}

// The moves a step's result asks for; nothing when it asks for none or for something else.
std::vector<HandMove> read_moves(const Json& value) {
  std::vector<HandMove> moves;
  if (!value.is_array()) return moves;
  for (const auto& m : value) {
    if (m.contains("wheel") && m["wheel"].size() == 3) {
      moves.push_back({HandMove::Wheel, m["wheel"][0].get<double>(), m["wheel"][1].get<double>(),
                       m["wheel"][2].get<double>(), ""});
    } else if (m.contains("click") && m["click"].size() == 2) {
      moves.push_back(
          {HandMove::Click, m["click"][0].get<double>(), m["click"][1].get<double>(), 0, ""});
    } else if (m.contains("key") && m["key"].is_string()) {
      moves.push_back({HandMove::Key, 0, 0, 0, m["key"].get<std::string>()});
    }
  }
  return moves;
}

// Sends the moves one after another, each a moment after the one before as a hand makes them,
// and then calls `done`.
struct Hand {
  GtkWidget* view;
  std::vector<HandMove> moves;
  std::function<void()> done;
  std::size_t next = 0;

  static gboolean step(gpointer data) {
    auto* self = static_cast<Hand*>(data);
    if (self->next < self->moves.size()) {
      send(self->view, self->moves[self->next++]);
      return G_SOURCE_CONTINUE;
    }
    auto done = std::move(self->done);
    delete self;
    done();
    return G_SOURCE_REMOVE;
  }
};

// Answers the next file chooser with a path, as the person would pick it.
struct Chooser {
  std::string path;
  int polls = 0;

  static gboolean poll(gpointer data) {
    auto* self = static_cast<Chooser*>(data);
    GtkWidget* chooser = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        chooser = GTK_WIDGET(w->data);
      }
    }
    g_list_free(windows);
    if (!chooser) {
      if (++self->polls < 600) return G_SOURCE_CONTINUE;
      delete self;
      return G_SOURCE_REMOVE;
    }
    auto* files = GTK_FILE_CHOOSER(chooser);
    if (gtk_file_chooser_get_action(files) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
      // With nothing selected a folder chooser answers with the folder it shows.
      gtk_file_chooser_unselect_all(files);
      gtk_file_chooser_set_current_folder(files, self->path.c_str());
    } else {
      gtk_file_chooser_set_filename(files, self->path.c_str());
    }
    // The chooser reads the folder in the background; answer once it has.
    g_timeout_add(
        400,
        [](gpointer dialog) -> gboolean {
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
          return G_SOURCE_REMOVE;
        },
        chooser);
    delete self;
    return G_SOURCE_REMOVE;
  }
};

class Walk {
 public:
  Walk(std::vector<Step> steps, fs::path results)
      : steps_(std::move(steps)), results_(std::move(results)), out_(results_, std::ios::trunc) {}

  void start(zorvek::shell::WindowProbe& probe) {
    probe_ = &probe;
    next();
  }

  // The walk did not finish in time.
  void give_up() {
    write({{"name", "walk"}, {"ok", false}, {"error", "the walk did not finish in time"}});
    if (probe_) probe_->close();
  }

 private:
  void next() {
    if (index_ == steps_.size()) {
      probe_->close();
      return;
    }
    const Step& step = steps_[index_];
    if (!step.choose.empty()) g_timeout_add(50, &Chooser::poll, new Chooser{step.choose});
    if (step.size) {
      if (GtkWidget* window = program_window().first) {
        gtk_window_resize(GTK_WINDOW(window), step.size->first, step.size->second);
      }
    }
    probe_->run_script(std::string(kPageHelpers) + step.script,
                       [this](std::expected<std::string, std::string> result) { ran(result); });
  }

  void ran(std::expected<std::string, std::string> result) {
    const Step& step = steps_[index_];
    Json line = {{"name", step.name}, {"ok", result.has_value()}};
    if (!result) {
      line["error"] = result.error();
    } else if (step.clipboard) {
      gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
      line["value"] = text ? text : "";
      g_free(text);
    } else {
      line["value"] = Json::parse(*result, nullptr, false);
    }
    if (step.hand && result) {
      auto moves = read_moves(line["value"]);
      GtkWidget* view = program_window().second;
      if (view && !moves.empty()) {
        g_timeout_add(60, &Hand::step,
                      new Hand{view, std::move(moves), [this, line = std::move(line)]() mutable {
                                 after_hand(std::move(line));
                               }});
        return;
      }
      line["ok"] = false;
      line["error"] = view ? "the step asked the hand for nothing" : "no web view to move over";
    }
    after_hand(std::move(line));
  }

  void after_hand(Json line) {
    const Step& step = steps_[index_];
    const bool ok = line["ok"].get<bool>();
    if (!step.shot && ok) return finish(std::move(line));
    // A failed step's picture shows what the person would have seen.
    std::string file = step.name;
    std::replace(file.begin(), file.end(), ' ', '-');
    const fs::path png = results_.parent_path() / fmt::format("{:02}-{}.png", index_ + 1, file);
    probe_->snapshot(png, [this, line = std::move(line), png](bool shot) mutable {
      if (shot) line["shot"] = png.string();
      finish(std::move(line));
    });
  }

  void finish(Json line) {
    const bool ok = line["ok"].get<bool>();
    write(line);
    ++index_;
    if (!ok) index_ = steps_.size();
    next();
  }

  void write(const Json& line) {
    out_ << line.dump() << '\n';
    out_.flush();
  }

  std::vector<Step> steps_;
  fs::path results_;
  std::ofstream out_;
  zorvek::shell::WindowProbe* probe_ = nullptr;
  std::size_t index_ = 0;
};

// Time that runs `speed` times faster than the real clock from the moment it is made.
class ScaledClock final : public zorvek::platform::Clock {
 public:
  explicit ScaledClock(int speed) : speed_(speed) {}
  ScaledClock(int speed, std::chrono::system_clock::time_point anchor)
      : speed_(speed),
        wall_start_(anchor),
        steady_start_(std::chrono::steady_clock::now() -
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::system_clock::now() - anchor)) {}
  std::chrono::system_clock::time_point now() override {
    return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
  }
  std::chrono::steady_clock::time_point steady_now() override { return steady_start_ + elapsed(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::this_thread::sleep_for(duration / speed_);
  }

 private:
  std::chrono::nanoseconds elapsed() const {
    return (std::chrono::steady_clock::now() - steady_start_) * speed_;
  }
  const int speed_;
  const std::chrono::system_clock::time_point wall_start_ = std::chrono::system_clock::now();
  const std::chrono::steady_clock::time_point steady_start_ = std::chrono::steady_clock::now();
};

std::vector<Step> read_steps(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const Json steps = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  std::vector<Step> out;
  for (const auto& s : steps) {
    Step step{s.value("name", "step"),
              s.value("script", "return null;"),
              s.value("choose", ""),
              s.value("clipboard", false),
              s.value("shot", false),
              s.value("hand", false),
              std::nullopt};
    if (s.contains("size") && s["size"].size() == 2) {
      step.size = std::pair{s["size"][0].get<int>(), s["size"][1].get<int>()};
    }
    out.push_back(std::move(step));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvek-e2e STEPS.json RESULTS.jsonl\n");
    return 2;
  }
  if (const char* host = std::getenv("ZORVEK_E2E_RELEASE_HOST")) {
    zorvek::runtime::set_release_host(host);
  }
  if (const char* host = std::getenv("ZORVEK_E2E_VERSION_HOST")) {
    zorvek::channels::set_latest_version_host(host);
  }
  if (const char* speed = std::getenv("ZORVEK_E2E_CLOCK_SPEED"); speed && std::atoi(speed) > 1) {
    if (const char* anchor = std::getenv("ZORVEK_E2E_CLOCK_ANCHOR_MS")) {
      zorvek::platform::set_clock(std::make_shared<ScaledClock>(
          std::atoi(speed),
          std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(anchor)))));
    } else {
      zorvek::platform::set_clock(std::make_shared<ScaledClock>(std::atoi(speed)));
    }
  }
  Walk walk(read_steps(argv[1]), argv[2]);
  zorvek::shell::GtkShell shell({.commands = zorvek::app::dispatch_command,
                                 .on_page_loaded = [&](zorvek::shell::WindowProbe& probe) {
                                   walk.start(probe);
                                   g_timeout_add_seconds(
                                       240,
                                       [](gpointer w) -> gboolean {
                                         static_cast<Walk*>(w)->give_up();
                                         return G_SOURCE_REMOVE;
                                       },
                                       &walk);
                                 }});
  const int code = zorvek::app::run_app(shell, zorvek::app::start_options());
  // As the program does: the ships' watchers and workers are still on their threads.
  zorvek::platform::end_process_now(code);
}
