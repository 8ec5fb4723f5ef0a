// Job settings from the rc file and the paper information files. Every token
// and line of these files is read within fixed bounds: a token of any length,
// an overlong line or an overflowing number gives a format error, never an
// overrun.
#include "filter/job_settings.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halftone/dither_set.h"
#include "src_header/printer_paths.h"
#include "src_header/qxfiletool.h"

namespace {

// Header tokens at the start of the paper list.
constexpr int kPaperListHeaderTokens = 4;
// Characters of a paper-list key kept for the comparison with the page size.
constexpr size_t kKeyTokenSize = 1025;
// Path buffers.
constexpr size_t kPathSize = 1024;
// Integers after the key in ImagingArea and PaperDimension entries.
constexpr int kImagingAreaValues = 4;
constexpr int kPaperDimensionValues = 2;

// Status codes of the settings steps.
constexpr int kStatusCannotOpen = 1;
constexpr int kStatusBadPrinterName = 5;
constexpr int kStatusBadFormat = 6;
constexpr int kStatusNotFound = 7;
constexpr int kStatusBadImagingArea = 13;
constexpr int kStatusBadPaperDimension = 14;

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Selection parameters copied into the job as inner values.
struct InnerValueField {
  int nId;
  int16_t FilterJob::*pField;
};

constexpr std::array<InnerValueField, 13> kInnerValueFields = {{
    {kParamMediaType, &FilterJob::nMediaType},
    {kParamResolution, &FilterJob::nResolution},
    {kParamPageSize, &FilterJob::nPageSize},
    {kParamInputSlot, &FilterJob::nInputSlot},
    {kParamMonoColor, &FilterJob::nMonoColor},
    {kParamCollate, &FilterJob::nCollate},
    {kParamColorMatching, &FilterJob::nColorMatching},
    {kParamEnhanceBlkPrt, &FilterJob::nEnhanceBlackPrint},
    {kParamImproveOutput, &FilterJob::nImproveOutput},
    {kParamDuplex, &FilterJob::nDuplex},
    {kParamTonerSave, &FilterJob::nTonerSave},
    {kParamGray, &FilterJob::nGray},
    {kParamReverse, &FilterJob::nReverse},
}};

// Numeric parameters copied into the job as numbers.
constexpr std::array<InnerValueField, 7> kNumericFields = {{
    {kParamCopies, &FilterJob::nCopies},
    {kParamBrightness, &FilterJob::nBrightness},
    {kParamContrast, &FilterJob::nContrast},
    {kParamRedKey, &FilterJob::nRedKey},
    {kParamGreenKey, &FilterJob::nGreenKey},
    {kParamBlueKey, &FilterJob::nBlueKey},
    {kParamSaturation, &FilterJob::nSaturation},
}};

bool IsBlank(int ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool IsDigit(int ch) {
  return ch >= '0' && ch <= '9';
}

// Skips whitespace; the first other character stays unread.
void SkipSpaceInFile(FILE* pFile) {
  int ch;
  while ((ch = fgetc(pFile)) != EOF && IsBlank(ch)) {
  }
  if (ch != EOF) ungetc(ch, pFile);
}

// Reads a whitespace-delimited token of any length, keeping its first
// nSize - 1 characters. False when the input ends before the token.
bool ReadFileToken(FILE* pFile, char* pszBuf, size_t nSize) {
  SkipSpaceInFile(pFile);
  size_t nLen = 0;
  int ch;
  while ((ch = fgetc(pFile)) != EOF && !IsBlank(ch)) {
    if (nLen + 1 < nSize) pszBuf[nLen++] = static_cast<char>(ch);
  }
  if (ch != EOF) ungetc(ch, pFile);
  pszBuf[nLen] = '\0';
  return nLen > 0;
}

// Accumulates one more decimal digit; false once the value leaves the int range.
bool AddDigit(long* pnValue, int nDigit) {
  if (*pnValue > (static_cast<long>(INT_MAX) + 1 - nDigit) / 10) return false;
  *pnValue = *pnValue * 10 + nDigit;
  return true;
}

// Reads a decimal integer after optional whitespace: an optional sign and at
// least one digit. False for no digits or a value outside the int range.
bool ReadFileInt(FILE* pFile, int* pnValue) {
  SkipSpaceInFile(pFile);
  int ch = fgetc(pFile);
  bool bNegative = false;
  if (ch == '+' || ch == '-') {
    bNegative = ch == '-';
    ch = fgetc(pFile);
  }
  if (!IsDigit(ch)) {
    if (ch != EOF) ungetc(ch, pFile);
    return false;
  }
  long nValue = 0;
  bool bInRange = true;
  for (; IsDigit(ch); ch = fgetc(pFile)) {
    bInRange = bInRange && AddDigit(&nValue, ch - '0');
  }
  if (ch != EOF) ungetc(ch, pFile);
  if (!bInRange || (!bNegative && nValue > INT_MAX)) return false;
  *pnValue = static_cast<int>(bNegative ? -nValue : nValue);
  return true;
}

// The same scanner over one line of text.
class LineScanner {
 public:
  explicit LineScanner(std::string_view sLine) : m_sRest(sLine) {}

  bool Token() {
    SkipSpace();
    size_t nLen = 0;
    while (nLen < m_sRest.size() && !IsBlank(static_cast<unsigned char>(m_sRest[nLen]))) ++nLen;
    m_sRest.remove_prefix(nLen);
    return nLen > 0;
  }

  bool Int(int* pnValue) {
    SkipSpace();
    size_t nPos = 0;
    bool bNegative = false;
    if (nPos < m_sRest.size() && (m_sRest[nPos] == '+' || m_sRest[nPos] == '-')) {
      bNegative = m_sRest[nPos] == '-';
      ++nPos;
    }
    if (nPos >= m_sRest.size() || !IsDigit(static_cast<unsigned char>(m_sRest[nPos]))) return false;
    long nValue = 0;
    bool bInRange = true;
    for (; nPos < m_sRest.size() && IsDigit(static_cast<unsigned char>(m_sRest[nPos])); ++nPos) {
      bInRange = bInRange && AddDigit(&nValue, m_sRest[nPos] - '0');
    }
    m_sRest.remove_prefix(nPos);
    if (!bInRange || (!bNegative && nValue > INT_MAX)) return false;
    *pnValue = static_cast<int>(bNegative ? -nValue : nValue);
    return true;
  }

 private:
  void SkipSpace() {
    while (!m_sRest.empty() && IsBlank(static_cast<unsigned char>(m_sRest.front()))) {
      m_sRest.remove_prefix(1);
    }
  }

  std::string_view m_sRest;
};

// Reads one line of at most nSize - 1 characters without its line feed. The
// rest of a longer line is skipped, so it never passes for a line of its own.
bool ReadPaperLine(char* pszBuf, int nSize, FILE* pFile) {
  if (fgets(pszBuf, nSize, pFile) == nullptr) return false;
  const size_t nLen = strlen(pszBuf);
  if (nLen > 0 && pszBuf[nLen - 1] == '\n') {
    pszBuf[nLen - 1] = '\0';
    return true;
  }
  int ch;
  while ((ch = fgetc(pFile)) != EOF && ch != '\n') {
  }
  return true;
}

bool KeyMatches(std::string_view sText, std::string_view sKey) {
  return sText.size() > sKey.size() && sText.compare(0, sKey.size(), sKey) == 0 &&
         sText[sKey.size()] == ':';
}

// Reports a printer file that cannot be opened, with its full path even when
// that path did not fit the path buffer.
int ReportUnopenable(const char* pszPrinter, PrinterFile eFile) {
  const char* pszRoot = GetPrintersRoot();
  std::vector<char> achPath(strlen(pszRoot) + strlen(pszPrinter) + 64);
  if (BuildPrinterPath(achPath.data(), achPath.size(), pszPrinter, eFile) != 0) {
    return ReportError(kStatusCannotOpen, pszPrinter);
  }
  return ReportError(kStatusCannotOpen, achPath.data());
}

// Opens a printer file; null when its path does not fit or the open fails.
FilePtr OpenPrinterFile(const char* pszPrinter, PrinterFile eFile) {
  std::array<char, kPathSize> achPath{};
  if (BuildPrinterPath(achPath.data(), achPath.size(), pszPrinter, eFile) != 0) return nullptr;
  return FilePtr(fopen(achPath.data(), "r"));
}

// Scans the first entry line of the key: 1 found and complete, 0 found but
// malformed, -1 no entry. The integers go to pnValues.
int ScanPaperEntry(FILE* pFile, std::string_view sKey, int* pnValues, int nCount) {
  std::array<char, kLineBufferSize> achLine{};
  while (ReadPaperLine(achLine.data(), static_cast<int>(achLine.size()), pFile)) {
    if (!KeyMatches(achLine.data(), sKey)) continue;
    LineScanner scan(achLine.data());
    if (!scan.Token()) return 0;
    for (int i = 0; i < nCount; ++i) {
      if (!scan.Int(&pnValues[i])) return 0;
    }
    return 1;
  }
  return -1;
}

}  // namespace

int LoadJobSettings(FilterJob* pJob) {
  const int nStatus = LoadRcFile(pJob->pszRcPath, &g_RcInfo);
  if (nStatus != 0) return nStatus;
  return ApplyRcSettings(&g_RcInfo, pJob);
}

int ApplyRcSettings(RcInfo* pRcInfo, FilterJob* pJob) {
  // The printer name becomes part of file paths.
  if (!IsValidPrinterName(pRcInfo->szPrinterName)) {
    return ReportError(kStatusBadPrinterName, nullptr);
  }
  static_assert(sizeof pJob->szPrinterName == sizeof pRcInfo->szPrinterName, "name sizes");
  memcpy(pJob->szPrinterName, pRcInfo->szPrinterName, sizeof pJob->szPrinterName);
  pJob->szPrinterName[sizeof pJob->szPrinterName - 1] = '\0';

  for (const InnerValueField& field : kInnerValueFields) {
    pJob->*field.pField = GetPjpInnerValue(field.nId, pRcInfo);
  }
  for (const InnerValueField& field : kNumericFields) {
    pJob->*field.pField = pRcInfo->pParams[field.nId].nValue;
  }

  int nStatus = ReadPaperList(pJob->pszPaperListPath, pJob);
  if (nStatus != 0) return nStatus;
  nStatus = ReadPaperFiles(pJob, pRcInfo);
  if (nStatus != 0) return nStatus;
  pJob->nRowBytes = 3 * pJob->nImageWidth;
  return 0;
}

int ReadPaperList(const char* pszPath, FilterJob* pJob) {
  const char* pszKey = GetSelectedKey("PageSize");
  if (pszKey == nullptr) pszKey = "";
  const std::string_view sKey(pszKey);

  FilePtr pFile(fopen(pszPath, "r"));
  if (!pFile) return ReportError(kStatusCannotOpen, pszPath);

  std::vector<char> achToken(kKeyTokenSize + 1);
  int nResult = kStatusNotFound;
  bool bHeaderRead = false;
  while (!feof(pFile.get())) {
    if (!bHeaderRead) {
      bHeaderRead = true;
      int nTokens = 0;
      while (nTokens < kPaperListHeaderTokens &&
             ReadFileToken(pFile.get(), achToken.data(), achToken.size())) {
        ++nTokens;
      }
      if (nTokens < kPaperListHeaderTokens) {
        nResult = kStatusBadFormat;
        break;
      }
      continue;
    }
    int nWidth = 0;
    int nHeight = 0;
    if (!ReadFileToken(pFile.get(), achToken.data(), achToken.size()) ||
        !ReadFileInt(pFile.get(), &nWidth) || !ReadFileInt(pFile.get(), &nHeight)) {
      nResult = kStatusBadFormat;
      break;
    }
    SkipSpaceInFile(pFile.get());
    if (!KeyMatches(achToken.data(), sKey)) continue;
    // The band driver takes lines of 1 to 5760 pixels; the page height is a
    // 16-bit line count.
    if (nWidth < 1 || nWidth > kMaxRasterWidth || nHeight < 0 || nHeight > INT16_MAX) {
      nResult = kStatusBadFormat;
      break;
    }
    pJob->nImageWidth = static_cast<int16_t>(nWidth);
    pJob->nImageHeight = static_cast<int16_t>(nHeight);
    nResult = 0;
    break;
  }
  pFile.reset();
  if (nResult != 0) ReportError(nResult, pszKey);
  return nResult;
}

int ReadPaperFiles(FilterJob* pJob, RcInfo* pRcInfo) {
  const char* pszKey = GetSelectedKey("PageSize", pRcInfo);
  if (pszKey == nullptr) pszKey = "";
  const std::string_view sKey(pszKey);
  const char* pszPrinter = pRcInfo->szPrinterName;

  FilePtr pArea = OpenPrinterFile(pszPrinter, kPrinterImagingArea);
  if (!pArea) return ReportUnopenable(pszPrinter, kPrinterImagingArea);
  std::array<int, kImagingAreaValues> anArea{};
  const int nAreaFound = ScanPaperEntry(pArea.get(), sKey, anArea.data(), kImagingAreaValues);
  pArea.reset();
  if (nAreaFound == 0) return kStatusBadImagingArea;
  if (nAreaFound == 1) pJob->nMarginLeft = static_cast<int16_t>(anArea[0]);

  FilePtr pDimension = OpenPrinterFile(pszPrinter, kPrinterPaperDimension);
  if (!pDimension) return ReportUnopenable(pszPrinter, kPrinterPaperDimension);
  std::array<int, kPaperDimensionValues> anPaper{};
  const int nPaperFound =
      ScanPaperEntry(pDimension.get(), sKey, anPaper.data(), kPaperDimensionValues);
  pDimension.reset();

  int nResult = 0;
  if (nPaperFound == 0) {
    nResult = kStatusBadPaperDimension;
  } else if (nAreaFound < 0 || nPaperFound < 0) {
    nResult = kStatusNotFound;
  } else {
    const long nWidth = anPaper[0];
    const long nLength = anPaper[1];
    pJob->nPaperWidth = static_cast<int16_t>(nWidth);
    pJob->nPaperLength = static_cast<int16_t>(nLength);
    pJob->nAreaBottomFromTop = static_cast<int16_t>(nLength - anArea[1]);
    pJob->nAreaLeftFromRight = static_cast<int16_t>(nWidth - anArea[0]);
    pJob->nMarginTop = static_cast<int16_t>(nLength - anArea[3]);
  }
  if (nResult != 0) ReportError(nResult, pszKey);
  return nResult;
}

int SetLutDirectory(const FilterJob* pJob) {
  if (BuildPrinterPath(g_szLutDir, sizeof g_szLutDir, pJob->szPrinterName, kPrinterLutDir) != 0) {
    return ReportUnopenable(pJob->szPrinterName, kPrinterLutDir);
  }
  return 0;
}
