#include "ships/pier_size.hpp"

namespace zorvek::ships {

std::expected<std::uint64_t, std::string> refresh_ship_size(std::string_view,
                                                            const state::AppHandle&,
                                                            state::ShipState&) {
  // Pier sizes arrive with the maintenance subsystem; every caller already ignores a failure.
  return std::unexpected("Pier sizes are not measured yet");
}

}  // namespace zorvek::ships
