// The reading rules of the paper files (paper list, ImagingArea and
// PaperDimension), shared by the job settings and the printer catalogue:
// whitespace-separated tokens, decimal integers in the int range, and entry
// keys followed by ":".
#pragma once

#include <string_view>

bool IsPaperBlank(int ch);
bool IsPaperDigit(int ch);

// Accumulates one more decimal digit; false once the value leaves the int
// range (a magnitude of INT_MAX + 1 still fits, for INT_MIN).
bool AddDecimalDigit(long* pnValue, int nDigit);

// Tokens and integers over a text; every read stays within the text.
class TextScanner {
 public:
  explicit TextScanner(std::string_view sText) : m_sRest(sText) {}

  // The next token (into *psToken when given); false when none is left.
  bool Token(std::string_view* psToken = nullptr);
  // An optional sign and at least one digit, within the int range.
  bool Int(int* pnValue);
  // True when only whitespace is left.
  bool AtEnd();

 private:
  void SkipSpace();

  std::string_view m_sRest;
};

// True when sText begins with sKey followed by ":".
bool KeyMatches(std::string_view sText, std::string_view sKey);
