/*
 * Builds tar archives in memory, gzips them and unpacks them into a scratch folder. Tests mostly
 * go through `unpack_runtime_executable`; two drive `RuntimeUnpacker` by hand, to feed pieces or
 * to drop it half way. A run is judged by the returned path or error text and by what the folder
 * holds afterwards: the runtime under its fixed name, or what was there before. The damage tests
 * take a well-formed archive and alter or cut it at known tar or gzip offsets.
 */
#include "runtime/unpack.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "platform/runtime_names.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/system.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::runtime {
namespace {

namespace fs = std::filesystem;
using testing::gzip;
using testing::TarBuilder;
using LongName = TarBuilder::LongName;

using zorvek::testing::read_file;

// Sorted, because `directory_iterator` gives entries in no set order. Comparing the whole listing,
// not just the target, is how the tests notice a temporary file left behind.
std::vector<std::string> folder_listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir))
    names.push_back(base::path_to_utf8(item.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The scratch folder is named after the running test, so tests run side by side do not share one.
// gtest runs TearDown even when an ASSERT has left the body early.
class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = zorvek::testing::scratch_dir(std::string("unpack-") + info->name());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path target() const {
    return dir_ / base::path_from_utf8(platform::runtime_executable_name());
  }

  fs::path dir_;
};

TEST_F(Unpack, WritesTheFirstRuntimeFileUnderTheFixedName) {
  // With 120 characters of folder and 19 for `/urbit-linux-x86_64` the path is 139 long, over the
  // 100 bytes of a tar header's name field.
  const std::string long_folder(120, 'd');
  // Where several entries could match, each has its own data, which shows the one taken. The ustar
  // path has 80 + 1 + 40 + 6 = 127 characters, split between the header's prefix and name fields.
  // The blob of 3 MiB + 17 bytes is no multiple of 512, so the next header is found only if its
  // padding is skipped too.
  const struct {
    const char* what;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"read-me then vere-",
       TarBuilder().file("README.md", "read me").file("vere-windows-x86_64.exe", "VERE").finish(),
       "VERE"},
      {"urbit before urbit.exe",
       TarBuilder().file("urbit", "FIRST").file("urbit.exe", "SECOND").finish(), "FIRST"},
      {"inside a release folder", TarBuilder().file("release/urbit.exe", "NESTED").finish(),
       "NESTED"},
      {"wrapper folder named like the runtime",
       TarBuilder().folder("urbit-v3.1/").file("urbit-v3.1/urbit", "REAL").finish(), "REAL"},
      {"old-style folder: a file entry whose path ends in /",
       TarBuilder()
           .entry("urbit-v3.1/", '0', "", LongName::Ustar)
           .file("urbit-v3.1/urbit", "REAL")
           .finish(),
       "REAL"},
      {"link named like the runtime",
       TarBuilder().symlink("urbit", "/bin/sh").file("bin/vere-v3", "AFTER").finish(), "AFTER"},
      {"hard link named like the runtime",
       TarBuilder()
           .entry("urbit", '1', "", LongName::Ustar, "other")
           .file("vere-x", "AFTER")
           .finish(),
       "AFTER"},
      {"GNU long name",
       TarBuilder().file(long_folder + "/urbit-linux-x86_64", "GNU", LongName::Gnu).finish(),
       "GNU"},
      {"pax long name",
       TarBuilder().file(long_folder + "/urbit-linux-x86_64", "PAX", LongName::Pax).finish(),
       "PAX"},
      {"ustar prefix",
       TarBuilder()
           .file(std::string(80, 'p') + "/" + std::string(40, 'q') + "/urbit", "PREFIX")
           .finish(),
       "PREFIX"},
      {"name just urbit-", TarBuilder().file("urbit-", "DASH").finish(), "DASH"},
      {"name just vere-", TarBuilder().file("x/vere-", "VDASH").finish(), "VDASH"},
      {"name urbit-2.exe", TarBuilder().file("urbit-2.exe", "TWO").finish(), "TWO"},
      {"a big entry skipped first",
       TarBuilder()
           .file("blob.bin", std::string(3 * 1024 * 1024 + 17, 'b'))
           .file("urbit", "AFTER BLOB")
           .finish(),
       "AFTER BLOB"},
      {"end blocks missing", TarBuilder().file("urbit", "NO END").unterminated(), "NO END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = unpack_runtime_executable(gzip(c.archive), dir_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, base::path_to_utf8(target()));
    EXPECT_EQ(read_file(target()), c.expected);
    // An exact one-entry listing shows that neither a temporary file nor a skipped entry is on
    // disk.
    EXPECT_EQ(folder_listing(dir_),
              std::vector<std::string>{std::string(platform::runtime_executable_name())});
    fs::remove(target());
  }
}

TEST_F(Unpack, NamesThatAreNotTheRuntimeAreSkipped) {
  TarBuilder tar;
  // The last two names begin with an accepted prefix but go on with bytes that are not valid
  // UTF-8. `vere` lacks the dash of its prefix, and `bin/urbit/..` has no file name at all.
  for (const char* name : {"URBIT.EXE", "urbit.EXE", "urbitx", "vere", "my-urbit.exe", "Urbit",
                           "urbi", "bin/urbit/..", "urbit-\xff\xfe", "vere-\xc0\x80"}) {
    tar.file(name, "not the runtime");
  }
  tar.folder("urbit/").folder("vere-v3/").symlink("urbit.exe", "elsewhere");
  auto result = unpack_runtime_executable(gzip(tar.finish()), dir_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "urbit binary not found in archive");
  EXPECT_TRUE(folder_listing(dir_).empty());
}

TEST_F(Unpack, EmptyTarHasNoRuntime) {
  // The second input gives a gzip stream holding zero bytes of tar. It is complete as gzip, so the
  // answer is a missing runtime, whereas a body of zero bytes fails as a cut gzip stream.
  for (const std::string& tar : {TarBuilder().finish(), std::string()}) {
    auto result = unpack_runtime_executable(gzip(tar), dir_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "urbit binary not found in archive");
  }
}

TEST_F(Unpack, UnreadableArchivesGiveTheReadersError) {
  const std::string good =
      gzip(TarBuilder().file("README", std::string(5000, 'r')).file("urbit", "X").finish());
  std::string bad_checksum = TarBuilder().file("urbit", "X").finish();
  bad_checksum[0] = 'v';
  std::string bad_size = TarBuilder().file("urbit", "X").finish();
  // The size field starts at offset 124, so 130 is its seventh character, and 9 is not an octal
  // digit. The header is then signed anew, or the checksum error would hide this one.
  bad_size[130] = '9';
  TarBuilder::resign(bad_size, 0);
  std::string bad_pax =
      TarBuilder().file(std::string(150, 'a') + "/urbit", "X", LongName::Pax).finish();
  // The pax header fills the first 512-byte block, so this is the first byte of its data, where a
  // record's decimal length stands.
  bad_pax[512] = 'z';
  // The damaged deflate case swaps 40 bytes after the first 12, so the total length stays the same
  // and the 10-byte gzip header stays whole; its null error means that just the prefix is
  // compared. In the last case 2000 bytes hold a 512-byte header and 1488 of 5000 data bytes.
  const struct {
    const char* what;
    std::string archive;
    const char* error;
  } cases[] = {
      {"empty body", "", "failed to read archive: unexpected end of gzip stream"},
      {"an HTML page", "<!DOCTYPE html><html><body>Not here</body></html>",
       "failed to read archive: not a gzip stream (incorrect header check)"},
      {"an uncompressed tar", TarBuilder().file("urbit", "X").finish(),
       "failed to read archive: not a gzip stream (incorrect header check)"},
      {"cut gzip", good.substr(0, good.size() / 2),
       "failed to read archive: unexpected end of gzip stream"},
      {"damaged deflate data", good.substr(0, 12) + std::string(40, '\xff') + good.substr(52),
       nullptr},
      {"bad header checksum", gzip(bad_checksum),
       "failed to read archive: tar header checksum mismatch"},
      {"bad size field", gzip(bad_size),
       "failed to read archive: invalid size field in tar header"},
      {"damaged pax record", gzip(bad_pax), "failed to read archive: damaged pax extended header"},
      {"header cut short",
       gzip(TarBuilder().file("README", "x").unterminated() + std::string(100, 'h')),
       "failed to read archive: unexpected end of tar data"},
      {"skipped entry cut short",
       gzip(TarBuilder().file("README", std::string(5000, 'r')).unterminated().substr(0, 2000)),
       "failed to read archive: unexpected end of tar data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = unpack_runtime_executable(c.archive, dir_);
    ASSERT_FALSE(result);
    if (c.error != nullptr) {
      EXPECT_EQ(result.error(), c.error);
    } else {
      EXPECT_TRUE(result.error().starts_with("failed to read archive: ")) << result.error();
    }
    EXPECT_TRUE(folder_listing(dir_).empty());
  }
}

// The whole gzip stream is read and checked before the runtime is moved into place: a runtime
// damaged in transit, or an archive cut anywhere, is never installed.
TEST_F(Unpack, StreamIsCheckedToItsEndBeforeTheRuntimeIsInstalled) {
  // Stored blocks: a changed byte of the runtime is caught by nothing but the gzip CRC.
  const std::string tar = TarBuilder().file("urbit", "NEW RUNTIME").file("LICENSE", "l").finish();
  // Without compression the runtime's text stands literally in the stream, so `find` gives the
  // place of a byte to change.
  const std::string stored = gzip(tar, Z_NO_COMPRESSION);
  const std::size_t runtime_at = stored.find("NEW RUNTIME");
  ASSERT_NE(runtime_at, std::string::npos);
  std::string damaged_data = stored;
  damaged_data[runtime_at] = 'X';
  std::string damaged_crc = stored;
  // A gzip stream ends in 8 bytes: the CRC-32, then the data length, both little-endian. Size - 8
  // is thus the lowest CRC byte and size - 4 the lowest length byte; one flipped bit makes either
  // wrong.
  damaged_crc[stored.size() - 8] ^= 1;
  std::string damaged_length = stored;
  damaged_length[stored.size() - 4] ^= 1;
  // The last case cuts 600 bytes after the runtime starts. Its 11 bytes are padded to 512, so the
  // cut falls 88 bytes into the LICENSE header, when the runtime itself has already come through
  // whole.
  const struct {
    const char* what;
    std::string archive;
    const char* error;
  } cases[] = {
      {"runtime bytes changed", damaged_data, "failed to read archive: incorrect data check"},
      {"checksum changed", damaged_crc, "failed to read archive: incorrect data check"},
      {"length changed", damaged_length, "failed to read archive: incorrect length check"},
      {"trailer missing", stored.substr(0, stored.size() - 8),
       "failed to read archive: unexpected end of gzip stream"},
      {"cut after the runtime", stored.substr(0, runtime_at + 600),
       "failed to read archive: unexpected end of gzip stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before unpacking starts.
    std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
    auto result = unpack_runtime_executable(c.archive, dir_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_file(target()), "OLD RUNTIME");
    EXPECT_EQ(folder_listing(dir_),
              std::vector<std::string>{std::string(platform::runtime_executable_name())});
  }
}

TEST_F(Unpack, RuntimeOverTheCapIsRefusedBeforeAnythingIsWritten) {
  // A header announcing 512 MiB + 1: a few bytes of gzip can inflate to that much.
  std::string tar = TarBuilder().file("urbit", "").finish();
  // The size field starts at offset 124 and takes 12 bytes: 11 octal digits and the NUL that
  // snprintf adds. 512 MiB is 2^29, octal 4000000000, so the field becomes 04000000001.
  std::snprintf(tar.data() + 124, 12, "%011llo",
                static_cast<unsigned long long>(kMaxRuntimeBytes + 1));
  TarBuilder::resign(tar, 0);
  auto result = unpack_runtime_executable(gzip(tar), dir_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "failed to read archive: the runtime in it is larger than 512 MiB");
  EXPECT_TRUE(folder_listing(dir_).empty());
}

// A pax size is what the entry's data is taken to be: one larger than what follows runs into
// the end of the archive, and never lets an entry hidden in another's data be read as a header.
TEST_F(Unpack, PaxSizesBeyondWhatIsLeftAreErrors) {
  // A whole tar entry for `urbit`, used below as README's data. Were README's size taken too
  // small, reading would go on at this header and install it.
  const std::string hidden = TarBuilder().file("urbit", "SMUGGLED").unterminated();
  // Rounding 2^64 - 1 up to whole 512-byte blocks in 64-bit arithmetic would wrap to 0 and put the
  // next header right at the hidden one. 1048576 is a plausible size, but more than the archive
  // holds. 2^64 does not fit in 64 bits, so the record itself is refused.
  const struct {
    const char* what;
    std::string size;
    const char* error;
  } cases[] = {
      {"2^64 - 1", "18446744073709551615", "failed to read archive: unexpected end of tar data"},
      {"past what is left", "1048576", "failed to read archive: unexpected end of tar data"},
      {"2^64", "18446744073709551616", "failed to read archive: damaged pax extended header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = TarBuilder()
                                    .entry("PaxHeaders/README", 'x',
                                           TarBuilder::pax_record("size", c.size), LongName::Ustar)
                                    .file("README", hidden)
                                    .finish();
    auto result = unpack_runtime_executable(gzip(archive), dir_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(folder_listing(dir_).empty());
  }
}

// The archive arrives in pieces of any size, down to single bytes.
TEST_F(Unpack, FedPieceByPieceGivesTheSameRuntime) {
  // The odd 5 bytes leave a last block that is partly padding. Repeated bytes compress so well
  // that feeding single bytes stays quick, while a small piece can inflate to far more than its
  // own size.
  const std::string runtime_bytes(3 * 1024 * 1024 + 5, 'r');
  const std::string archive = gzip(TarBuilder()
                                       .file(std::string(130, 'l') + "/README", "x", LongName::Pax)
                                       .file("bin/urbit", runtime_bytes)
                                       .finish());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    RuntimeUnpacker unpacker(dir_);
    for (std::size_t at = 0; at < archive.size(); at += piece) {
      unpacker.feed(std::string_view(archive).substr(at, piece));
    }
    auto result = unpacker.finish();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(target()), runtime_bytes);
  }
}

TEST_F(Unpack, DroppedBeforeTheEndLeavesTheFolderAsItWas) {
  std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
  const std::string archive =
      gzip(TarBuilder().file("urbit", std::string(2 * 1024 * 1024, 'n')).finish());
  {
    // The inner scope ends the unpacker's life without `finish`, so its destructor has run before
    // the folder is looked at.
    RuntimeUnpacker unpacker(dir_);
    unpacker.feed(std::string_view(archive).substr(0, archive.size() / 2));
  }
  EXPECT_EQ(read_file(target()), "OLD RUNTIME");
  EXPECT_EQ(folder_listing(dir_),
            std::vector<std::string>{std::string(platform::runtime_executable_name())});
}

TEST_F(Unpack, ReplacesAnExistingRuntime) {
  std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
  auto result = unpack_runtime_executable(gzip(TarBuilder().file("urbit", "NEW").finish()), dir_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(target()), "NEW");
}

TEST_F(Unpack, RuntimeCutShortKeepsTheOldOneAndLeavesNothingHalfWritten) {
  std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
  // The cut tar holds 512 bytes of header and 49488 of the 100000 data bytes, inside a complete
  // gzip stream. Since the runtime's own data stops early, the error names entry and target; a
  // skipped entry cut short gives a read error instead.
  const std::string tar = TarBuilder().file("pkg/urbit", std::string(100000, 'n')).unterminated();
  auto result = unpack_runtime_executable(gzip(tar.substr(0, 50000)), dir_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "failed to unpack `pkg/urbit` into `" + base::path_to_utf8(target()) + "`");
  EXPECT_EQ(read_file(target()), "OLD RUNTIME");
  EXPECT_EQ(folder_listing(dir_),
            std::vector<std::string>{std::string(platform::runtime_executable_name())});
}

TEST_F(Unpack, TargetThatCannotBeReplacedIsReported) {
  // A folder in the runtime's place stands in for a runtime held open by a running ship.
  fs::create_directories(target() / "inside");
  auto result = unpack_runtime_executable(gzip(TarBuilder().file("urbit", "NEW").finish()), dir_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "failed to unpack `urbit` into `" + base::path_to_utf8(target()) + "`");
  EXPECT_TRUE(fs::is_directory(target() / "inside"));
  EXPECT_EQ(folder_listing(dir_),
            std::vector<std::string>{std::string(platform::runtime_executable_name())});
}

TEST_F(Unpack, MissingDestinationIsNotCreated) {
  const fs::path missing = dir_ / "not-there";
  auto result =
      unpack_runtime_executable(gzip(TarBuilder().file("urbit", "NEW").finish()), missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(
      result.error(),
      "failed to unpack `urbit` into `" +
          base::path_to_utf8(missing / base::path_from_utf8(platform::runtime_executable_name())) +
          "`");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Unpack, TrailingSeparatorGivesTheSamePath) {
  const std::string archive = gzip(TarBuilder().file("urbit", "X").finish());
  auto plain = unpack_runtime_executable(archive, dir_);
  auto trailing =
      unpack_runtime_executable(archive, base::path_from_utf8(base::path_to_utf8(dir_) + "/"));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(trailing) << trailing.error();
  // Normalizing evens out differing separators. It would also hide a doubled slash, so the check
  // after it looks at the raw text.
  EXPECT_EQ(fs::path(base::path_from_utf8(*trailing)).lexically_normal(),
            fs::path(base::path_from_utf8(*plain)).lexically_normal());
  EXPECT_EQ(trailing->find("//"), std::string::npos) << *trailing;
}

TEST_F(Unpack, NonAsciiDestinationFolder) {
  // The name has a space and UTF-8 sequences of two, three and four bytes. The four-byte one needs
  // a surrogate pair in the UTF-16 of Windows paths.
  const fs::path folder =
      dir_ / base::path_from_utf8("Schiffe \xc3\xa4\xe2\x80\x94\xf0\x9f\x9a\x80");
  fs::create_directories(folder);
  auto result = unpack_runtime_executable(gzip(TarBuilder().file("urbit", "X").finish()), folder);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result,
            base::path_to_utf8(folder / base::path_from_utf8(platform::runtime_executable_name())));
  EXPECT_EQ(read_file(base::path_from_utf8(*result)), "X");
}

TEST_F(Unpack, RuntimeIsExecutable) {
  if (zorvek::testing::on_windows()) GTEST_SKIP() << "Windows files have no executable bit";
  ASSERT_TRUE(unpack_runtime_executable(gzip(TarBuilder().file("urbit", "X").finish()), dir_));
  const auto perms = fs::status(target()).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

// Trailing slashes and `.` parts are stepped over to reach a name, but `..` ends the search:
// `a/..` gives nothing rather than `a`.
TEST(ArchiveFileName, LastComponent) {
  const struct {
    const char* path;
    std::optional<std::string_view> name;
  } cases[] = {
      {"urbit", "urbit"},          {"bin/urbit.exe", "urbit.exe"},
      {"release/urbit/", "urbit"}, {"a/./urbit/.", "urbit"},
      {"a\\b\\vere-1", "vere-1"},  {"..", std::nullopt},
      {"a/..", std::nullopt},      {"/", std::nullopt},
      {"", std::nullopt},          {"./", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_file_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace zorvek::runtime
