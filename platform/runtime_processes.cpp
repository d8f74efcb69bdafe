#include "platform/runtime_processes.hpp"

#include <array>
#include <charconv>
#include <chrono>

#include "platform/clock.hpp"
#include "platform/kill_tree.hpp"

namespace zorvek::platform {

namespace {

constexpr std::string_view kLeadingBounds = " \t\"'/\\=";
constexpr std::string_view kTrailingBounds = " \t\"'/\\";

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_at(std::string_view text, std::size_t at, std::string_view part, bool ignore_case) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char a = text[at + i], b = part[i];
    if (ignore_case ? lower_ascii(a) != lower_ascii(b) : a != b) return false;
  }
  return true;
}

bool names(std::string_view line, std::string_view part, bool ignore_case) {
  if (part.empty() || part.size() > line.size()) return false;
  for (std::size_t at = 0; at + part.size() <= line.size(); ++at) {
    if (!equal_at(line, at, part, ignore_case)) continue;
    const std::size_t end = at + part.size();
    const bool lead = at == 0 || kLeadingBounds.find(line[at - 1]) != std::string_view::npos;
    const bool trail =
        end == line.size() || kTrailingBounds.find(line[end]) != std::string_view::npos;
    if (lead && trail) return true;
  }
  return false;
}

// UTF-16LE base64 of an ASCII text, the form `powershell -EncodedCommand` takes: the script
// then needs no command-line quoting at all.
std::string encode_command(std::string_view ascii) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace

std::string pier_folder_name(std::string_view pier_path) {
  while (!pier_path.empty() && is_separator(pier_path.back())) pier_path.remove_suffix(1);
  std::size_t start = pier_path.size();
  while (start > 0 && !is_separator(pier_path[start - 1])) --start;
  std::string_view name = pier_path.substr(start);
  // "C:" is a drive, not a folder.
  if (!name.empty() && name.back() == ':') return {};
  return std::string(name);
}

bool is_runtime_image_name(std::string_view image_name) {
  std::string name;
  for (char c : image_name) name.push_back(lower_ascii(c));
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name == "urbit" || name == "vere" || name == ".run";
}

bool command_line_names_pier(std::string_view command_line, std::string_view pier_path,
                             std::string_view folder_name, bool ignore_case) {
  return names(command_line, pier_path, ignore_case) ||
         names(command_line, folder_name, ignore_case);
}

const std::string& runtime_process_query_script() {
  // Mirrors command_line_names_pier and is_runtime_image_name; keep the two in step.
  static const std::string script = R"PS($ErrorActionPreference = 'Stop'
$pier = [string]$env:ZORVEK_QUERY_PIER
$name = [string]$env:ZORVEK_QUERY_NAME
$self = [string]$env:ZORVEK_QUERY_SELF
$lead = " `t`"'/\="
$trail = " `t`"'/\"
function Test-Names([string]$line, [string]$part) {
  if ($part.Length -eq 0) { return $false }
  $at = 0
  while ($at -le $line.Length - $part.Length) {
    $at = $line.IndexOf($part, $at, [System.StringComparison]::OrdinalIgnoreCase)
    if ($at -lt 0) { return $false }
    $end = $at + $part.Length
    $okLead = ($at -eq 0) -or ($lead.IndexOf($line[$at - 1]) -ge 0)
    $okTrail = ($end -eq $line.Length) -or ($trail.IndexOf($line[$end]) -ge 0)
    if ($okLead -and $okTrail) { return $true }
    $at = $at + 1
  }
  return $false
}
$ids = @(Get-CimInstance -ClassName Win32_Process | Where-Object {
  ($_.ProcessId -ne $PID) -and ([string]$_.ProcessId -ne $self) -and
  (-not [string]::IsNullOrEmpty($_.CommandLine)) -and
  ($_.Name -match '^(urbit|vere|\.run)(\.exe)?$') -and
  ((Test-Names $_.CommandLine $pier) -or (Test-Names $_.CommandLine $name))
} | ForEach-Object { $_.ProcessId })
[Console]::Out.Write(((@($ids) + 'end') -join ' '))
)PS";
  return script;
}

RuntimeProcessQuery runtime_process_query(std::string_view pier_path, std::uint32_t own_pid) {
  RuntimeProcessQuery query;
  query.argv = {"powershell", "-NoProfile", "-NonInteractive", "-EncodedCommand",
                encode_command(runtime_process_query_script())};
  query.env = {{"ZORVEK_QUERY_PIER", std::string(pier_path)},
               {"ZORVEK_QUERY_NAME", pier_folder_name(pier_path)},
               {"ZORVEK_QUERY_SELF", std::to_string(own_pid)}};
  return query;
}

std::vector<std::uint32_t> parse_process_ids(std::string_view output) {
  std::vector<std::uint32_t> ids;
  std::size_t at = 0;
  while (at < output.size()) {
    while (at < output.size() &&
           std::string_view(" \t\r\n\v\f").find(output[at]) != std::string_view::npos)
      ++at;
    std::size_t end = at;
    while (end < output.size() &&
           std::string_view(" \t\r\n\v\f").find(output[end]) == std::string_view::npos)
      ++end;
    const std::string_view piece = output.substr(at, end - at);
    std::uint32_t id = 0;
    const auto [stop, err] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
    if (!piece.empty() && err == std::errc() && stop == piece.data() + piece.size())
      ids.push_back(id);
    at = end;
  }
  return ids;
}

bool query_answered(std::string_view output) {
  while (!output.empty() &&
         std::string_view(" \t\r\n").find(output.back()) != std::string_view::npos) {
    output.remove_suffix(1);
  }
  return output == "end" || output.ends_with(" end") || output.ends_with("\nend");
}

std::expected<void, std::string> kill_runtime_processes(std::string_view pier_path) {
  auto ids = list_runtime_processes(pier_path);
  if (!ids) return std::unexpected(ids.error());
  for (std::uint32_t id : *ids) (void)kill_process_tree(id);
  if (ids->empty()) sleep_for(std::chrono::milliseconds(800));
  return {};
}

}  // namespace zorvek::platform
