#include "channels/internal/bounded_run.hpp"

#include <stop_token>
#include <utility>

#include "channels/call_bound.hpp"
#include "channels/internal/bounded.hpp"
#include "platform/run_capture.hpp"

namespace zorvek::channels::internal {

namespace {

// The program's run to its end; a stop asked for on `stop` kills it.
std::function<std::expected<ClickRun, std::string>()> run_to_end(std::vector<std::string> argv,
                                                                 std::stop_token stop) {
  return [argv = std::move(argv), stop]() -> std::expected<ClickRun, std::string> {
    auto run = platform::run_capture(argv, {}, stop);
    if (!run) return std::unexpected(run.error());
    return ClickRun{static_cast<std::uint32_t>(run->exit_code), std::move(run->out),
                    std::move(run->err)};
  };
}

}  // namespace

std::expected<ClickRun, std::string> run_bounded(std::vector<std::string> argv) {
  std::stop_source give_up;
  auto result = wait_bounded<ClickRun>("click", run_to_end(std::move(argv), give_up.get_token()),
                                       call_bound());
  if (!result) {
    // The program is killed; the work ends with it, and its result is dropped.
    give_up.request_stop();
    return std::unexpected(no_answer_text());
  }
  return std::move(*result);
}

std::expected<StartedRun, std::string> start_bounded(std::vector<std::string> argv) {
  std::stop_source stop;
  auto result = Pending<ClickRun>::start("click", run_to_end(std::move(argv), stop.get_token()));
  if (!result) return std::unexpected(result.error());
  return StartedRun{std::move(stop), std::move(*result)};
}

}  // namespace zorvek::channels::internal
