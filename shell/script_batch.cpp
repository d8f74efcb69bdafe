#include "shell/script_batch.hpp"

namespace zorvek::shell {
namespace {

constexpr std::string_view kOpen = "try{";
constexpr std::string_view kClose = "\n}catch(e){console.error(e)}\n";

}  // namespace

bool ScriptBatch::add(std::string script) {
  const bool was_empty = scripts_.empty();
  scripts_.push_back(std::move(script));
  return was_empty;
}

std::string ScriptBatch::take() {
  std::string joined;
  while (!scripts_.empty()) {
    const std::string& next = scripts_.front();
    const std::size_t wrapped = kOpen.size() + next.size() + kClose.size();
    if (!joined.empty() && joined.size() + wrapped > limit_) break;
    joined += kOpen;
    joined += next;
    joined += kClose;
    scripts_.pop_front();
  }
  return joined;
}

}  // namespace zorvek::shell
