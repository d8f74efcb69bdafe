/*
 * Pins the ships file format from both sides, on strings alone: the exact text written, the round
 * trip with a protected code, the looser input the reader accepts and the input it refuses. The
 * writing tests start from sample(), which has no access code, so its text can be compared byte
 * for byte; the round trip fills in the fields that it leaves out.
 */
#include "state/ships_file.hpp"

#include <gtest/gtest.h>

#include "state/protected_code.hpp"
#include "tests/support/refused_ships_files.hpp"

namespace zorvek::state {
namespace {

ShipInfo sample() {
  ShipInfo ship;
  ship.name = "~zod";
  ship.nickname = "Home \"ship\"\t\x01";
  ship.pier_path = "C:\\ships\\zöd";
  ship.status = "stopped";
  ship.binary_path = "C:\\ships\\urbit.exe";
  ship.loopback_port = 12321;
  // The largest unsigned 64-bit value; passing through a double or a signed integer would change
  // it.
  ship.pier_size_bytes = 18446744073709551615ull;
  ship.loom_size = "31";
  return ship;
}

TEST(ShipsFile, WritesTheIndentedLayoutByteForByte) {
  auto text = format_ships_file({sample()});
  ASSERT_TRUE(text) << text.error();
  // Comparing the whole text also fixes the key order, null for unset fields and the absence of a
  // final newline.
  EXPECT_EQ(*text,
            "[\n"
            "  {\n"
            "    \"name\": \"~zod\",\n"
            "    \"nickname\": \"Home \\\"ship\\\"\\t\\u0001\",\n"
            "    \"azimuthName\": \"\",\n"
            "    \"shipIcon\": \"\",\n"
            "    \"pierPath\": \"C:\\\\ships\\\\zöd\",\n"
            "    \"url\": \"\",\n"
            "    \"accessCode\": \"\",\n"
            "    \"status\": \"stopped\",\n"
            "    \"binaryPath\": \"C:\\\\ships\\\\urbit.exe\",\n"
            "    \"pid\": null,\n"
            "    \"loopbackPort\": 12321,\n"
            "    \"pierSizeBytes\": 18446744073709551615,\n"
            "    \"runtimeVersion\": \"\",\n"
            "    \"zuseVersion\": \"\",\n"
            "    \"nextRev\": null,\n"
            "    \"connPort\": null,\n"
            "    \"loomSize\": \"31\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(format_ships_file({}).value(), "[]");
  auto two = format_ships_file({sample(), sample()}).value();
  EXPECT_NE(two.find("  },\n  {\n"), std::string::npos);
}

TEST(ShipsFile, RoundTripsEveryFieldWithTheCodeProtected) {
  ShipInfo ship = sample();
  ship.access_code = "lidlut-tabwed-pillex-ridrup";
  ship.pid = 4294967295u;
  ship.next_rev = "3.1";
  ship.conn_port = "/piers/zod/.urb/conn.sock";
  auto text = format_ships_file({ship}).value();
  EXPECT_EQ(text.find(ship.access_code), std::string::npos);
  // Together with the check above, this shows that the code was sealed and not simply left out.
  EXPECT_NE(text.find(kProtectedCodeMarker), std::string::npos);
  auto back = parse_ships_file(text);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(back->front(), ship);
}

TEST(ShipsFile, ReaderAcceptsWhatTheWriterDoesNotProduce) {
  // Keys in any order, unknown keys of any type, null or absent optional fields, a plain code
  // from an older file, and the array form with only the first ten values.
  auto ships = parse_ships_file(R"( [ {"status":"running","pierPath":"/p","name":"~zod",
      "url":"u","accessCode":"plain-code","binaryPath":"/b","later":{"x":[1,2]},
      "pid":null,"nextRev":null},
      ["~bus","nick","~bus","icon","/q","","","stopped","/b",7] ] )");
  ASSERT_TRUE(ships) << ships.error();
  ASSERT_EQ(ships->size(), 2u);
  EXPECT_EQ((*ships)[0].access_code, "plain-code");
  EXPECT_EQ((*ships)[0].nickname, "");
  EXPECT_FALSE((*ships)[0].pid);
  // Array values follow the key order of the written layout, so the tenth value, 7, is the pid.
  EXPECT_EQ((*ships)[1].pid, 7u);
  // The array ends before the loom size, which therefore stays unset.
  EXPECT_FALSE((*ships)[1].loom_size);
}

TEST(ShipsFile, ReaderRefusesTheWholeFile) {
  for (const auto& c : testing::refused_ships_files()) {
    EXPECT_FALSE(parse_ships_file(c.text)) << c.why;
  }
  // Without these two checks, a reader that refuses everything would pass the loop above.
  EXPECT_TRUE(parse_ships_file("[" + testing::kShipRecordHead + "}]"))
      << "the base record must load";
  EXPECT_TRUE(parse_ships_file("[]"));
}

TEST(ProtectedCode, UnopenableCodeLoadsEmpty) {
  // "00ff" is well-formed hex but no sealed code, while "zz" below is not hex at all; both give an
  // empty code, not an error.
  EXPECT_EQ(open_access_code(std::string(kProtectedCodeMarker) + "00ff"), "");
  EXPECT_EQ(open_access_code(std::string(kProtectedCodeMarker) + "zz"), "");
  EXPECT_EQ(open_access_code(""), "");
  // An empty code is stored without the marker, which is why the layout test can expect a plain
  // "".
  EXPECT_EQ(seal_access_code("").value(), "");
}

}  // namespace
}  // namespace zorvek::state
