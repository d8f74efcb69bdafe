#include "maintenance/memory_op.hpp"

#include <fmt/format.h>

namespace zorvek::maintenance {

std::expected<void, StartError> run_memory_op(std::string_view op, std::string_view,
                                              const state::AppHandle&, state::ShipState&) {
  return std::unexpected(StartError{fmt::format("{} is not available yet", op)});
}

}  // namespace zorvek::maintenance
