/*
 * Pure decisions on strings and flags, holding no state between calls. One key ties a window
 * together: it is made once, written into the bridge script, and then expected at the front of
 * each message that script posts. Navigation is judged separately, from the address, how it was
 * started and the allowed patterns.
 */
#include "shell/page_origin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "shell/config/url_pattern.hpp"

namespace zorvek::shell {

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  const std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/';
}

std::string new_frame_key() {
  std::random_device random;
  std::string key;
  // Zero padding keeps each part at 8 digits, so the key is 32 long even when a draw is small.
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", random());
  return key;
}

std::string keyed_bridge_script(std::string_view script, std::string_view key) {
  std::string keyed(script);
  // Only the first marker is replaced.
  if (const auto marker = keyed.find(kFrameKeyMarker); marker != std::string::npos) {
    keyed.replace(marker, kFrameKeyMarker.size(), key);
  }
  return keyed;
}

std::optional<std::string_view> top_frame_message(std::string_view message, std::string_view key) {
  if (!message.starts_with(key)) return std::nullopt;
  message.remove_prefix(key.size());
  return message;
}

NavigationVerdict decide_navigation(const Navigation& navigation,
                                    std::span<const std::string> allowed) {
  // A new window is not followed even for the program's own origin; it needs a user gesture and a
  // matching pattern.
  if (!navigation.new_window &&
      (is_own_origin(navigation.uri) || navigation.uri == "about:blank")) {
    return NavigationVerdict::Follow;
  }
  const bool followed = navigation.link_clicked || navigation.new_window;
  if (!followed || !navigation.user_gesture) return NavigationVerdict::Drop;
  const bool admitted = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& p) {
    return glob_match(p, navigation.uri);
  });
  return admitted ? NavigationVerdict::OpenOutside : NavigationVerdict::Drop;
}

}  // namespace zorvek::shell
