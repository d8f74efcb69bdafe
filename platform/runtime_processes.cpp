/*
 * Compares and joins paths by rules passed in, not by the system the code was built for, and holds
 * both ends of the Windows process query. runtime_process_query packs the fixed script into a
 * PowerShell command line; the script prints a JSON list and a closing " end";
 * parse_process_query_answer checks for that mark before turning each entry into ProcessFacts.
 * Nothing here starts a process, so the caller runs the command and passes its output back.
 */
#include "platform/runtime_processes.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/json_parse.hpp"

namespace zorvek::platform {

namespace {

// Only A to Z change; the bytes of multi-byte UTF-8 characters pass through untouched.
char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The path in one spelling: generic slashes, no `.`, `..`, doubled or trailing separators, and
// on Windows in lower case.
std::string normal_form(std::string_view path, const PathRules& rules) {
  std::string text(path);
  // Slashes are turned before normalising, because a path type that knows only '/' would take
  // `C:\a\..\b` for one name. Turned first, it becomes `c:/a/../b` and then `c:/b`.
  if (rules.windows) {
    std::ranges::replace(text, '\\', '/');
    for (char& c : text) c = lower_ascii(c);
  }
  // lexically_normal keeps a trailing slash, so `/a/b/` would differ from `/a/b`; the loop strips
  // it, and its size check leaves the root `/` whole.
  std::string normal = std::filesystem::path(text).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b, const PathRules& rules) {
  // An empty path stands for an unknown place; without this check two unknown paths would compare
  // equal.
  if (a.empty() || b.empty()) return false;
  return normal_form(a, rules) == normal_form(b, rules);
}

bool is_absolute_path(std::string_view path, const PathRules& rules) {
  if (!rules.windows) return path.starts_with('/');
  // `C:\x` counts, but `C:x` does not: Windows resolves that against the drive's current folder.
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\") || path.starts_with("//");
}

std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no separator, so a relative name does not turn into one under the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + std::string(name);
}

const std::string& runtime_process_query_script() {
  // Every process with a program file, as JSON; the rule is applied by the caller.
  static const std::string script = R"PS($ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$list = @(Get-CimInstance -ClassName Win32_Process | Where-Object {
  ($_.ProcessId -ne $PID) -and (-not [string]::IsNullOrEmpty($_.ExecutablePath))
} | ForEach-Object {
  [pscustomobject]@{ pid = [uint32]$_.ProcessId; exe = [string]$_.ExecutablePath;
                     cmd = [string]$_.CommandLine; ppid = [uint32]$_.ParentProcessId }
})
[Console]::Out.Write((ConvertTo-Json -Compress -Depth 2 -InputObject $list))
[Console]::Out.Write(' end')
)PS";
  return script;
}

std::vector<std::string> runtime_process_query() {
  // UTF-16LE base64 of the script, the form `powershell -EncodedCommand` takes: the script then
  // needs no command-line quoting at all.
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (char c : runtime_process_query_script()) {
    // A zero after each byte gives UTF-16LE for ASCII characters only, so the script must stay
    // plain ASCII.
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  std::string encoded;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits of 6: 24 00 45 gives 9, 0, 1, 5, which is
    // "JABF". Bytes missing at the end count as zero bits, and '=' takes the place of their
    // digits.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    encoded.push_back(kDigits[(v >> 18) & 63]);
    encoded.push_back(kDigits[(v >> 12) & 63]);
    encoded.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    encoded.push_back(i + 2 < bytes.size() ? kDigits[v & 63] : '=');
  }
  return {"powershell", "-NoProfile", "-NonInteractive", "-EncodedCommand", encoded};
}

std::expected<std::vector<ProcessFacts>, std::string> parse_process_query_answer(
    std::string_view output, std::vector<std::string> (*split)(std::string_view command_line)) {
  while (!output.empty() && std::string_view(" \t\r\n").find(output.back()) != output.npos) {
    output.remove_suffix(1);
  }
  if (!output.ends_with(" end")) return std::unexpected("The process query gave no answer");
  output.remove_suffix(4);
  auto answer = base::parse_json_keeping_duplicates(output);
  if (!answer || !answer->is_array())
    return std::unexpected("The process query's answer is not a list");
  std::vector<ProcessFacts> processes;
  for (const auto& item : *answer) {
    const auto pid = item.find("pid");
    const auto exe = item.find("exe");
    const auto cmd = item.find("cmd");
    // The range is checked before the conversion, which would otherwise cut 4294967296 down to 0.
    // One bad entry fails the whole answer, so a caller never gets a silently shortened list.
    if (pid == item.end() || !pid->is_number_unsigned() ||
        pid->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max() ||
        exe == item.end() || !exe->is_string() || cmd == item.end() || !cmd->is_string()) {
      return std::unexpected("The process query's answer is not a list of processes");
    }
    ProcessFacts facts;
    facts.pid = pid->get<std::uint32_t>();
    facts.executable = exe->get<std::string>();
    // The parent is told by every Windows this runs on; an answer without it names none.
    if (const auto parent = item.find("ppid");
        parent != item.end() && parent->is_number_unsigned() &&
        parent->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      facts.parent = parent->get<std::uint32_t>();
    }
    facts.arguments = split(cmd->get_ref<const std::string&>());
    // The first part is the program's own name. An empty command line may leave no parts, and
    // erasing from an empty vector is undefined.
    if (!facts.arguments.empty()) facts.arguments.erase(facts.arguments.begin());
    processes.push_back(std::move(facts));
  }
  return processes;
}

}  // namespace zorvek::platform
