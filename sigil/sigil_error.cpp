/*
 * Turns a SigilError into one line of display text by switching on its kind. Only the kinds whose
 * message has a placeholder read text, count or index, so for the rest those fields may keep their
 * defaults.
 */
#include "sigil/sigil_error.hpp"

#include <fmt/format.h>

namespace zorvek::sigil {

std::string display_text(const SigilError& error) {
  switch (error.kind) {
    case SigilErrorKind::EmptyName:
      return "@p value is empty";
    case SigilErrorKind::MissingTilde:
      return "@p value must start with '~'";
    case SigilErrorKind::InvalidCharacter:
      return fmt::format("@p value contains invalid character '{}'", error.text);
    case SigilErrorKind::BadPhonemeLength:
      return "@p value must use 3-letter phonemes";
    case SigilErrorKind::InvalidSeparator:
      return "@p value has an invalid separator";
    case SigilErrorKind::SymbolIndexOutOfRange:
      return fmt::format("symbol index {} is out of range for symbol count {}", error.index,
                         error.count);
    case SigilErrorKind::UnsupportedSymbolCount:
      return fmt::format("@p value resolves to unsupported symbol count {}", error.count);
    case SigilErrorKind::UnknownPhoneme:
      return fmt::format("no sigil symbol is defined for phoneme '{}'", error.text);
  }
  // Reached only for a value outside the cases above. A kind added to the enum without its own
  // case would come out as an empty string.
  return {};
}

}  // namespace zorvek::sigil
