// What the web view's own menus may show: the window is the program, not a browser.
//
// A right click shows only the editing entries (cut, copy, paste, spelling and the like), and
// only where text can be edited; Back, Forward, Reload and the rest never. A message box that
// the page opens (alert, confirm, prompt) carries the program's window title, not the page's
// address.
#pragma once

#include <webkit2/webkit2.h>

namespace zorvek::shell {

// Whether a stock entry of the view's context menu belongs to the editing menu.
[[nodiscard]] bool is_editing_menu_action(WebKitContextMenuAction action);

// Keeps the editing entries of `menu`; true when the menu is to be shown at all (the click was on
// editable text and an entry is left).
[[nodiscard]] bool keep_editing_entries(WebKitContextMenu* menu, WebKitHitTestResult* hit);

// Shows the page's message box in a dialog of `parent` titled `title`, and answers it.
void run_script_dialog(GtkWindow* parent, const char* title, WebKitScriptDialog* dialog);

}  // namespace zorvek::shell
