/*
 * Checks the choice of stock actions on both sides, then the refusal to show a menu when no
 * editable text is known to be under the click.
 */
#include "shell/page_menus.hpp"

#include <gtest/gtest.h>

namespace zorvek::shell {
namespace {

TEST(PageMenus, OnlyEditingEntriesAreKept) {
  for (auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS}) {
    EXPECT_TRUE(is_editing_menu_action(action)) << action;
  }
  // Besides navigation and links, this covers the custom and no-action values, which must fall to
  // the default branch.
  for (auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION}) {
    EXPECT_FALSE(is_editing_menu_action(action)) << action;
  }
}

TEST(PageMenus, NoMenuWhereNothingCanBeEdited) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_COPY));
  // The menu holds Copy, which would otherwise be kept, so false can only come from the missing
  // hit test; the function returns before it looks at the menu.
  EXPECT_FALSE(keep_editing_entries(menu, nullptr));
  g_object_unref(menu);
}

}  // namespace
}  // namespace zorvek::shell
