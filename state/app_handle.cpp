/*
 * Holds the shared sink and state for its copies and forwards events to the sink; without a sink,
 * events are dropped.
 */
#include "state/app_handle.hpp"

#include <utility>

namespace zorvek::state {

AppHandle::AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<ShipState> state,
                     std::filesystem::path resources_dir, std::filesystem::path exe_dir)
    : sink_(std::move(sink)),
      state_(std::move(state)),
      resources_dir_(std::move(resources_dir)),
      exe_dir_(std::move(exe_dir)) {}

void AppHandle::emit(std::string_view event, const Json& payload) const noexcept {
  if (!sink_) return;
  // The method is noexcept, so an exception leaving it would end the program.
  try {
    sink_->emit(event, payload);
  } catch (...) {
    // A failed emission is ignored by every emitter.
  }
}

}  // namespace zorvek::state
