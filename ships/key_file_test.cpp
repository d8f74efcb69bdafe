/*
 * Checks the path a key takes towards the runtime: the name cut from the file's name, the text
 * read from the file, and the private copy handed over. The name cases touch no disk, since only
 * the path text is examined; the reading cases write real files into a scratch folder that is set
 * up and removed around each test.
 */
#include "ships/key_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path_text.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::ships {
namespace {

namespace fs = std::filesystem;

std::string in_folder(std::string_view file) {
  return base::path_to_utf8(fs::path("keys") / base::path_from_utf8(file));
}

TEST(KeyFileShipName, StemWithoutTildesAndWithoutATrailingNumber) {
  struct Case {
    const char* file;
    std::optional<std::string> name;
  };
  // "~zod-12-3.key" loses only "-3", because the cut is made once, at the last dash. "-7.key" and
  // "~.key" give an empty name, which is still a value and not nullopt.
  const Case cases[] = {
      {"~sampel-palnet.key", "sampel-palnet"},
      {"sampel-palnet-1.key", "sampel-palnet"},
      {"~~zod.key", "zod"},
      {"sampel-palnet-.key", "sampel-palnet"},
      {"sampel-palnet-1a.key", "sampel-palnet-1a"},
      {"~zod-12-3.key", "zod-12"},
      {"zod", "zod"},
      {"zod.tar.key", "zod.tar"},
      {".key", ".key"},
      {"~.key", ""},
      {"..", ".."},
      {"-7.key", ""},
      {"z\xC3\xB6"
       "d.key",
       "z\xC3\xB6"
       "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ship_name_from_key_file(in_folder(c.file)), c.name);
  }
  // A path without a last component, empty or ending in a separator, gives no name at all.
  EXPECT_EQ(ship_name_from_key_file(""), std::nullopt);
  EXPECT_EQ(ship_name_from_key_file(base::path_to_utf8(fs::path("keys") / "")), std::nullopt);
}

class KeyText : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::scratch_dir("key-text"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(std::string_view name, std::string_view content) {
    testing::write_file(dir_ / name, content);
    return base::path_to_utf8(dir_ / name);
  }
  fs::path dir_;
};

TEST_F(KeyText, IsTheTrimmedContent) {
  EXPECT_EQ(read_key_text(file("a.key", "0w1.abcde\r\n")), "0w1.abcde");
  // The three bytes before "key" are U+2003, an em space, so trimming ASCII blanks alone would
  // fail here.
  EXPECT_EQ(read_key_text(file("b.key", " \xE2\x80\x83key\n\n")), "key");
}

TEST_F(KeyText, RefusalsNeverQuoteTheContent) {
  EXPECT_EQ(read_key_text(file("blank.key", " \r\n\t\n")).error(), "Key file is empty");
  // The byte 0xFF never occurs in UTF-8. Comparing the whole message also proves that "secret" is
  // not in it.
  const auto bad = read_key_text(file("bad.key", "secret\xFF"));
  EXPECT_EQ(bad.error(), "Failed to read key file: stream did not contain valid UTF-8");
  const auto folder = read_key_text(base::path_to_utf8(dir_));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Failed to read key file: ")) << folder.error();
  // One byte over the limit of 1,048,576, so the size check refuses it before the content is read.
  const auto huge = read_key_text(file("huge.key", std::string((1 << 20) + 1, 'k')));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().find("kkk"), std::string::npos);
}

TEST(KeyForRuntime, LivesInAPrivateFileUntilTheHandleGoes) {
  auto file = hand_key_to_runtime("0w1.secret-key");
  ASSERT_TRUE(file) << file.error();
  const fs::path path = (*file)->path();
  const fs::path folder = (*file)->folder();
  EXPECT_EQ(testing::read_file(path), "0w1.secret-key");
  EXPECT_EQ(path.parent_path(), folder);
  EXPECT_TRUE(base::path_to_utf8(folder.filename()).starts_with("zorvek-key-"));
  // Resetting the only owner must take the folder along with the file.
  file->reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(KeyForRuntime, TwoKeysNeverShareAFolder) {
  // Both copies are alive at once and carry the same process id, so the rest of the folder name
  // has to differ.
  auto one = hand_key_to_runtime("a");
  auto two = hand_key_to_runtime("b");
  ASSERT_TRUE(one && two);
  EXPECT_NE((*one)->folder(), (*two)->folder());
}

}  // namespace
}  // namespace zorvek::ships
