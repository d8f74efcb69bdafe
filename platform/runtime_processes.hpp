// Finding the Urbit runtime processes that serve a pier, by image name and command line.
//
// A runtime process of a pier is one whose image name is `urbit`, `vere` or `.run` (the pier's
// own runtime copy), with or without `.exe`, in any letter case, and whose command line names
// the pier path or the pier's folder name. "Names" means the text occurs as a whole path or
// argument piece: it is preceded by the start, a blank, a quote, `=` or a path separator, and
// followed by the end, a blank, a quote or a path separator. So the pier `zod` does not claim the
// runtime of `zod-2`, whose command line merely contains the letters. This program's own process
// is never listed.
//
// Linux reads /proc; Windows asks PowerShell (CIM `Win32_Process`), handing it the pier texts in
// environment variables that a fixed script reads, so no pier name can change what the script
// does.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::platform {

// The ids of the pier's runtime processes, in the order the system lists them. The error is the
// system's text when the process table could not be read (Windows: PowerShell could not be
// started, or failed).
[[nodiscard]] std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path);

// Force-kills every listed process with its descendants (`kill_process_tree`), then pauses
// 800 ms when none was killed (each kill pauses itself). Fails only when the listing fails.
[[nodiscard]] std::expected<void, std::string> kill_runtime_processes(std::string_view pier_path);

// The pieces of the rule, the same on both platforms.

// The last component of a pier path, after trailing separators (`/`, `\`) are dropped; empty for
// a root such as `/` or `C:\`.
[[nodiscard]] std::string pier_folder_name(std::string_view pier_path);

[[nodiscard]] bool is_runtime_image_name(std::string_view image_name);

// Whether `command_line` names `pier_path` or, when it is not empty, `folder_name` (above).
[[nodiscard]] bool command_line_names_pier(std::string_view command_line,
                                           std::string_view pier_path, std::string_view folder_name,
                                           bool ignore_case);

// The Windows query: the PowerShell command line and the environment that carries the pier
// texts and this program's id. The script text never depends on the pier.
struct RuntimeProcessQuery {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
};
[[nodiscard]] RuntimeProcessQuery runtime_process_query(std::string_view pier_path,
                                                        std::uint32_t own_pid);
// The fixed PowerShell script of the query (sent base64 encoded as UTF-16LE).
[[nodiscard]] const std::string& runtime_process_query_script();
// Whether the output is a finished answer of the script (its last piece is "end").
[[nodiscard]] bool query_answered(std::string_view output);
// Every piece of the query's output, split at white space, that is an unsigned 32-bit decimal
// number, in order; other pieces are skipped.
[[nodiscard]] std::vector<std::uint32_t> parse_process_ids(std::string_view output);

}  // namespace zorvek::platform
