// A host that the program reaches over the network, fixed at build time (the release-archive host,
// the latest-version host) and pointed at a server on 127.0.0.1 by the tests.
//
//   base::HostSetting& releases() { static base::HostSetting s(ZORVEK_RELEASE_HOST); return s; }
//   releases().set("http://127.0.0.1:8080");                  // a test's own server
//   releases().address_of("/urbit/vere/releases/latest/...");  // "http://127.0.0.1:8080/urbit/..."
//   releases().set(std::nullopt);                             // the built-in host again
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorvek::base {

// A host the program is built with, which tests may point at a server of their own; the override,
// while set, wins. Safe to read and set from any thread.
class HostSetting {
 public:
  explicit HostSetting(std::string built_in) : built_in_(std::move(built_in)) {}

  std::string host() const {
    std::lock_guard lock(mutex_);
    return override_ ? *override_ : built_in_;
  }

  void set(std::optional<std::string> host) {
    std::lock_guard lock(mutex_);
    override_ = std::move(host);
  }

  // The host without trailing slashes, ready for a path that starts with one.
  std::string address_of(std::string_view path) const {
    std::string address = host();
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address.append(path);
  }

 private:
  mutable std::mutex mutex_;
  const std::string built_in_;
  std::optional<std::string> override_;
};

}  // namespace zorvek::base
