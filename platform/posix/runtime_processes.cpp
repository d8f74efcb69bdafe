#include "platform/runtime_processes.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/current_process.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path) {
  const std::string folder = pier_folder_name(pier_path);
  const std::uint32_t self = current_process_id();
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::vector<std::uint32_t> ids;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    std::uint32_t pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size() || pid == self) continue;

    // Arguments are NUL-separated; an empty command line is a kernel thread or a zombie.
    std::string command_line = read_file(entry.path() / "cmdline");
    while (!command_line.empty() && command_line.back() == '\0') command_line.pop_back();
    if (command_line.empty()) continue;
    const std::string argv0 = command_line.substr(0, command_line.find('\0'));
    for (char& c : command_line) {
      if (c == '\0') c = ' ';
    }

    // The executable as the kernel knows it; a runtime copy replaced on disk (a runtime update)
    // reads "<path> (deleted)". Another user's process hides it, and then argv[0] stands in.
    std::error_code link_error;
    std::string exe = std::filesystem::read_symlink(entry.path() / "exe", link_error).string();
    if (exe.ends_with(" (deleted)")) exe.resize(exe.size() - 10);
    const std::string image = base_name(link_error ? argv0 : exe);
    if (!is_runtime_image_name(image)) continue;
    // The executable's path counts as part of the command line: a pier's `.run` started by a
    // relative name still names its pier through where it lies.
    const std::string text = link_error ? command_line : exe + " " + command_line;
    if (command_line_names_pier(text, pier_path, folder, false)) ids.push_back(pid);
  }
  return ids;
}

}  // namespace zorvek::platform
