// A secret handed to another program through a file that only this user can read.
//
// A program's command line is visible to every local process for as long as it runs, so a
// secret never goes there. Instead it is written to a file of its own inside a fresh folder in
// the system's temporary folder: on Linux the folder is 0700 and the file 0600, on Windows both
// carry an access list that grants the current user alone. Destroying the handle deletes the
// file and its folder.
//
//   auto key = platform::write_private_file("zorvek-key", "key", text);
//   if (!key) return std::unexpected(key.error());
//   argv.push_back(base::path_to_utf8((*key)->path()));
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zorvek::platform {

class PrivateFile {
 public:
  PrivateFile(std::filesystem::path folder, std::filesystem::path file)
      : folder_(std::move(folder)), file_(std::move(file)) {}
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;
  // Deletes the file and its folder; a failure is ignored (nothing else ever uses them).
  ~PrivateFile();
  // The same deletion now, for a handle that others may still hold; later calls do nothing more.
  void remove_now();

  [[nodiscard]] const std::filesystem::path& path() const { return file_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// Makes a new private folder named `{folder_prefix}-{random}` in the temporary folder and
// writes `contents` into the file `file_name` inside it. The error is the system's text.
[[nodiscard]] std::expected<std::unique_ptr<PrivateFile>, std::string> write_private_file(
    std::string_view folder_prefix, std::string_view file_name, std::string_view contents);

}  // namespace zorvek::platform
