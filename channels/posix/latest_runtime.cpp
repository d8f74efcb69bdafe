#include "channels/call_bound.hpp"
#include "channels/internal/latest_text.hpp"
#include "platform/http.hpp"

namespace zorvek::channels::internal {

std::optional<std::string> fetch_latest_version_text(const std::string& address) {
  platform::HttpGetOptions options;
  options.timeout = call_bound();
  // One revision and a line end; anything much larger is not the revision text.
  options.max_body_bytes = 64 * 1024;
  auto response = platform::http_get(address, options);
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  return std::move(response->body);
}

}  // namespace zorvek::channels::internal
