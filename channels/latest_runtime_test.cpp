/*
 * Checks the revision comparison and the texts built for the fetch, without fetching anything. The
 * cases call `newer_revision` directly, and the one call of `latest_runtime_revision` passes an
 * empty revision, which returns before the fetch.
 */
#include "channels/latest_runtime.hpp"

#include <gtest/gtest.h>

namespace zorvek::channels {
namespace {

TEST(LatestRuntime, OnlyADifferentRevisionIsOffered) {
  struct Case {
    const char* latest;
    const char* rev;
    std::optional<std::string> offered;
  };
  const Case cases[] = {
      {"3.2-abc\n", "3.2", std::nullopt}, {"3.3", "3.2", "3.3"},
      {"  3.3\r\n", "3.2-x", "3.3"},      {"", "3.2", std::nullopt},
      {" \n", "3.2", std::nullopt},       {"3.2", "3.2-dirty", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.latest);
    EXPECT_EQ(newer_revision(k.latest, k.rev), k.offered);
  }
  // An unknown running version asks nobody and is offered nothing.
  EXPECT_EQ(latest_runtime_revision(""), std::nullopt);
}

TEST(LatestRuntime, ThePowerShellCommandQuotesTheAddress) {
  EXPECT_EQ(
      latest_version_command("https://example.org/vere/edge/last"),
      "(New-Object System.Net.WebClient).DownloadString('https://example.org/vere/edge/last')");
  // PowerShell also takes the typographic quote U+2019 as a single quote, so it must be doubled
  // like the plain one or it would end the string early.
  EXPECT_EQ(latest_version_command("https://x/it's\xE2\x80\x99"),
            "(New-Object "
            "System.Net.WebClient).DownloadString('https://x/it''s\xE2\x80\x99\xE2\x80\x99')");
  // The host's trailing slash must not lead to a double slash in the address.
  set_latest_version_host("http://127.0.0.1:9/");
  EXPECT_EQ(latest_version_address(), "http://127.0.0.1:9/vere/edge/last");
  // The setting is shared by the whole process, so it is restored for later tests.
  set_latest_version_host(std::nullopt);
}

}  // namespace
}  // namespace zorvek::channels
