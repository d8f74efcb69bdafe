// The window's rules for what its page is and what it may reach.
//
// The page is served on the program's own origin zorvek://localhost/ and nothing else ever runs
// in the window: a navigation is followed only within that origin (and to the blank page), and
// a link the user follows elsewhere goes to the system's handler when the opener's address list
// admits it, else nowhere. The bridge script is injected into the page's top frame only, with a
// key new for every window (`new_frame_key`), and a message reaches the bridge only when it
// carries that key, so no other frame can post a page call. A message is then taken as coming
// from the program's own page only while the view shows an address of its origin.
//
// No window is needed, so all of it is tested without one; gtk_shell.cpp hands WebKit's
// questions to these functions.
//
//   switch (decide_navigation({.uri = uri, .link_clicked = true, .user_gesture = true}, allow)) {
//     case NavigationVerdict::Follow: ...       // load it in the view
//     case NavigationVerdict::OpenOutside: ...  // refuse it, and open it with the system
//     case NavigationVerdict::Drop: ...         // refuse it
//   }
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::shell {

// The scheme the page files are served on, and the program's own origin.
inline constexpr std::string_view kPageScheme = "zorvek";
inline constexpr std::string_view kPageOrigin = "zorvek://localhost";

// Where the bridge script takes the key of its frame.
inline constexpr std::string_view kFrameKeyMarker = "@ZORVEK_FRAME_KEY@";

// True for the origin itself and every address below it ("zorvek://localhost/index.html"), never
// for one that only begins alike ("zorvek://localhost.example/").
[[nodiscard]] bool is_own_origin(std::string_view uri);

// 32 hexadecimal digits from the system's random source, new for every window.
[[nodiscard]] std::string new_frame_key();

// The bridge script with `key` in place of its marker.
[[nodiscard]] std::string keyed_bridge_script(std::string_view script, std::string_view key);

// What the page posted, its key taken off, when the message carries the key of the window's top
// frame; nothing for a message that does not (some other frame posted it).
[[nodiscard]] std::optional<std::string_view> top_frame_message(std::string_view message,
                                                                std::string_view key);

// A navigation the web view asks about.
struct Navigation {
  std::string_view uri;
  bool new_window = false;    // the page asks for a new window instead of navigating the view
  bool link_clicked = false;  // the user followed a link
  bool user_gesture = false;  // the user's own input started it
};

enum class NavigationVerdict { Follow, OpenOutside, Drop };

// The view follows a navigation of its own origin or to "about:blank"; a link the user follows
// anywhere else, or a new window the user asks for, opens outside when one of the opener's
// `allowed` address patterns covers it; everything else is dropped.
[[nodiscard]] NavigationVerdict decide_navigation(const Navigation& navigation,
                                                  std::span<const std::string> allowed);

}  // namespace zorvek::shell
