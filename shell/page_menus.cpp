/*
 * Two hooks for the web view's own windows. For a context menu, `keep_editing_entries` first
 * requires editable text under the click, then strips the entries that `is_editing_menu_action`
 * refuses and reports whether any real entry is left. For a script dialog, `run_script_dialog`
 * builds a GTK message box, waits for the user, and writes the answer back into WebKit's dialog
 * object.
 */
#include "shell/page_menus.hpp"

#include <vector>

namespace zorvek::shell {

bool is_editing_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return true;
    // Whatever is not listed is refused, including custom entries and stock actions added by later
    // WebKit releases.
    default:
      return false;
  }
}

bool keep_editing_entries(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  if (hit == nullptr || !webkit_hit_test_result_context_is_editable(hit)) return false;
  std::vector<WebKitContextMenuItem*> dropped;
  bool kept = false;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    // Separators stay but do not count as kept, so a menu with nothing else in it is not shown.
    if (webkit_context_menu_item_is_separator(entry)) continue;
    if (is_editing_menu_action(webkit_context_menu_item_get_stock_action(entry))) {
      kept = true;
    } else {
      // Removal waits until the walk is over, because taking an entry out now could free the list
      // node the loop steps from.
      dropped.push_back(entry);
    }
  }
  for (auto* entry : dropped) webkit_context_menu_remove(menu, entry);
  return kept;
}

void run_script_dialog(GtkWindow* parent, const char* title, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), title);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the field then triggers the default response set below, the same as pressing OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
                      entry);
    gtk_widget_show(entry);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // This runs a nested main loop until the user responds; Cancel, Escape or closing the box all
  // count as not confirmed.
  const bool confirmed = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    // A cancelled prompt answers null, as a browser's does.
    webkit_script_dialog_prompt_set_text(
        dialog, confirmed ? gtk_entry_get_text(GTK_ENTRY(entry)) : nullptr);
  }
  // The entry owns the text passed above, so the box may go only after the answer is set.
  gtk_widget_destroy(box);
}

}  // namespace zorvek::shell
