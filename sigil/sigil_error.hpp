// Why a sigil could not be drawn, and the text the page shows for it.
#pragma once

#include <cstddef>
#include <string>

namespace zorvek::sigil {

enum class SigilErrorKind {
  EmptyName,
  MissingTilde,
  InvalidCharacter,
  BadPhonemeLength,
  InvalidSeparator,
  SymbolIndexOutOfRange,
  UnsupportedSymbolCount,
  UnknownPhoneme,
};

struct SigilError {
  SigilErrorKind kind = SigilErrorKind::EmptyName;
  // The offending character (InvalidCharacter) or phoneme (UnknownPhoneme), as UTF-8.
  std::string text;
  // The symbol count (SymbolIndexOutOfRange, UnsupportedSymbolCount).
  std::size_t count = 0;
  // The symbol index (SymbolIndexOutOfRange).
  std::size_t index = 0;

  friend bool operator==(const SigilError&, const SigilError&) = default;
};

// The display text, for example "no sigil symbol is defined for phoneme 'abc'".
[[nodiscard]] std::string display_text(const SigilError& error);

}  // namespace zorvek::sigil
