/*
 * Decodes, checks, trims, counts and cuts UTF-8 text one sequence at a time. Nearly everything
 * rests on valid_sequence_length, which judges the bytes at a position and gives 0 for invalid
 * ones; each caller then decides whether to stop, step over one byte or write a replacement. The
 * trimming functions return views into the caller's bytes, so those bytes must outlive the result.
 */
#include "base/text.hpp"

namespace zorvek::base {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // These eleven code points and the fourteen cases above make up the 25.
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Length of the valid sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  // Bounds for the second byte only, narrowed below for some lead bytes; later bytes use the full
  // 0x80 to 0xBF. E0 80 AF fails because 0x80 is under the 0xA0 that E0 demands.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. They end in the
  // last branch, with lone continuation bytes and F5 to FF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    // A sequence cut off by the end of the text is invalid, and this test also keeps the next read
    // in bounds.
    if (pos + i >= s.size()) return 0;
    const unsigned char b = byte(pos + i);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
  }
  return len;
}

// Length of the maximal subpart of an invalid sequence at `pos` (at least 1).
std::size_t maximal_subpart(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  // The lead byte always belongs to the subpart, so the result is at least 1. E2 82 before "x"
  // gives 2, while ED A0 80 gives 1, as A0 is above the 0x9F allowed after ED.
  std::size_t i = 1;
  for (; i < len && pos + i < s.size(); ++i) {
    const unsigned char b = byte(pos + i);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  return i;
}

char32_t scalar_at(std::string_view s, std::size_t pos, std::size_t len) {
  auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
  };
  // Bytes are masked without checks, so len must come from valid_sequence_length. C3 B6 gives
  // (0x03 << 6) | 0x36 = 0xF6.
  switch (len) {
    case 1:
      return byte(pos);
    case 2:
      return ((byte(pos) & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    case 3:
      return ((byte(pos) & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
    default:
      return ((byte(pos) & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
             ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
  }
}

}  // namespace

std::optional<char32_t> decode_one(std::string_view bytes, std::size_t& pos) {
  if (pos >= bytes.size()) return std::nullopt;
  const std::size_t len = valid_sequence_length(bytes, pos);
  if (len == 0) return std::nullopt;
  const char32_t c = scalar_at(bytes, pos, len);
  pos += len;
  return c;
}

// The caller must pass a scalar value: surrogates and numbers above U+10FFFF are not checked for
// here.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves a copy, so pos still points at the first kept character when the loop stops.
    std::size_t next = pos;
    auto c = decode_one(text, next);
    if (!c || !is_white_space(*c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last sequence (at most 4 bytes back).
    std::size_t start = end - 1;
    // Continuation bytes have the form 10xxxxxx; stepping back stops at the first byte that is not
    // one, or after four bytes.
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    auto c = decode_one(text, next);
    // The sequence must end exactly at end. In a space followed by a stray 0x80, decoding from the
    // space stops one byte short, so nothing is trimmed; without this test the stray byte would go
    // too.
    if (!c || next != end || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    const std::size_t len = valid_sequence_length(text, pos);
    // An invalid byte advances by one, so the loop always ends. A cut E2 82 therefore counts as
    // two here, though decode_utf8_lossy writes a single U+FFFD for it.
    pos += len == 0 ? 1 : len;
  }
  return count;
}

std::string take_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < n && pos < text.size(); ++taken) {
    const std::size_t len = valid_sequence_length(text, pos);
    // Steps just as count_chars does, so the cut never falls inside a valid sequence.
    pos += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, pos));
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = valid_sequence_length(bytes, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size: one invalid byte grows into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = valid_sequence_length(bytes, pos);
    if (len != 0) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += maximal_subpart(bytes, pos);
    }
  }
  return out;
}

}  // namespace zorvek::base
