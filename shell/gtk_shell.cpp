#include "shell/gtk_shell.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "platform/console.hpp"
#include "platform/current_process.hpp"
#include "platform/free_memory.hpp"
#include "platform/opener.hpp"
#include "platform/thread.hpp"
#include "shell/bridge.hpp"
#include "shell/config/window_icon.hpp"
#include "shell/gtk_dialog.hpp"
#include "shell/main_queue.hpp"
#include "shell/page_delivery.hpp"
#include "shell/page_menus.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_server.hpp"
#include "shell/relaunch.hpp"
#include "shell/script_batch.hpp"
#include "shell/updater_plugin.hpp"
#include "web/native/asset_provider.hpp"
#include "web/native/embedded_assets.hpp"

namespace zorvek::shell {
namespace {

constexpr const char* kMessageChannel = "zorvek";
// Freed memory goes back to the system after this much went to the page, and when the queue comes
// to rest after at least the second amount.
constexpr std::size_t kReleaseAfterBytes = 4u << 20;
constexpr std::size_t kReleaseAtRestBytes = 1u << 20;
// JSON text that is safe inside a script: invalid UTF-8 in an error text or a path is replaced
// instead of throwing.
std::string json_text(const Json& value) {
  return base::compact_json(value);
}

void report(std::string_view what) {
  platform::write_stderr(fmt::format("[zorvek] {}\n", what));
}

// Runs blocking plug-in work (network, disk) away from the main thread; its answer comes back
// through the responder, and nothing escapes the thread.
void in_background(app::Responder respond, std::function<app::Reply()> work) {
  auto started = platform::start_detached("plug-in", [respond, work = std::move(work)] {
    try {
      respond(work());
    } catch (const std::exception& e) {
      respond(std::unexpected(std::string(e.what())));
    } catch (...) {
      respond(std::unexpected(std::string("the call failed")));
    }
  });
  if (!started) respond(std::unexpected(started.error()));
}

// Without a GPU render node, OpenGL in the web process is a software renderer: it costs tens of
// MiB and paints the page no faster than drawing it directly, so it is only used with a GPU.
bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// The page is small and local, so the web processes hand back caches well before the machine is
// short of memory: gently above 64 MiB, firmly above 96 MiB.
WebKitMemoryPressureSettings* memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 192);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 1.0 / 3.0);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(settings, 5.0);
  return settings;
}

}  // namespace

struct GtkShell::Window final : WindowProbe, state::EventSink {
  explicit Window(GtkShell& owner) : shell(owner) {}

  // state::EventSink: any thread.
  void emit(std::string_view event, const state::Json& payload) noexcept override {
    try {
      if (!is_valid_event_name(event)) return;
      std::string item = event_item(json_text(Json(std::string(event))), json_text(payload));
      // A ship's terminal line may give way to a flood of them; no other event ever does.
      std::optional<std::string> log_pier;
      if (event == "ship-log") {
        const auto pier = payload.find("pier_path");
        if (pier != payload.end() && pier->is_string() &&
            !pier->get_ref<const std::string&>().empty()) {
          log_pier = pier->get<std::string>();
        }
      }
      if (outgoing.add_event(std::move(item), std::string(event), std::move(log_pier))) {
        queue.post([this] { send_delivery(); });
      }
    } catch (...) {
      // An event that cannot be delivered is dropped.
    }
  }

  // Any thread: the answer to one page call.
  void answer(std::uint64_t id, app::Reply reply) noexcept {
    try {
      post_answer(id, std::move(reply));
    } catch (...) {
      report("A page call could not be answered");
    }
  }

  void post_answer(std::uint64_t id, app::Reply reply) {
    std::string item;
    if (reply && Json::accept(*reply)) {
      item = answer_item(id, true, *reply);
    } else {
      const std::string error = reply ? "the command's reply is not JSON" : reply.error();
      item = answer_item(id, false, json_text(Json(error)));
    }
    if (outgoing.add_answer(std::move(item))) queue.post([this] { send_delivery(); });
  }

  // Main thread. One delivery is with the page at a time: while the page is busy, what comes
  // meanwhile waits in `outgoing` and goes in the next ones, so a flood never piles up scripts in
  // front of the page's clicks and paints.
  void send_delivery() {
    if (!view) {
      outgoing.clear();
      return;
    }
    const std::string script = outgoing.next_delivery(
        [this](std::string_view event) { return bridge->has_listener(event); });
    if (script.empty()) {
      // A burst is over: the memory that carried it goes back to the system.
      if (carried >= kReleaseAtRestBytes) {
        platform::release_free_memory();
        carried = 0;
      }
      return;
    }
    // A flood churns through memory that the allocator would keep; it is given back as it goes.
    carried += script.size();
    if (carried >= kReleaseAfterBytes) {
      platform::release_free_memory();
      carried = 0;
    }
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, &Window::on_delivered, this);
  }

  // The page has run a delivery (or its web process is gone, which ends the call as well).
  static void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Window*>(data);
    GError* error = nullptr;
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
      g_object_unref(value);
    }
    if (error) g_error_free(error);
    self->send_delivery();
  }

  // WindowProbe: main thread.
  std::string title() override { return gtk_window_get_title(GTK_WINDOW(window)); }
  std::pair<int, int> size() override {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    return {w, h};
  }
  std::string uri() override {
    const char* u = webkit_web_view_get_uri(view);
    return u ? u : "";
  }
  void run_script(std::string body,
                  std::function<void(std::expected<std::string, std::string>)> done) override {
    using Done = std::function<void(std::expected<std::string, std::string>)>;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> callback(static_cast<Done*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            (*callback)(std::unexpected(std::string(error ? error->message : "script failed")));
            if (error) g_error_free(error);
            return;
          }
          char* json = jsc_value_to_json(value, 0);
          (*callback)(std::string(json ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        new Done(std::move(done)));
  }
  void snapshot(std::filesystem::path png, std::function<void(bool)> done) override {
    struct Pending {
      std::filesystem::path png;
      std::function<void(bool)> done;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          bool ok = surface && cairo_surface_write_to_png(surface, pending->png.c_str()) ==
                                   CAIRO_STATUS_SUCCESS;
          if (surface) cairo_surface_destroy(surface);
          pending->done(ok);
        },
        new Pending{std::move(png), std::move(done)});
  }
  void close() override {
    if (window) gtk_widget_destroy(window);
  }

  void build();
  void start(const std::shared_ptr<state::ShipState>& ship_state,
             const std::function<void(const state::AppHandle&)>& setup);
  void add_plugins();

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  void serve(WebKitURISchemeRequest* request);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);

  GtkShell& shell;
  MainQueue queue;
  PageDelivery outgoing;
  std::size_t carried = 0;  // bytes delivered since memory was last given back
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<web::AssetProvider> assets;
  std::unique_ptr<updater::Updater> updater;
  // Made once the ship state has arrived; until then page calls wait in `held`.
  std::unique_ptr<state::AppHandle> app;
  std::vector<std::pair<std::string, Caller>> held;
  std::filesystem::path program;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded_once = false;
  std::string frame_key;  // known to the page's top frame alone (page_origin.hpp)
};

void GtkShell::Window::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    static_cast<Window*>(data)->serve(request);
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

void GtkShell::Window::serve(WebKitURISchemeRequest* request) {
  PageResponse answer = answer_page_request(*assets, webkit_uri_scheme_request_get_uri(request));
  auto* bytes = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  if (answer.status == 200) {
    // The page reads a file's type from the headers too (fetch), not only the loader.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void GtkShell::Window::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer data) {
  auto* self = static_cast<Window*>(data);
  try {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const auto message = top_frame_message(text ? text : "", self->frame_key);
    const std::string posted(message.value_or(""));
    g_free(text);
    if (!message) {
      report("Dropped a page message from outside the page's top frame");
      return;
    }
    // A message while anything but the program's own page is shown reaches the bridge as a
    // foreign caller and is refused there.
    const Caller caller{self->shell.context_->config.window.label, is_own_origin(self->uri())};
    if (!self->app) {
      self->held.emplace_back(posted, caller);
      return;
    }
    self->bridge->handle_messages(posted, caller);
  } catch (const std::exception& e) {
    report(fmt::format("A page call failed: {}", e.what()));
  } catch (...) {
    report("A page call failed");
  }
}

gboolean GtkShell::Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  const NavigationVerdict verdict =
      decide_navigation({.uri = uri,
                         .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                         .link_clicked = webkit_navigation_action_get_navigation_type(action) ==
                                         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
                         .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE},
                        self->shell.context_->permissions.opener_urls.allow);
  if (verdict == NavigationVerdict::Follow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::OpenOutside) {
    try {
      if (auto opened = platform::open_url(uri); !opened) {
        report(fmt::format("Could not open {}: {}", uri, opened.error()));
      }
    } catch (const std::exception& e) {
      report(fmt::format("Could not open {}: {}", uri, e.what()));
    }
  }
  return TRUE;
}

void GtkShell::Window::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    self->bridge->reset_listeners();
    // Calls still waiting for the state belong to a page that is gone.
    self->held.clear();
  }
  if (event != WEBKIT_LOAD_FINISHED || self->loaded_once) return;
  self->loaded_once = true;
  if (!self->shell.options_.on_page_loaded) return;
  try {
    self->shell.options_.on_page_loaded(*self);
  } catch (const std::exception& e) {
    report(fmt::format("The page-loaded hook failed: {}", e.what()));
  }
}

void GtkShell::Window::add_plugins() {
  bridge->add_plugin("plugin:opener|open_url", [](const Json& args, app::Responder respond) {
    auto opened = platform::open_url(args.at("url").get<std::string>());
    respond(opened ? app::Reply("null") : app::Reply(std::unexpected(opened.error())));
  });
  bridge->add_plugin("plugin:dialog|open", [this](const Json& args, app::Responder respond) {
    show_open_dialog(GTK_WINDOW(window), args, std::move(respond));
  });
  bridge->add_plugin("plugin:updater|check", [this](const Json&, app::Responder respond) {
    in_background(std::move(respond), [this]() -> app::Reply {
      auto offer = updater->check();
      if (!offer) return std::unexpected(offer.error());
      return json_text(*offer);
    });
  });
  bridge->add_plugin("plugin:updater|download_and_install",
                     [this](const Json&, app::Responder respond) {
                       in_background(std::move(respond), [this]() -> app::Reply {
                         auto done = updater->download_and_install();
                         if (!done) return std::unexpected(done.error());
                         return std::string("null");
                       });
                     });
  bridge->add_plugin("plugin:process|restart", [this](const Json&, app::Responder respond) {
    auto started = start_new_instance(program);
    if (!started) {
      respond(std::unexpected(started.error()));
      return;
    }
    respond(std::string("null"));
    // The new instance takes over; this one ends as if its window were closed.
    queue.post([this] {
      if (window) gtk_widget_destroy(window);
    });
  });
}

// Main thread, once: the state is ready. The setup hook runs before any page call is served,
// then the calls that came meanwhile go to the bridge in their order.
void GtkShell::Window::start(const std::shared_ptr<state::ShipState>& ship_state,
                             const std::function<void(const state::AppHandle&)>& setup) {
  const std::filesystem::path exe_dir =
      program.empty() ? std::filesystem::path(".") : program.parent_path();
  auto handle = std::make_unique<state::AppHandle>(
      std::shared_ptr<state::EventSink>(std::shared_ptr<state::EventSink>{}, this), ship_state,
      exe_dir, exe_dir);
  try {
    if (setup) setup(*handle);
  } catch (const std::exception& e) {
    report(fmt::format("The setup hook failed: {}", e.what()));
  }
  app = std::move(handle);
  auto waiting = std::move(held);
  held.clear();
  for (const auto& [message, caller] : waiting) {
    try {
      bridge->handle_messages(message, caller);
    } catch (const std::exception& e) {
      report(fmt::format("A page call failed: {}", e.what()));
    }
  }
}

void GtkShell::Window::build() {
  const AppContext& context = *shell.context_;
  const WindowSettings& settings = context.config.window;
  if (auto exe = platform::current_executable_path()) program = *exe;

  assets = std::make_unique<web::AssetProvider>(*context.assets);
  updater = std::make_unique<updater::Updater>(updater_options(context, program));
  // A self-update killed during its download leaves its partial package beside the program.
  if (!program.empty()) updater::remove_stale_packages(program);
  bridge = std::make_unique<Bridge>(
      context.permissions,
      [this](app::CallRecord call, app::Responder respond) {
        return shell.options_.commands &&
               shell.options_.commands(*app, std::move(call), std::move(respond));
      },
      [this](std::uint64_t id, app::Reply reply) { answer(id, std::move(reply)); });
  add_plugins();

  // The page's local storage persists per user, under the program's identifier.
  const std::string data_dir =
      (std::filesystem::path(g_get_user_data_dir()) / context.config.identifier).string();
  const std::string cache_dir =
      (std::filesystem::path(g_get_user_cache_dir()) / context.config.identifier).string();
  WebKitMemoryPressureSettings* pressure = memory_pressure_settings();
  // The network process takes its settings when the first data manager is made.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // One local page that never goes back or forward: no page cache, the smallest memory cache.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &Window::on_scheme_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  frame_key = new_frame_key();
  const std::string script = keyed_bridge_script(web::bridge_script(), frame_key);
  const std::string allow_pattern = std::string(kPageOrigin) + "/*";
  const char* allow[] = {allow_pattern.c_str(), nullptr};
  WebKitUserScript* bridge_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, bridge_script);
  webkit_user_script_unref(bridge_script);
  g_signal_connect(content, (std::string("script-message-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(&Window::on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                      "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(web_context);
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_page_cache(web_settings, FALSE);
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Window::on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Window::on_load_changed), this);
  // The view's own menus would show the page's address and a browser's Back and Reload.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) -> gboolean {
                     return keep_editing_entries(menu, hit) ? FALSE : TRUE;
                   }),
                   nullptr);
  g_signal_connect(
      view, "script-dialog",
      G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer owner) -> gboolean {
        auto* self = static_cast<Window*>(owner);
        if (self->window == nullptr) return FALSE;
        run_script_dialog(GTK_WINDOW(self->window), gtk_window_get_title(GTK_WINDOW(self->window)),
                          dialog);
        return TRUE;
      }),
      this);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(settings.width),
                              static_cast<int>(settings.height));
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(context.window_icon->data(), GDK_COLORSPACE_RGB, TRUE,
                                             8, kWindowIconSize, kWindowIconSize,
                                             kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer owner) {
                     // Replies and events still queued behind the close must not reach the
                     // destroyed view.
                     auto* self = static_cast<Window*>(owner);
                     self->view = nullptr;
                     self->window = nullptr;
                     gtk_main_quit();
                   }),
                   this);
}

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)) {}
GtkShell::~GtkShell() = default;

void GtkShell::build_context() {
  context_ = build_app_context(web::embedded_asset_table());
}

int GtkShell::run(std::shared_ptr<state::ShipState> state,
                  std::function<void(const state::AppHandle&)> setup) {
  std::promise<std::shared_ptr<state::ShipState>> ready;
  ready.set_value(std::move(state));
  return run_loading(ready.get_future().share(), std::move(setup));
}

int GtkShell::run_loading(PendingState state, std::function<void(const state::AppHandle&)> setup) {
  if (!context_) build_context();
  if (!gtk_init_check(nullptr, nullptr)) {
    report("Running the application failed: the window system cannot be reached");
    return 101;
  }
  window_ = std::make_unique<Window>(*this);
  window_->build();
  gtk_widget_show_all(window_->window);
  // The page's web processes start now, while the ship state is still loading: the page asks for
  // nothing before it has arrived (its calls wait in the window), and the setup hook runs once,
  // on this thread, before any of them is served.
  const std::string page = std::string(kPageOrigin) + "/" + context_->config.window.url;
  webkit_web_view_load_uri(window_->view, page.c_str());

  Window* window = window_.get();
  const auto hand_over = [window, state, setup = std::move(setup)] {
    window->queue.post([window, state, setup] {
      std::shared_ptr<state::ShipState> loaded;
      try {
        loaded = state.get();
      } catch (const std::exception& e) {
        report(fmt::format("Loading the ships failed: {}", e.what()));
        gtk_main_quit();
        return;
      }
      window->start(loaded, setup);
    });
  };
  std::thread waiter;
  if (state.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    hand_over();
  } else {
    waiter = std::thread([state, hand_over] {
      state.wait();
      hand_over();
    });
  }
  gtk_main();
  if (waiter.joinable()) waiter.join();
  return 0;
}

}  // namespace zorvek::shell
