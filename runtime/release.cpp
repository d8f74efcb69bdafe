/*
 * Builds the latest archive's address from one host setting, which the getter and setter share, so
 * a replaced host applies to later calls.
 */
#include "runtime/release.hpp"

#include "base/host_setting.hpp"
#include "platform/runtime_names.hpp"

namespace zorvek::runtime {

namespace {

// Constructed on first use, so no other file's static initialisation order matters.
base::HostSetting& release_host_setting() {
  static base::HostSetting setting(ZORVEK_RELEASE_HOST);
  return setting;
}

}  // namespace

std::string release_host() {
  return release_host_setting().host();
}

void set_release_host(std::optional<std::string> host) {
  release_host_setting().set(std::move(host));
}

std::string release_archive_url() {
  return release_host_setting().address_of("/urbit/vere/releases/latest/download/" +
                                           std::string(platform::release_archive_name()));
}

}  // namespace zorvek::runtime
