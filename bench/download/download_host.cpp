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

#include "bench/download/bench_archive.hpp"
#include "runtime/release.hpp"
#include "tests/support/http_test_server.hpp"

using namespace zorvek;

int main() {
  const auto archive = std::make_shared<const std::string>(bench::runtime_archive());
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
