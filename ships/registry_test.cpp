/*
 * Checks which folders `deletion_refusal` turns down and in which words, using a data folder and a
 * home folder built under one scratch folder.
 */
#include "ships/registry.hpp"

#include <gtest/gtest.h>

#include "tests/support/scratch_files.hpp"

namespace zorvek::ships {
namespace {

TEST(DeletionRefusal, RootsHomeAndTheDataFoldersChainAreNeverPiers) {
  const auto dir = testing::scratch_dir("deletion-refusal");
  const auto data = dir / "share" / "zorvek";
  const auto home = dir / "users" / "me";
  std::filesystem::create_directories(data);
  // Creating `zod` also creates `ships`, so the `ships/..` case below goes through a folder that
  // exists.
  std::filesystem::create_directories(home / "ships" / "zod");
  const auto root = std::filesystem::current_path().root_path();
  struct Case {
    std::filesystem::path pier;
    std::optional<std::string> refusal;
  };
  // `dir` holds both the data folder and the home folder, and the text expected for it is the data
  // folder's, which fixes which reason wins. `missing` is not created: absence alone is no
  // refusal.
  const Case cases[] = {
      {root, "the root of a file system"},
      {home, "the home folder"},
      {home / "ships" / "..", "the home folder"},
      {data, "the program's data folder or a folder that holds it"},
      {dir / "share", "the program's data folder or a folder that holds it"},
      {dir, "the program's data folder or a folder that holds it"},
      {dir / "users", "a folder that holds the home folder"},
      {home / "ships" / "zod", std::nullopt},
      {data / "ship-logs", std::nullopt},
      {dir / "missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier.string());
    EXPECT_EQ(deletion_refusal(c.pier, data, home), c.refusal);
  }
}

}  // namespace
}  // namespace zorvek::ships
