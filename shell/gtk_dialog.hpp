// The dialog plug-in's open dialog: a native file or folder chooser with the page's title and
// filters. Answers the chosen path, a list of paths when several may be chosen, or null when the
// user cancels. Runs on the main thread and returns at once; the answer follows the choice.
#pragma once

#include <nlohmann/json.hpp>

#include "app/call.hpp"

typedef struct _GtkWindow GtkWindow;

namespace zorvek::shell {

// `args`: {title?, directory?, multiple?, filters?: [{name, extensions: [...]}]}.
void show_open_dialog(GtkWindow* parent, const nlohmann::ordered_json& args,
                      app::Responder respond);

}  // namespace zorvek::shell
