// The reading rules of the paper files.
#include "printer_data/paper_text.h"

#include <climits>

// The blanks are space plus the bytes 9 to 13 (tab, newline, vertical tab, form feed and carriage
// return), independent of the locale.
bool IsPaperBlank(int ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool IsPaperDigit(int ch) {
  return ch >= '0' && ch <= '9';
}

// The bound is checked before multiplying: v*10+d stays within INT_MAX+1 when v is at most
// (INT_MAX+1-d)/10. For 214748364 with digit 8 the result is 2147483648 and is allowed; with digit
// 9 it is refused.
bool AddDecimalDigit(long* pnValue, int nDigit) {
  if (*pnValue > (static_cast<long>(INT_MAX) + 1 - nDigit) / 10) return false;
  *pnValue = *pnValue * 10 + nDigit;
  return true;
}

bool TextScanner::Token(std::string_view* psToken) {
  SkipSpace();
  size_t nLen = 0;
  while (nLen < m_sRest.size() && !IsPaperBlank(static_cast<unsigned char>(m_sRest[nLen]))) {
    ++nLen;
  }
  if (psToken != nullptr) *psToken = m_sRest.substr(0, nLen);
  m_sRest.remove_prefix(nLen);
  return nLen > 0;
}

bool TextScanner::Int(int* pnValue) {
  SkipSpace();
  size_t nPos = 0;
  bool bNegative = false;
  if (nPos < m_sRest.size() && (m_sRest[nPos] == '+' || m_sRest[nPos] == '-')) {
    bNegative = m_sRest[nPos] == '-';
    ++nPos;
  }
  // A sign with no digit after it fails with only the whitespace consumed; the sign stays in the
  // text.
  if (nPos >= m_sRest.size() || !IsPaperDigit(static_cast<unsigned char>(m_sRest[nPos]))) {
    return false;
  }
  long nValue = 0;
  bool bInRange = true;
  for (; nPos < m_sRest.size() && IsPaperDigit(static_cast<unsigned char>(m_sRest[nPos])); ++nPos) {
    // Digits are still consumed after the range is left, so on failure the scanner stands after
    // the whole number.
    bInRange = bInRange && AddDecimalDigit(&nValue, m_sRest[nPos] - '0');
  }
  m_sRest.remove_prefix(nPos);
  // A positive value may not exceed INT_MAX, while a negative one may reach INT_MAX+1 in
  // magnitude, which is INT_MIN.
  if (!bInRange || (!bNegative && nValue > INT_MAX)) return false;
  *pnValue = static_cast<int>(bNegative ? -nValue : nValue);
  return true;
}

bool TextScanner::AtEnd() {
  SkipSpace();
  return m_sRest.empty();
}

void TextScanner::SkipSpace() {
  while (!m_sRest.empty() && IsPaperBlank(static_cast<unsigned char>(m_sRest.front()))) {
    m_sRest.remove_prefix(1);
  }
}

// The ':' must follow the key immediately, so "A4" matches "A4:" but neither "A4x:" nor a bare
// "A4".
bool KeyMatches(std::string_view sText, std::string_view sKey) {
  return sText.size() > sKey.size() && sText.compare(0, sKey.size(), sKey) == 0 &&
         sText[sKey.size()] == ':';
}
