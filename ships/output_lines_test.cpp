/*
 * Checks each parser against a table of lines and the value expected from each, then all the line
 * tests against one shared table. An empty optional stands for no value, which keeps it apart from
 * real results such as port 0; the version parser has no such difference and gives an empty
 * string. The tables concentrate on the edges: a missing marker, a second marker, blanks, and
 * lengths at and just past a limit.
 */
#include "ships/output_lines.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zorvek::ships {
namespace {

// `times` counts copies, not bytes: 63 copies of a two-byte character make 126 bytes.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A name as the parser gives it, behind its one tilde.
std::string tilde(std::string name) {
  name.insert(name.begin(), '~');
  return name;
}

TEST(RuntimeVersion, TakesTheVersionCharactersAfterTheFirstUrbit) {
  // The run stops at the first character outside the version set, so "version 3.1" gives nothing
  // because of its "v", although digits follow, and "ABCDEFG" loses only its "G". "liburbit"
  // matches because the marker may start inside a word, "Urbit" does not because case counts.
  struct Case {
    std::string line, version;
  } cases[] = {
      {"urbit 3.1", "3.1"},
      {"vere: urbit   3.0.1 (abc)", "3.0.1"},
      {"urbit 1.22-deadbeef+x", "1.22-deadbeef"},
      {"urbit 3.1z", "3.1"},
      {"urbit version 3.1", ""},
      {"Urbit 3.1", ""},
      {"liburbit 3.1", "3.1"},
      {"urbit 3.1 urbit 4.0", "3.1"},
      {"booting urbit ", ""},
      {"no version here", ""},
      {"urbit \t\u00A03.2", "3.2"},                               // Unicode white space is trimmed
      {"urbit 3\u00B2.\u00BD-\u0663x", "3\u00B2.\u00BD-\u0663"},  // numbers of every kind
      {"urbit ABCDEFG", "ABCDEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_runtime_version(c.line), c.version) << c.line;
}

TEST(LocalhostPort, ReadsTheDigitsAfterTheFirstLocalhost) {
  // The digits must touch the colon, so a blank or a letter there means no port, even with a
  // second "localhost:80" later in the line. 65535 and 65536 stand on either side of the limit. In
  // the case with forty zeros the value stays 0 until the final 1, so the number of digits alone
  // does not rule a port out.
  struct Case {
    std::string line;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"http://localhost:8080/", 8080},
      {"localhost:65535", 65535},
      {"localhost:65536", std::nullopt},
      {"localhost:99999999999999999999999", std::nullopt},  // far past any integer width
      {"localhost:0", 0},
      {"localhost:0008080", 8080},
      {"localhost:" + std::string(40, '0') + "1", 1},  // leading zeros never overflow
      {"localhost: 8080", std::nullopt},
      {"localhost:abc localhost:80", std::nullopt},
      {"127.0.0.1:8080", std::nullopt},
      {"http: loopback live on http://localhost:", std::nullopt},
      {"http: web interface live on http://localhost:12321", 12321},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_localhost_port(c.line), c.port) << c.line;
}

TEST(ConnEndpoint, TheTrimmedRestAfterTheMarkerWithItsBlank) {
  // Nothing comes back for two different reasons: without the blank after "on" the marker is not
  // found at all, while with only blanks after it the marker is found and the trimmed rest is
  // empty. Trimming works on the ends alone, so "a b" keeps its inner blank.
  struct Case {
    std::string line;
    std::optional<std::string> endpoint;
  } cases[] = {
      {"conn: listening on /ships/zod/.urb/conn.sock", "/ships/zod/.urb/conn.sock"},
      {"conn: listening on   \\\\.\\pipe\\urbit-conn-zod \t", "\\\\.\\pipe\\urbit-conn-zod"},
      {"conn: listening on", std::nullopt},
      {"conn: listening on    ", std::nullopt},
      {"conn: listening on a b", "a b"},
      {"conn: listening", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_conn_endpoint(c.line), c.endpoint) << c.line;
}

TEST(MdnsAzimuthName, NameBetweenPrefixAndSuffixWithOneTilde) {
  // The suffix takes exactly one blank, so a second one before it stays in the name, as in "~zod
  // ". Sixty-three two-byte characters and the tilde are 127 bytes but 64 characters, which is
  // still accepted; one more character is too long. Two leading tildes count as one, since they
  // are replaced before the length is checked.
  struct Case {
    std::string line;
    std::optional<std::string> name;
  } cases[] = {
      {"mdns: zod registered on all interfaces", "~zod"},
      {"  mdns: zod registered on all interfaces \r", "~zod"},
      {"mdns: ~~zod registered on all interfaces", "~zod"},
      {"mdns: ~~ registered on all interfaces", "~"},
      {"mdns:  registered on all interfaces", std::nullopt},
      {"mdns: registered on all interfaces", std::nullopt},  // prefix and suffix would overlap
      {"mdns: zod  registered on all interfaces", "~zod "},
      {"mdns: zod registered on all interfaces.", std::nullopt},
      {"x mdns: zod registered on all interfaces", std::nullopt},
      {"mdns: sampel-palnet registered on all interfaces", "~sampel-palnet"},
      // With its tilde, a name has at most 64 characters, counted as characters.
      {"mdns: " + std::string(63, 'a') + " registered on all interfaces",
       tilde(std::string(63, 'a'))},
      {"mdns: " + std::string(64, 'a') + " registered on all interfaces", std::nullopt},
      {"mdns: ~~" + std::string(63, 'a') + " registered on all interfaces",
       tilde(std::string(63, 'a'))},
      {"mdns: " + repeated("\xC3\xA9", 63) + " registered on all interfaces",
       tilde(repeated("\xC3\xA9", 63))},
      {"mdns: " + repeated("\xC3\xA9", 64) + " registered on all interfaces", std::nullopt},
      {"mdns: " + std::string(10u << 20, 'a') + " registered on all interfaces", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mdns_azimuth_name(c.line), c.name) << c.line;
}

TEST(LineTests, EachTestAndItsByteLimits) {
  const std::string version99 = "urbit 3.1" + std::string(90, ' ');
  const std::string version100 = version99 + " ";
  // Also contains "urbit ", but is too long for the version test, so just the vere test accepts
  // it; one more byte and neither does.
  const std::string vere149 = "vere: urbit 3.2" + std::string(134, '.');
  const std::string vere150 = vere149 + ".";
  // Stops here if an edited text no longer has the length the limits need, before the table can
  // give misleading results.
  ASSERT_EQ(version99.size(), 99u);
  ASSERT_EQ(vere149.size(), 149u);
  struct Case {
    std::string line;
    // The flags are independent: one line may pass several tests, as the last case does with
    // loopback and web.
    bool version, vere, conn, loopback, web, pier_live;
  } cases[] = {
      {version99, true, false, false, false, false, false},
      {version100, false, false, false, false, false, false},
      {vere149, false, true, false, false, false, false},
      {vere150, false, false, false, false, false, false},
      {"vere 3.2", false, true, false, false, false, false},
      {"vere3.2", false, false, false, false, false, false},
      {"conn: listening on", false, false, true, false, false, false},
      {"conn: listening o", false, false, false, false, false, false},
      {"http: loopback live on http://localhost:12321", false, false, false, true, false, false},
      {"http: web interface live on http://localhost:8080", false, false, false, false, true,
       false},
      {"pier (26): live", false, false, false, false, false, true},
      {"): live pier (", false, false, false, false, false, true},
      {"pier (26) live", false, false, false, false, false, false},
      {"loopback live on web interface live on", false, false, false, true, true, false},
  };
  for (const auto& c : cases) {
    // Adds the line to the message of whichever of the six checks fails, until this round of the
    // loop ends.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_version_line(c.line), c.version);
    EXPECT_EQ(is_vere_line(c.line), c.vere);
    EXPECT_EQ(is_conn_line(c.line), c.conn);
    EXPECT_EQ(is_loopback_line(c.line), c.loopback);
    EXPECT_EQ(is_web_live_line(c.line), c.web);
    EXPECT_EQ(is_pier_live_line(c.line), c.pier_live);
  }
}

}  // namespace
}  // namespace zorvek::ships
