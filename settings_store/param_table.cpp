// The built-in table of the 22 printer parameters: names, command-line
// options, item keys, display names, inner values and defaults. An rc file
// only selects items and numbers in this table; it never adds parameters.
#include "settings_store/qxfiletool.h"

#include <array>
#include <cstring>

namespace {

// One parameter as it stands in the built-in table.
struct ParamDesc {
  // This is the rc name that ParamName returns and GetSelectedKey compares against.
  const char* pszName;
  // Null for Language, so FindParamByOption never finds it and no command-line option sets it.
  const char* pszOption;
  const char* const* ppszItemKeys;      // null for numeric parameters
  const char* const* ppszDisplayNames;  // null for numeric parameters
  const int16_t* pnInnerValues;         // null for numeric parameters
  // Selection fills this in from the length of the key array; Numeric sets it to 0.
  int16_t nItemCount;
  int16_t nDefaultIndex;                // -1 for numeric parameters
  // Selection sets this to 0; it only matters for numeric parameters.
  int16_t nDefaultValue;                // numeric parameters
  // MakeParam copies this into the flag of every item. Only QXSkipBlank and Language set it.
  bool bAllEnabled;                     // items may be chosen without a function list
};

// Items: key, display name and inner value side by side.
constexpr const char* kMediaTypeKeys[] = {"Plain", "Thin", "Thick", "Thicker", "BOND", "Recycled",
                                          "Env", "EnvThin", "EnvThick", "PostCard", "Label", "Glossy"};
// Display names line up with the keys by index; Selection's shared N makes a length mismatch fail
// to compile.
constexpr const char* kMediaTypeNames[] = {
    "Plain Paper", "Thin Paper", "Thick Paper", "Thicker Paper", "Bond Paper", "Recycled Paper",
    "Envelopes", "Env.Thin", "Env.Thick", "PostCard", "Label", "Glossy Paper"};
// Inner values are read by item index, not by key. For example, index 6 ("Env") yields 7, since
// GetPjpInnerValue returns pnInnerValues[nIndex].
constexpr int16_t kMediaTypeValues[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};

constexpr const char* kPageSizeKeys[] = {
    "A4", "Letter", "Legal", "Executive", "A5", "A6", "ISOB5", "JISB5", "JISB6", "EnvDL", "EnvC5",
    "Env10", "EnvMonarch", "Qx3x5", "FanFoldGermanLegal", "Postcard", "EnvYou4", "EnvChou3",
    "210x270mm", "195x270mm", "184x260mm", "197x273mm"};
constexpr const char* kPageSizeNames[] = {
    "A4", "Letter", "Legal", "Executive", "A5", "A6", "B5", "JIS B5", "JIS B6", "DL", "C5",
    "Com-10", "Monarch", "3 x 5", "Folio", "Hagaki", "Envelope #4", "Envelope MAX", "270mm Paper",
    "16K(195x270mm)", "16K(184x260mm)", "16K(197x273mm)"};
// These are not in ascending order. Index 8 (JISB6) gives 256, and index 13 (Qx3x5) gives 261.
constexpr int16_t kPageSizeValues[] = {9,  1,  5,  7,   11, 70, 34, 13, 256, 27, 28,
                                       20, 37, 261, 14, 43, 91, 73, 74, 75, 76, 77};

constexpr const char* kInputSlotKeys[] = {"AutoSelect", "Tray1", "Tray2", "MPTray", "Manual"};
constexpr const char* kInputSlotNames[] = {"Auto Select", "Tray 1", "Tray 2", "MP Tray", "Manual"};
// Index 3 ("MPTray") gives 258; the values do not follow the item order.
constexpr int16_t kInputSlotValues[] = {7, 1, 2, 258, 4};

constexpr const char* kResolutionKeys[] = {"Normal", "Fine"};
constexpr const char* kResolutionNames[] = {"Normal(600*600dpi)", "Fine(2400 dpi class)"};
constexpr int16_t kResolutionValues[] = {1, 2};

// Collate, QXReverse, QXGray, QXEnhanceBlkPrt, TonerSaveMode and QXSkipBlank all share these three
// arrays.
constexpr const char* kOnOffKeys[] = {"OFF", "ON"};
constexpr const char* kOnOffNames[] = {"OFF", "ON"};
constexpr int16_t kOnOffValues[] = {0, 1};

constexpr const char* kMonoColorKeys[] = {"Auto", "FullColor", "Mono"};
constexpr const char* kMonoColorNames[] = {"Auto", "FullColor", "Mono"};
// Key order and value order differ: "Auto", the default index 0, yields 2, while "Mono" yields 0.
constexpr int16_t kMonoColorValues[] = {2, 1, 0};

constexpr const char* kColorMatchingKeys[] = {"Normal", "Vivid", "None"};
constexpr const char* kColorMatchingNames[] = {"Normal", "Vivid", "None"};
constexpr int16_t kColorMatchingValues[] = {1, 2, 0};

constexpr const char* kImproveOutputKeys[] = {"OFF", "QXLessPaperCurl", "QXFixIntensity"};
constexpr const char* kImproveOutputNames[] = {"off", "Reduce Paper Curl", "Improve Toner Fixing"};
constexpr int16_t kImproveOutputValues[] = {0, 1, 2};

constexpr const char* kDuplexKeys[] = {"None", "DuplexTumble", "DuplexNoTumble"};
constexpr const char* kDuplexNames[] = {"Off", "Shot-edged binding", "Long-edged binding"};
constexpr int16_t kDuplexValues[] = {0, 1, 2};

// Language has no command-line option, and every item is enabled without a function list.
constexpr const char* kLanguageKeys[] = {"us", "canada", "other"};
constexpr const char* kLanguageNames[] = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
constexpr int16_t kLanguageValues[] = {1, 2, 0};

// The three arrays must have the same length N, which becomes nItemCount, so keys, names and
// values can never get out of step.
template <size_t N>
constexpr ParamDesc Selection(const char* pszName, const char* pszOption,
                              const char* const (&apszKeys)[N], const char* const (&apszNames)[N],
                              const int16_t (&anValues)[N], int16_t nDefaultIndex,
                              bool bAllEnabled = false) {
  // At most kMaxItems items are allowed, because each item needs a slot in RcParam::anEnabled.
  static_assert(N <= kMaxItems, "a parameter has at most kMaxItems items");
  // A selection starts with a numeric value of 0; the value stays unused.
  return {pszName, pszOption, apszKeys, apszNames, anValues, static_cast<int16_t>(N),
          nDefaultIndex, 0, bAllEnabled};
}

// A default index of -1 and a null key array make GetSelectedKey return null. With no items, the
// false enable flag has nothing to switch on.
constexpr ParamDesc Numeric(const char* pszName, const char* pszOption, int16_t nDefaultValue) {
  return {pszName, pszOption, nullptr, nullptr, nullptr, 0, -1, nDefaultValue, false};
}

// The table in ID order (ParamId).
constexpr ParamDesc kParamTable[kParamCount] = {
    Selection("MediaType", "-md", kMediaTypeKeys, kMediaTypeNames, kMediaTypeValues, 0),
    Selection("PageSize", "-pt", kPageSizeKeys, kPageSizeNames, kPageSizeValues, 0),
    Selection("InputSlot", "-inslot", kInputSlotKeys, kInputSlotNames, kInputSlotValues, 0),
    Selection("QXResolution", "-reso", kResolutionKeys, kResolutionNames, kResolutionValues, 1),
    Numeric("Copies", "-copies", 1),
    Selection("Collate", "-collate", kOnOffKeys, kOnOffNames, kOnOffValues, 0),
    Selection("QXReverse", "-rev", kOnOffKeys, kOnOffNames, kOnOffValues, 0),
    Selection("QXMonoColor", "-corm", kMonoColorKeys, kMonoColorNames, kMonoColorValues, 0),
    Selection("QXColorMatching", "-cm", kColorMatchingKeys, kColorMatchingNames,
              kColorMatchingValues, 0),
    Selection("QXGray", "-gray", kOnOffKeys, kOnOffNames, kOnOffValues, 0),
    Selection("QXEnhanceBlkPrt", "-bp", kOnOffKeys, kOnOffNames, kOnOffValues, 0),
    Selection("TonerSaveMode", "-ts", kOnOffKeys, kOnOffNames, kOnOffValues, 0),
    Selection("QXImproveOutput", "-improve", kImproveOutputKeys, kImproveOutputNames,
              kImproveOutputValues, 0),
    Numeric("Brightness", "-brit", 0),
    Numeric("Contrast", "-cont", 0),
    Numeric("RedKey", "-red", 0),
    Numeric("GreenKey", "-green", 0),
    Numeric("BlueKey", "-blue", 0),
    Numeric("Saturation", "-satu", 0),
    Selection("QXDuplex", "-duplex", kDuplexKeys, kDuplexNames, kDuplexValues, 0),
    Selection("QXSkipBlank", "-sb", kOnOffKeys, kOnOffNames, kOnOffValues, 0, true),
    Selection("Language", nullptr, kLanguageKeys, kLanguageNames, kLanguageValues, 0, true),
};

// The order of the initialisers follows RcParam. anEnabled starts zeroed, and both nMax and nMin
// start at 0, so until a range entry of the function list sets them, a checked number other than 0
// falls outside nMin..nMax.
constexpr RcParam MakeParam(const ParamDesc& desc) {
  RcParam param{desc.pszName, desc.pszOption, desc.nItemCount, desc.ppszDisplayNames,
                desc.ppszItemKeys, desc.pnInnerValues, {}, 0, 0, desc.nDefaultValue,
                desc.nDefaultIndex};
  // Only the first nItemCount flags are written; the rest stay 0 from the zeroed array.
  for (int i = 0; i < desc.nItemCount; ++i) param.anEnabled[i] = desc.bAllEnabled ? 1 : 0;
  return param;
}

// This runs at compile time, because kDefaultParams is constexpr. Entry i of kParamTable becomes
// parameter ID i.
constexpr std::array<RcParam, kParamCount> MakeDefaults() {
  std::array<RcParam, kParamCount> aParams{};
  for (int i = 0; i < kParamCount; ++i) aParams[i] = MakeParam(kParamTable[i]);
  return aParams;
}

// The built-in defaults, the state every table starts from.
constexpr std::array<RcParam, kParamCount> kDefaultParams = MakeDefaults();

}  // namespace

// This reads the built-in table, not an RcInfo, so the name is the same for every program's table.
const char* ParamName(int nId) {
  return nId >= 0 && nId < kParamCount ? kParamTable[nId].pszName : nullptr;
}

// pParams must have room for kParamCount entries and stays owned by the caller; pRcInfo only
// points at it. Any earlier selections, flags and ranges are overwritten with the defaults.
void InitRcInfo(RcInfo* pRcInfo, RcParam* pParams) {
  for (int i = 0; i < kParamCount; ++i) pParams[i] = kDefaultParams[i];
  // Both names are zeroed across their whole buffers, not just at the first byte.
  memset(pRcInfo->szInvokedPrinter, 0, sizeof pRcInfo->szInvokedPrinter);
  memset(pRcInfo->szPrinterName, 0, sizeof pRcInfo->szPrinterName);
  pRcInfo->nParamCount = kParamCount;
  pRcInfo->pParams = pParams;
}
