// Job settings from the rc file and the paper information files. Every token
// and line of these files is read within fixed bounds: a token of any length,
// an overlong line or an overflowing number gives a format error, never an
// overrun. The paper files are opened as settings files: a FIFO, a device or
// a file beyond the size limit counts as a file that cannot be opened.
#include "printer_data/rc_job_settings.h"

#include <array>
#include <climits>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "device/print_settings.h"
#include "printer_data/paper_text.h"
#include "settings_store/printer_paths.h"
#include "settings_store/qxfiletool.h"
#include "settings_store/settings_file.h"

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

// Resolution of the raster and of the image the printer is told, and the
// unit of the paper files' sizes.
constexpr int kDotsPerInch = 600;
constexpr int kPointsPerInch = 72;

// Skips whitespace; the first other character stays unread.
void SkipSpaceInFile(FILE* pFile) {
  int ch;
  while ((ch = fgetc(pFile)) != EOF && IsPaperBlank(ch)) {
  }
  if (ch != EOF) ungetc(ch, pFile);
}

// Reads a whitespace-delimited token of any length, keeping its first
// nSize - 1 characters. False when the input ends before the token.
bool ReadFileToken(FILE* pFile, char* pszBuf, size_t nSize) {
  SkipSpaceInFile(pFile);
  size_t nLen = 0;
  int ch;
  while ((ch = fgetc(pFile)) != EOF && !IsPaperBlank(ch)) {
    if (nLen + 1 < nSize) pszBuf[nLen++] = static_cast<char>(ch);
  }
  if (ch != EOF) ungetc(ch, pFile);
  pszBuf[nLen] = '\0';
  return nLen > 0;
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
  if (!IsPaperDigit(ch)) {
    if (ch != EOF) ungetc(ch, pFile);
    return false;
  }
  long nValue = 0;
  bool bInRange = true;
  for (; IsPaperDigit(ch); ch = fgetc(pFile)) {
    bInRange = bInRange && AddDecimalDigit(&nValue, ch - '0');
  }
  if (ch != EOF) ungetc(ch, pFile);
  if (!bInRange || (!bNegative && nValue > INT_MAX)) return false;
  *pnValue = static_cast<int>(bNegative ? -nValue : nValue);
  return true;
}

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

// Reports a printer file that cannot be opened, with its full path even when
// that path did not fit the path buffer.
int ReportUnopenable(const char* pszPrinter, PrinterFile eFile) {
  std::vector<char> achPath(strlen(GetPrintersRoot()) + strlen(GetSettingsRoot()) +
                            2 * strlen(pszPrinter) + 64);
  if (BuildPrinterPath(achPath.data(), achPath.size(), pszPrinter, eFile) != 0) {
    return ReportError(kStatusCannotOpen, pszPrinter);
  }
  return ReportError(kStatusCannotOpen, achPath.data());
}

// Opens a printer file; null when its path does not fit or the open fails.
SettingsFilePtr OpenPrinterFile(const char* pszPrinter, PrinterFile eFile) {
  std::array<char, kPathSize> achPath{};
  if (BuildPrinterPath(achPath.data(), achPath.size(), pszPrinter, eFile) != 0) return nullptr;
  return SettingsFilePtr(OpenSettingsFile(achPath.data()));
}

// Scans the first entry line of the key: 1 found and complete, 0 found but
// malformed, -1 no entry. The integers go to pnValues.
int ScanPaperEntry(FILE* pFile, std::string_view sKey, int* pnValues, int nCount) {
  std::array<char, kLineBufferSize> achLine{};
  while (ReadPaperLine(achLine.data(), static_cast<int>(achLine.size()), pFile)) {
    if (!KeyMatches(achLine.data(), sKey)) continue;
    TextScanner scan(achLine.data());
    if (!scan.Token()) return 0;
    for (int i = 0; i < nCount; ++i) {
      if (!scan.Int(&pnValues[i])) return 0;
    }
    return 1;
  }
  return -1;
}

}  // namespace

int LoadJobSettings(const char* pszRcPath, const char* pszPaperListPath, JobSettings* pSettings) {
  RcParam aParams[kParamCount];
  RcInfo rcInfo{};
  InitRcInfo(&rcInfo, aParams);
  const int nStatus = LoadRcFile(pszRcPath, &rcInfo);
  if (nStatus != 0) return nStatus;
  return JobSettingsFromRc(&rcInfo, pszPaperListPath, pSettings);
}

void ApplyRcValues(const RcInfo* pRcInfo, JobSettings* pSettings) {
  const auto Inner = [pRcInfo](int nId) { return GetPjpInnerValue(nId, pRcInfo); };
  const auto Number = [pRcInfo](int nId) { return pRcInfo->pParams[nId].nValue; };
  JobSettings& settings = *pSettings;
  settings.eMedia = static_cast<MediaType>(Inner(kParamMediaType));
  settings.eClass = static_cast<PrintClass>(Inner(kParamResolution));
  settings.Geometry.nPaperCode = Inner(kParamPageSize);
  settings.eTray = static_cast<Tray>(Inner(kParamInputSlot));
  settings.eColour = static_cast<ColourMode>(Inner(kParamMonoColor));
  settings.bCollate = Inner(kParamCollate) == 1;
  settings.eMatching = static_cast<ColourMatching>(Inner(kParamColorMatching));
  settings.bEnhanceBlack = Inner(kParamEnhanceBlkPrt) != 0;
  settings.eImprove = static_cast<ImproveOutput>(Inner(kParamImproveOutput));
  settings.eDuplex = static_cast<DuplexMode>(Inner(kParamDuplex));
  settings.bTonerSave = Inner(kParamTonerSave) != 0;
  settings.bImproveGray = Inner(kParamGray) != 0;
  settings.bReverse = Inner(kParamReverse) != 0;
  settings.bSkipBlank = Inner(kParamSkipBlank) == 1;
  settings.nCopies = Number(kParamCopies);
  settings.nBrightness = Number(kParamBrightness);
  settings.nContrast = Number(kParamContrast);
  settings.nRedKey = Number(kParamRedKey);
  settings.nGreenKey = Number(kParamGreenKey);
  settings.nBlueKey = Number(kParamBlueKey);
  settings.nSaturation = Number(kParamSaturation);
}

int JobSettingsFromRc(const RcInfo* pRcInfo, const char* pszPaperListPath,
                      JobSettings* pSettings) {
  // The printer name becomes part of file paths.
  if (!IsValidPrinterName(pRcInfo->szPrinterName)) {
    return ReportError(kStatusBadPrinterName, nullptr);
  }
  ApplyRcValues(pRcInfo, pSettings);
  int nStatus = ReadPaperList(pszPaperListPath, pRcInfo, &pSettings->Geometry);
  if (nStatus != 0) return nStatus;
  nStatus = ReadPaperFiles(pRcInfo, &pSettings->Geometry);
  if (nStatus != 0) return nStatus;
  const char* pszKey = GetSelectedKey("PageSize", pRcInfo);
  nStatus = CheckPaperAgreement(pszKey != nullptr ? pszKey : "", pszPaperListPath,
                                pSettings->Geometry);
  if (nStatus != 0) return nStatus;
  return SetLutDirectory(pRcInfo->szPrinterName, &pSettings->sLutDir);
}

int ReadPaperList(const char* pszPath, const RcInfo* pRcInfo, PageGeometry* pGeometry) {
  const char* pszKey = GetSelectedKey("PageSize", pRcInfo);
  if (pszKey == nullptr) pszKey = "";
  const std::string_view sKey(pszKey);

  SettingsFilePtr pFile(OpenSettingsFile(pszPath));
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
    // Lines of 1 to kMaxRasterWidth pixels; the page height is a 16-bit line
    // count.
    if (nWidth < 1 || nWidth > kMaxRasterWidth || nHeight < 0 || nHeight > INT16_MAX) {
      nResult = kStatusBadFormat;
      break;
    }
    pGeometry->nImageWidth = static_cast<int16_t>(nWidth);
    pGeometry->nImageHeight = static_cast<int16_t>(nHeight);
    nResult = 0;
    break;
  }
  // A read error (the size limit) makes whatever was read meaningless.
  const bool bReadError = ferror(pFile.get()) != 0;
  pFile.reset();
  if (bReadError) return ReportError(kStatusCannotOpen, pszPath);
  if (nResult != 0) ReportError(nResult, pszKey);
  return nResult;
}

int ReadPaperFiles(const RcInfo* pRcInfo, PageGeometry* pGeometry) {
  const char* pszKey = GetSelectedKey("PageSize", pRcInfo);
  if (pszKey == nullptr) pszKey = "";
  const std::string_view sKey(pszKey);
  const char* pszPrinter = pRcInfo->szPrinterName;

  SettingsFilePtr pArea = OpenPrinterFile(pszPrinter, kPrinterImagingArea);
  if (!pArea) return ReportUnopenable(pszPrinter, kPrinterImagingArea);
  std::array<int, kImagingAreaValues> anArea{};
  const int nAreaFound = ScanPaperEntry(pArea.get(), sKey, anArea.data(), kImagingAreaValues);
  const bool bAreaError = ferror(pArea.get()) != 0;
  pArea.reset();
  if (bAreaError) return ReportUnopenable(pszPrinter, kPrinterImagingArea);
  if (nAreaFound == 0) return ReportError(kStatusBadImagingArea, pszKey);
  if (nAreaFound == 1) pGeometry->nMarginLeft = static_cast<int16_t>(anArea[0]);

  SettingsFilePtr pDimension = OpenPrinterFile(pszPrinter, kPrinterPaperDimension);
  if (!pDimension) return ReportUnopenable(pszPrinter, kPrinterPaperDimension);
  std::array<int, kPaperDimensionValues> anPaper{};
  const int nPaperFound =
      ScanPaperEntry(pDimension.get(), sKey, anPaper.data(), kPaperDimensionValues);
  const bool bDimensionError = ferror(pDimension.get()) != 0;
  pDimension.reset();
  if (bDimensionError) return ReportUnopenable(pszPrinter, kPrinterPaperDimension);

  int nResult = 0;
  if (nPaperFound == 0) {
    return ReportError(kStatusBadPaperDimension, pszKey);
  } else if (nAreaFound < 0 || nPaperFound < 0) {
    nResult = kStatusNotFound;
  } else {
    const long nWidth = anPaper[0];
    const long nLength = anPaper[1];
    pGeometry->nPaperWidth = static_cast<int16_t>(nWidth);
    pGeometry->nPaperLength = static_cast<int16_t>(nLength);
    pGeometry->nAreaBottomFromTop = static_cast<int16_t>(nLength - anArea[1]);
    pGeometry->nAreaLeftFromRight = static_cast<int16_t>(nWidth - anArea[0]);
    pGeometry->nMarginTop = static_cast<int16_t>(nLength - anArea[3]);
  }
  if (nResult != 0) ReportError(nResult, pszKey);
  return nResult;
}

int CheckPaperAgreement(const char* pszKey, const char* pszPaperListPath,
                        const PageGeometry& geometry) {
  const int nImageHeight = AnnouncedImageHeight(geometry);
  const int nPaperLines = geometry.nPaperLength * kDotsPerInch / kPointsPerInch;
  const int nPaperPixels = geometry.nPaperWidth * kDotsPerInch / kPointsPerInch;
  const auto ReportPrefix = [&]() {
    fprintf(stderr, "Error: %s :paper files disagree: paper list %s raster %d x %d, ", pszKey,
            pszPaperListPath, geometry.nImageWidth, geometry.nImageHeight);
  };
  if (nImageHeight <= 0 || nImageHeight < geometry.nImageHeight) {
    ReportPrefix();
    fprintf(stderr, "ImagingArea and PaperDimension image height %d !!\n", nImageHeight);
    return kStatusBadFormat;
  }
  if (nImageHeight > nPaperLines) {
    ReportPrefix();
    fprintf(stderr,
            "ImagingArea and PaperDimension image height %d beyond the paper length %d points = "
            "%d lines !!\n",
            nImageHeight, geometry.nPaperLength, nPaperLines);
    return kStatusBadFormat;
  }
  if (geometry.nImageWidth < 1 || geometry.nImageWidth > nPaperPixels) {
    ReportPrefix();
    fprintf(stderr, "PaperDimension paper width %d points = %d pixels !!\n", geometry.nPaperWidth,
            nPaperPixels);
    return kStatusBadFormat;
  }
  return 0;
}

int SetLutDirectory(const char* pszPrinter, std::string* psLutDir) {
  std::array<char, kPathSize> achPath{};
  if (BuildPrinterPath(achPath.data(), achPath.size(), pszPrinter, kPrinterLutDir) != 0) {
    return ReportUnopenable(pszPrinter, kPrinterLutDir);
  }
  *psLutDir = achPath.data();
  return 0;
}
