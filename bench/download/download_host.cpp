// The loopback release host for timing a runtime download from outside, beside curl:
//   download_host
// builds the same ~100 MB release archive as download_bench, serves it on a free port of
// 127.0.0.1 at every path, prints the host ("http://127.0.0.1:PORT") and the archive's address
// on one line each, and serves until it is ended. Then, for example:
//   download_once http://127.0.0.1:PORT /tmp/folder
//   curl -s -o /tmp/file http://127.0.0.1:PORT/urbit/vere/releases/latest/download/...
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/release.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/test_archive.hpp"

namespace {

using namespace zorvek;

// Runtime executables barely compress, so the stand-in is pseudo-random bytes: the archive is
// about as large as the file in it.
std::shared_ptr<const std::string> build_archive() {
  std::string runtime_file(100u * 1024 * 1024, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i + 8 <= runtime_file.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(runtime_file.data() + i, &x, 8);
  }
  runtime::testing::TarBuilder tar;
  tar.file("README.md", "release notes").file("vere-v4.0-linux-x86_64", runtime_file);
  return std::make_shared<const std::string>(runtime::testing::gzip(tar.finish()));
}

}  // namespace

int main() {
  const auto archive = build_archive();
  platform::testing::LoopbackHttpServer server([archive](const platform::testing::Request&) {
    platform::testing::Reply reply;
    reply.shared_body = archive;
    return reply;
  });
  runtime::set_release_host(server.base_url());
  std::printf("%s\n%s\n", server.base_url().c_str(), runtime::release_archive_url().c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
