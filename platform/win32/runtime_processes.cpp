#include "platform/runtime_processes.hpp"

#include "platform/current_process.hpp"
#include "platform/run_capture.hpp"

namespace zorvek::platform {

std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path) {
  auto query = runtime_process_query(pier_path, current_process_id());
  auto run = run_capture(std::move(query.argv), std::move(query.env));
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) {
    return std::unexpected("The process query failed with exit code " +
                           std::to_string(run->exit_code) + ": " + run->err);
  }
  // The script ends its answer with "end": a PowerShell that exits 0 without running it (a
  // stand-in, or one that policy stops) must not read as "no runtimes are running".
  if (!query_answered(run->out)) return std::unexpected("The process query gave no answer");
  return parse_process_ids(run->out);
}

}  // namespace zorvek::platform
