/*
 * Checks a name and cuts it into three-letter phonemes. The steps rely on each other:
 * validate_name lets only '-' and a to z through after the '~', strip_separators takes the '-'
 * out, and split_phonemes then returns views into the stripped string, which has to outlive them.
 */
#include "sigil/internal/phonemes.hpp"

#include "base/text.hpp"

namespace zorvek::sigil::internal {

std::expected<void, SigilError> validate_name(std::string_view patp) {
  if (patp.empty()) return std::unexpected(SigilError{SigilErrorKind::EmptyName, {}, 0, 0});
  if (patp.front() != '~')
    return std::unexpected(SigilError{SigilErrorKind::MissingTilde, {}, 0, 0});
  // The size test comes first so that patp[1] exists.
  if (patp.size() == 1 || patp[1] == '-' || patp.back() == '-')
    return std::unexpected(SigilError{SigilErrorKind::InvalidSeparator, {}, 0, 0});
  for (std::size_t pos = 1; pos < patp.size();) {
    const char byte = patp[pos];
    if (byte == '-' || (byte >= 'a' && byte <= 'z')) {
      ++pos;
      continue;
    }
    // The page shows the character itself; a byte that is no UTF-8 at all shows as U+FFFD so
    // the error text stays valid text.
    SigilError error{SigilErrorKind::InvalidCharacter, {}, 0, 0};
    base::append_utf8(error.text, base::decode_one(patp, pos).value_or(U'\uFFFD'));
    return std::unexpected(std::move(error));
  }
  return {};
}

std::string strip_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '-') out += c;
  return out;
}

std::vector<std::string_view> split_phonemes(std::string_view letters) {
  std::vector<std::string_view> out;
  out.reserve(letters.size() / 3);
  // A remainder of one or two letters is dropped without an error, so the caller has to check the
  // length first.
  for (std::size_t pos = 0; pos + 3 <= letters.size(); pos += 3)
    out.push_back(letters.substr(pos, 3));
  return out;
}

std::expected<std::size_t, SigilError> symbol_count(std::size_t phonemes) {
  // Zero comes back as zero; above two the count is rounded up, 3 to 4 and 9 to 16.
  if (phonemes <= 2) return phonemes;
  if (phonemes <= 4) return 4;
  if (phonemes <= 8) return 8;
  if (phonemes <= 16) return 16;
  return std::unexpected(SigilError{SigilErrorKind::UnsupportedSymbolCount, {}, phonemes, 0});
}

}  // namespace zorvek::sigil::internal
