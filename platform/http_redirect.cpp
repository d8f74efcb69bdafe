/*
 * Decides whether a redirect may be followed and works out the address it leads to, by text alone.
 * Resolving does not check the result, and the check refuses an address without a scheme, so a
 * relative location has to be resolved before it is checked.
 */
#include <algorithm>
#include <cctype>

#include "platform/http.hpp"

namespace zorvek::platform {

namespace {

// Empty when there is no colon, which matches neither http nor https.
std::string lower_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// "scheme://authority" of an absolute address.
std::string_view origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, path_start);
}

}  // namespace

bool redirect_allowed(std::string_view from_url, std::string_view to_url) {
  const std::string from = lower_scheme(from_url);
  const std::string to = lower_scheme(to_url);
  if (to != "https" && to != "http") return false;
  return from != "https" || to == "https";
}

std::string resolve_redirect(std::string_view from_url, std::string_view location) {
  // Whichever of these comes first decides: in `x?u=a:b` the question mark precedes the colon, so
  // the location is relative.
  const auto first_special = location.find_first_of(":/?#");
  if (first_special != std::string_view::npos && location[first_special] == ':') {
    return std::string(location);  // has a scheme of its own
  }
  if (location.starts_with("//")) {
    const auto colon = from_url.find(':');
    return std::string(from_url.substr(0, colon + 1)) + std::string(location);
  }
  const std::string_view origin = origin_of(from_url);
  if (location.starts_with('/')) return std::string(origin) + std::string(location);
  std::string_view path = from_url.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (location.starts_with('?'))
    return std::string(origin) + std::string(path) + std::string(location);
  // `/x/y` becomes `/x/`. Without a slash `rfind` gives npos, adding 1 wraps to 0, and the empty
  // path becomes `/`.
  path = path.substr(0, path.rfind('/') + 1);
  if (path.empty()) path = "/";
  return std::string(origin) + std::string(path) + std::string(location);
}

}  // namespace zorvek::platform
