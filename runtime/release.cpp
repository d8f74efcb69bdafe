#include "runtime/release.hpp"

#include <mutex>

#include "platform/runtime_names.hpp"

namespace zorvek::runtime {

namespace {

std::mutex& host_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& host_override() {
  static std::optional<std::string> host;
  return host;
}

}  // namespace

std::string release_host() {
  std::lock_guard lock(host_mutex());
  if (host_override()) return *host_override();
  return ZORVEK_RELEASE_HOST;
}

void set_release_host(std::optional<std::string> host) {
  std::lock_guard lock(host_mutex());
  host_override() = std::move(host);
}

std::string release_archive_url() {
  std::string host = release_host();
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/urbit/vere/releases/latest/download/" +
         std::string(platform::release_archive_name());
}

}  // namespace zorvek::runtime
