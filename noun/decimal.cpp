#include "noun/decimal.hpp"

#include <algorithm>
#include <vector>

namespace zorvek::noun {
namespace {

// Numbers in base 10^9, least significant limb first.
using Decimal = std::vector<std::uint32_t>;
constexpr std::uint32_t kBase = 1'000'000'000;
// Below this many limbs the schoolbook product beats splitting.
constexpr std::size_t kSchoolbookLimbs = 48;
// Below this many 32-bit binary limbs, repeated division by 10^9 is the cheaper conversion.
constexpr std::size_t kDirectLimbs = 64;

void trim(Decimal& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// a += b x 10^(9 x at).
void add_at(Decimal& a, const std::uint32_t* b, std::size_t b_size, std::size_t at) {
  if (a.size() < at + b_size) a.resize(at + b_size, 0);
  std::uint32_t carry = 0;
  std::size_t i = 0;
  for (; i < b_size; ++i) {
    const std::uint32_t sum = a[at + i] + b[i] + carry;  // below 2 x 10^9: no overflow
    carry = sum >= kBase ? 1 : 0;
    a[at + i] = sum - carry * kBase;
  }
  for (std::size_t k = at + i; carry != 0; ++k) {
    if (k == a.size()) a.push_back(0);
    const std::uint32_t sum = a[k] + carry;
    carry = sum >= kBase ? 1 : 0;
    a[k] = sum - carry * kBase;
  }
}

// a -= b, where a >= b.
void subtract(Decimal& a, const Decimal& b) {
  std::uint32_t borrow = 0;
  for (std::size_t i = 0; i < a.size() && (i < b.size() || borrow != 0); ++i) {
    const std::uint64_t take = std::uint64_t{i < b.size() ? b[i] : 0} + borrow;
    if (a[i] >= take) {
      a[i] = static_cast<std::uint32_t>(a[i] - take);
      borrow = 0;
    } else {
      a[i] = static_cast<std::uint32_t>(a[i] + kBase - take);
      borrow = 1;
    }
  }
  trim(a);
}

Decimal sum_of(const std::uint32_t* a, std::size_t a_size, const std::uint32_t* b,
               std::size_t b_size) {
  Decimal out(a, a + a_size);
  add_at(out, b, b_size, 0);
  return out;
}

Decimal schoolbook(const std::uint32_t* a, std::size_t a_size, const std::uint32_t* b,
                   std::size_t b_size) {
  Decimal out(a_size + b_size, 0);
  for (std::size_t i = 0; i < a_size; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b_size; ++j) {
      // At most 10^9 + (10^9 - 1)^2 + 10^9: well inside 64 bits.
      const std::uint64_t t = out[i + j] + std::uint64_t{a[i]} * b[j] + carry;
      out[i + j] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    for (std::size_t k = i + b_size; carry != 0; ++k) {
      const std::uint64_t t = out[k] + carry;
      out[k] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
  }
  trim(out);
  return out;
}

// Karatsuba: three half-size products instead of four, so n limbs cost about n^1.585 steps.
Decimal multiply(const std::uint32_t* a, std::size_t a_size, const std::uint32_t* b,
                 std::size_t b_size) {
  if (a_size < b_size) {
    std::swap(a, b);
    std::swap(a_size, b_size);
  }
  if (b_size == 0) return {};
  if (b_size < kSchoolbookLimbs) return schoolbook(a, a_size, b, b_size);
  const std::size_t half = (a_size + 1) / 2;
  if (b_size <= half) {
    // Lopsided: the long side in pieces as long as the short one.
    Decimal out;
    for (std::size_t at = 0; at < a_size; at += b_size) {
      const Decimal part = multiply(a + at, std::min(b_size, a_size - at), b, b_size);
      add_at(out, part.data(), part.size(), at);
    }
    trim(out);
    return out;
  }
  const Decimal low = multiply(a, half, b, half);
  const Decimal high = multiply(a + half, a_size - half, b + half, b_size - half);
  const Decimal a_sum = sum_of(a, half, a + half, a_size - half);
  const Decimal b_sum = sum_of(b, half, b + half, b_size - half);
  Decimal middle = multiply(a_sum.data(), a_sum.size(), b_sum.data(), b_sum.size());
  subtract(middle, low);
  subtract(middle, high);
  Decimal out = low;
  add_at(out, middle.data(), middle.size(), half);
  add_at(out, high.data(), high.size(), 2 * half);
  trim(out);
  return out;
}

// A few binary limbs: divide by 10^9 until nothing is left.
Decimal convert_directly(const std::uint32_t* binary, std::size_t size) {
  std::vector<std::uint32_t> rest(binary, binary + size);  // least significant first
  Decimal out;
  while (!rest.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = rest.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | rest[i];
      rest[i] = static_cast<std::uint32_t>(current / kBase);
      remainder = current % kBase;
    }
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
    out.push_back(static_cast<std::uint32_t>(remainder));
  }
  return out;
}

// 2^(32 x 2^k) in base 10^9, squared up from 2^32 as the conversion needs them.
class PowersOfTwo {
 public:
  const Decimal& get(std::size_t k) {
    if (powers_.empty()) powers_.push_back({294'967'296, 4});
    while (powers_.size() <= k) {
      const Decimal& last = powers_.back();
      powers_.push_back(multiply(last.data(), last.size(), last.data(), last.size()));
    }
    return powers_[k];
  }

 private:
  std::vector<Decimal> powers_;
};

// Splits the binary number in a low half of 2^k limbs and the rest, converts both and joins them
// as high x 2^(32 x 2^k) + low: the work is a few products per level, not a division of the
// whole number for every nine digits.
Decimal convert(const std::uint32_t* binary, std::size_t size, PowersOfTwo& powers) {
  while (size > 0 && binary[size - 1] == 0) --size;
  if (size <= kDirectLimbs) return convert_directly(binary, size);
  std::size_t k = 0;
  while ((std::size_t{2} << k) < size) ++k;
  const std::size_t split = std::size_t{1} << k;
  const Decimal low = convert(binary, split, powers);
  const Decimal high = convert(binary + split, size - split, powers);
  const Decimal& scale = powers.get(k);
  Decimal out = multiply(high.data(), high.size(), scale.data(), scale.size());
  add_at(out, low.data(), low.size(), 0);
  trim(out);
  return out;
}

}  // namespace

std::string decimal_text(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint32_t> binary((bytes.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    binary[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
  }
  PowersOfTwo powers;
  const Decimal digits = convert(binary.data(), binary.size(), powers);
  if (digits.empty()) return "0";
  std::string text = std::to_string(digits.back());
  text.reserve(text.size() + 9 * (digits.size() - 1));
  char group[9];
  for (std::size_t i = digits.size() - 1; i-- > 0;) {
    std::uint32_t limb = digits[i];
    for (int d = 8; d >= 0; --d) {
      group[d] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
    text.append(group, 9);
  }
  return text;
}

}  // namespace zorvek::noun
