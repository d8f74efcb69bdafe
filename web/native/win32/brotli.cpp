#include "web/native/brotli.hpp"

namespace zorvek::web {

// The Windows tree holds no window and no page files (libbrotli is not part of it), so there is
// nothing to decompress: every stream counts as unreadable.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t>) {
  return std::nullopt;
}

}  // namespace zorvek::web
