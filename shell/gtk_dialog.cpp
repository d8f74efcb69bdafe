/*
 * Lets the user pick files or folders in a native dialog and answers the caller later.
 * show_open_dialog turns the JSON arguments into a GTK file chooser, hands the chooser and the
 * responder to a heap object and returns without waiting. When the user finishes, on_response
 * takes that object back, replies with JSON text and releases both. The answer is one path, an
 * array of paths when several may be chosen, or null.
 */
#include "shell/gtk_dialog.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/json_text.hpp"

namespace zorvek::shell {
namespace {

using Json = nlohmann::ordered_json;

struct PendingDialog {
  GtkFileChooserNative* dialog;
  bool multiple;
  app::Responder respond;
};

// A missing key and a value that is not a string both give the fallback; an empty string is kept.
std::string text_or(const Json& args, const char* key, std::string fallback) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A pattern that matches the extension in any letter case, as file names on Windows would.
std::string any_case_pattern(const std::string& extension) {
  // "svg" becomes "*.[sS][vV][gG]" and "mp4" becomes "*.[mM][pP]4".
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) {
      // Wildcard characters go into brackets so that they match themselves.
      if (c == '*' || c == '?' || c == '[' || c == ']') {
        pattern += '[';
        pattern += c;
        pattern += ']';
      } else {
        pattern += c;
      }
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

void answer_choice(GtkNativeDialog* native, gint response, PendingDialog& pending);

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Freed when this function returns, after the last use of its dialog pointer below.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // An exception must not unwind through GTK's C frames, so it is turned into an error reply here.
  try {
    answer_choice(native, response, *pending);
  } catch (const std::exception& e) {
    pending->respond(std::unexpected(std::string(e.what())));
  }
  g_object_unref(pending->dialog);
}

void answer_choice(GtkNativeDialog* native, gint response, PendingDialog& pending_dialog) {
  PendingDialog* pending = &pending_dialog;
  // Any response but accept, such as cancelling, leaves this null, which is sent as a normal
  // answer and not as an error.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    Json paths = Json::array();
    for (GSList* item = files; item; item = item->next) {
      paths.push_back(static_cast<const char*>(item->data));
    }
    // The paths were copied into the JSON array, so the list and its strings can go.
    g_slist_free_full(files, g_free);
    if (pending->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  pending->respond(base::compact_json(answer));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const Json& args, app::Responder respond) {
  const bool directory = flag(args, "directory");
  const bool multiple = flag(args, "multiple");
  const std::string title = text_or(args, "title", directory ? "Open Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  if (const auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
    for (const Json& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, text_or(f, "name", "").c_str());
      if (const auto exts = f.find("extensions"); exts != f.end() && exts->is_array()) {
        for (const Json& ext : *exts) {
          if (ext.is_string()) {
            const std::string e = ext.get<std::string>();
            // A lone star stays as it is and matches all names; treated as an extension it would
            // become "*.[*]" and ask for a real star.
            gtk_file_filter_add_pattern(filter, e == "*" ? "*" : any_case_pattern(e).c_str());
          }
        }
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
  }
  auto* pending = new PendingDialog{dialog, multiple, std::move(respond)};
  // Connected before the dialog is shown, so that no response is missed; on_response then owns the
  // object.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace zorvek::shell
