// PPD entries, line by line.
#include "settings_store/ppd_lines.h"

namespace {

// "*Key: value" with blanks around the value trimmed and quotes removed.
bool SplitPpdLine(std::string_view sLine, std::string_view* psKey, std::string_view* psValue) {
  // A line shorter than two characters cannot hold "*Key:". "*%" starts a PPD comment.
  if (sLine.size() < 2 || sLine[0] != '*' || sLine[1] == '%') return false;
  const size_t nColon = sLine.find(':');
  if (nColon == std::string_view::npos) return false;
  const std::string_view sKey = sLine.substr(1, nColon - 1);
  // A choice line such as "*PageSize A4/A4: ..." has a blank in what comes before its first colon,
  // so it is skipped.
  if (sKey.find_first_of(" \t/") != std::string_view::npos) return false;  // an option choice
  std::string_view sValue = sLine.substr(nColon + 1);
  while (!sValue.empty() && (sValue.front() == ' ' || sValue.front() == '\t')) sValue.remove_prefix(1);
  // The '\r' is trimmed so that lines ending in "\r\n" give the same value.
  while (!sValue.empty() && (sValue.back() == ' ' || sValue.back() == '\t' || sValue.back() == '\r')) {
    sValue.remove_suffix(1);
  }
  // Quotes are removed only when both ends have one; a value with just an opening quote keeps it.
  if (sValue.size() >= 2 && sValue.front() == '"' && sValue.back() == '"') {
    sValue = sValue.substr(1, sValue.size() - 2);
  }
  *psKey = sKey;
  *psValue = sValue;
  return true;
}

}  // namespace

bool NextPpdEntry(std::string_view* psRest, std::string_view* psKey, std::string_view* psValue) {
  while (!psRest->empty()) {
    const size_t nEnd = psRest->find('\n');
    const std::string_view sLine = psRest->substr(0, nEnd);
    // A last line with no '\n' takes up the rest of the text.
    psRest->remove_prefix(nEnd == std::string_view::npos ? psRest->size() : nEnd + 1);
    // Key and value are views into the caller's text, so that text must outlive them.
    if (sLine.size() <= kMaxPpdLine && SplitPpdLine(sLine, psKey, psValue)) return true;
  }
  return false;
}

int ReadPpdText(FILE* pFile, std::string* psText) {
  char achBuf[8192];
  size_t nRead;
  while ((nRead = fread(achBuf, 1, sizeof achBuf, pFile)) > 0) {
    // The size is checked before appending, so *psText never goes past kMaxPpdSize; the rest of
    // the file stays unread.
    if (psText->size() + nRead > kMaxPpdSize) return 1;
    psText->append(achBuf, nRead);
  }
  return ferror(pFile) != 0 ? -1 : 0;
}
