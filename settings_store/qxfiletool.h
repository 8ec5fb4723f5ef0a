// The settings store shared by every program: the built-in table of 22
// printer parameters, the rc file loader, the parameter queries, the silent
// trace hook and the coded error messages. The function list
// (settings_store/func_list.h) and a job's typed options (settings_store/job_option.h)
// work on the same tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kParamCount = 22;      // parameters in the built-in table
constexpr int kMaxItems = 30;        // items a parameter may have
constexpr int kLineBufferSize = 1024;  // text lines: at most 1023 characters
constexpr int kNameSize = 32;        // names: at most 31 characters

// Parameter IDs (positions in the table).
enum ParamId {
  kParamMediaType = 0,
  kParamPageSize = 1,
  kParamInputSlot = 2,
  kParamResolution = 3,
  kParamCopies = 4,
  kParamCollate = 5,
  kParamReverse = 6,
  kParamMonoColor = 7,
  kParamColorMatching = 8,
  kParamGray = 9,
  kParamEnhanceBlkPrt = 10,
  kParamTonerSave = 11,
  kParamImproveOutput = 12,
  kParamBrightness = 13,
  kParamContrast = 14,
  kParamRedKey = 15,
  kParamGreenKey = 16,
  kParamBlueKey = 17,
  kParamSaturation = 18,
  kParamDuplex = 19,
  kParamSkipBlank = 20,
  kParamLanguage = 21,
};

struct RcParam {
  const char* pszName;
  const char* pszOption;                 // qxprintconf option, or null
  int16_t nItemCount;                    // 0 for numeric parameters
  const char* const* ppszDisplayNames;   // null for numeric parameters
  const char* const* ppszItemKeys;       // null for numeric parameters
  const int16_t* pnInnerValues;
  int16_t anEnabled[kMaxItems];          // 1: may be chosen on the command line
  int16_t nMax;
  int16_t nMin;
  int16_t nValue;                        // numeric parameters
  int16_t nIndex;                        // selected item, -1 none
};

struct RcInfo {
  char szInvokedPrinter[kNameSize];
  char szPrinterName[kNameSize];
  int nParamCount;
  RcParam* pParams;
};

// Each program owns its settings tables (an RcInfo over kParamCount
// RcParam entries) and passes them on; there is no table of the program.
// Resets pRcInfo to the built-in table: pParams (kParamCount entries) receives
// the defaults, both names are cleared.
void InitRcInfo(RcInfo* pRcInfo, RcParam* pParams);
// The rc name of parameter nId in the built-in table ("TonerSaveMode"), the
// same in every table; null for an ID out of the table.
const char* ParamName(int nId);

// Numeric parameters (Copies, Brightness … Saturation) hold a number; all
// others select an item.
constexpr bool IsNumericParam(int nId) {
  return nId == kParamCopies || (nId >= kParamBrightness && nId <= kParamSaturation);
}

// rc file loader: 0, 1 (cannot open or read: anything but a regular file, or
// a file over 1 MiB, counts as such) or 5 (bad section line). A file without
// any significant line loads as 0.
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo);
// Reads one line into pszBuf without its line end ("\n" or "\r\n"; a last
// line may have none). A line of more than nSize - 1 characters is read to
// its end and comes back empty, so that no part of it passes for a line.
// Null at the end of the file or on a read error (see ferror).
char* ReadLine(char* pszBuf, int nSize, FILE* pFile);
char* StripBlanks(char* pszLine);
// Parameter ID of the key, -1 for no parameter, -2 for a line without "=".
// The value (after the first "=") is copied into pszValue (nValueSize bytes);
// a value that does not fit is never cut short: pszValue is then "" and the
// result -1, so the line is skipped like one with an unknown key.
int ParseKeyValue(const char* pszLine, char* pszValue, size_t nValueSize,
                  const RcInfo* pRcInfo);
// The number in pszValue (strtol's reading) through SetNumberParam.
int SetNumericalParam(int nId, const char* pszValue, RcInfo* pRcInfo, int bCheck);
// Sets a number: 0, or -3 when bCheck is set and lNumber lies outside
// nMin..nMax (or nId is out of the table). Only the low 16 bits are kept.
int SetNumberParam(int nId, long lNumber, RcInfo* pRcInfo, int bCheck);
// Selects the item of key pszValue: 0, -1 no such item, -2 when bCheck is set
// and the function list does not enable it (the selection is then cleared).
int SetSelectionParam(int nId, const char* pszValue, RcInfo* pRcInfo, int bCheck);

// Queries.
int16_t GetPjpInnerValue(int nId, const RcInfo* pRcInfo);
const char* GetSelectedKey(const char* pszName, const RcInfo* pRcInfo);
int GetParamType(int nId, const RcInfo* pRcInfo);
// The parameter of a qxprintconf option ("-ts"), -1 for none.
int FindParamByOption(const char* pszWord, const RcInfo* pRcInfo);
int DebugTrace(const char* pszFormat, ...);

// Prints the message of nCode on standard error and returns nCode.
int ReportError(unsigned nCode, const char* pszArg);
