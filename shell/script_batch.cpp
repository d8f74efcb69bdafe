#include "shell/script_batch.hpp"

#include <fmt/format.h>

namespace zorvek::shell {
namespace {

constexpr std::string_view kOpen = "window.__ZORVEK_NATIVE__.deliver(\"";
constexpr std::string_view kClose = "\")";

// Writes JSON text into a double-quoted script string. The text is valid JSON, so only quotes
// and backslashes need escaping; control characters and the two line separators, which older
// script engines do not take inside a string, are escaped as well.
void append_quoted(std::string& out, std::string_view json) {
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else if (c == 0xE2 && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string event_item(std::string_view name, std::string_view payload) {
  return fmt::format("[0,{},{}]", name, payload);
}

std::string answer_item(std::uint64_t id, bool ok, std::string_view value) {
  return fmt::format("[1,{},{},{}]", id, ok, value);
}

std::string ScriptBatch::take() {
  if (items_.empty()) return {};
  std::string json = "[";
  std::size_t taken = 0;
  while (!items_.empty()) {
    const std::string& next = items_.front();
    if (taken > 0 && json.size() + next.size() + 1 > limit_) break;
    if (taken++ > 0) json += ',';
    json += next;
    items_.pop_front();
  }
  json += ']';
  std::string script(kOpen);
  script.reserve(kOpen.size() + json.size() + json.size() / 8 + kClose.size());
  append_quoted(script, json);
  script += kClose;
  return script;
}

}  // namespace zorvek::shell
