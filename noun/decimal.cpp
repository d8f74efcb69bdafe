#include "noun/decimal.hpp"

#include <algorithm>
#include <vector>

namespace zorvek::noun {

std::string decimal_text(std::span<const std::uint8_t> bytes) {
  // 32-bit limbs, most significant first, divided by 10^9 until nothing is left: each pass
  // yields nine digits.
  std::vector<std::uint32_t> limbs((bytes.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    limbs[limbs.size() - 1 - i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
  }
  auto first = std::find_if(limbs.begin(), limbs.end(), [](std::uint32_t l) { return l != 0; });
  limbs.erase(limbs.begin(), first);
  if (limbs.empty()) return "0";
  std::string reversed;
  while (!limbs.empty()) {
    std::uint64_t remainder = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t current = (remainder << 32) | limb;
      limb = static_cast<std::uint32_t>(current / 1'000'000'000);
      remainder = current % 1'000'000'000;
    }
    if (limbs.front() == 0) limbs.erase(limbs.begin());
    for (int d = 0; d < 9 && (remainder != 0 || !limbs.empty()); ++d) {
      reversed += static_cast<char>('0' + remainder % 10);
      remainder /= 10;
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace zorvek::noun
