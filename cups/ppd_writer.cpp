// PPD writer. Each setting of the parameter table becomes one PickOne option
// whose choices are the rc keys of the items the function list allows, so
// that the filter can hand a chosen value straight to the settings store's
// checked setters, and first the default choice kPpdPrinterSetting, which
// leaves the setting to the rc file. Standard CUPS names are used where CUPS maps IPP job
// attributes onto options: PageSize, InputSlot, MediaType, Duplex and
// ColorModel; their invocation code sets the raster header fields.
#include "cups/ppd_writer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Numeric settings become one choice per value; wider ranges are left out,
// and so is a setting the function list does not range (0 to 0).
constexpr int kMaxNumericChoices = 201;

struct PpdText {
  std::string s;
  void Line(const std::string& sLine) { s += sLine + "\n"; }
};

// Translation strings are ISO-8859-1 text without '"' or ':'.
std::string Translation(const char* pszText) {
  std::string sOut;
  for (const char* p = pszText; *p != '\0'; ++p) {
    if (*p != '"' && *p != ':') sOut += *p;
  }
  return sOut;
}

std::string Dimension(int32_t n) {
  return std::to_string(n);
}

void OpenUi(PpdText* pOut, const char* pszKeyword, const char* pszText, int nOrder,
            const char* pszSection, const char* pszDefault) {
  pOut->Line(std::string("*OpenUI *") + pszKeyword + "/" + pszText + ": PickOne");
  pOut->Line(std::string("*OrderDependency: ") + std::to_string(nOrder) + " " + pszSection +
             " *" + pszKeyword);
  pOut->Line(std::string("*Default") + pszKeyword + ": " + pszDefault);
}

void CloseUi(PpdText* pOut, const char* pszKeyword) {
  pOut->Line(std::string("*CloseUI: *") + pszKeyword);
}

void Choice(PpdText* pOut, const char* pszKeyword, const std::string& sChoice,
            const std::string& sText, const std::string& sCode) {
  pOut->Line(std::string("*") + pszKeyword + " " + sChoice + "/" + sText + ": \"" + sCode + "\"");
}

void PageSizes(PpdText* pOut, const PrinterCatalog& catalog) {
  const char* pszDefault =
      PpdPageSizeName(CatalogDefaultItem(CatalogSettingById(catalog, kParamPageSize))->pszKey);
  for (const char* pszKeyword : {"PageSize", "PageRegion"}) {
    OpenUi(pOut, pszKeyword, "Media Size", 10, "AnySetup", pszDefault);
    for (const CatalogPaper& paper : catalog.vPapers) {
      Choice(pOut, pszKeyword, PpdPageSizeName(paper.pszKey), Translation(paper.pszName),
             "<</PageSize[" + Dimension(paper.nPaperWidth) + " " + Dimension(paper.nPaperLength) +
                 "]/ImagingBBox null>>setpagedevice");
    }
    CloseUi(pOut, pszKeyword);
  }
  pOut->Line(std::string("*DefaultImageableArea: ") + pszDefault);
  for (const CatalogPaper& paper : catalog.vPapers) {
    pOut->Line(std::string("*ImageableArea ") + PpdPageSizeName(paper.pszKey) + "/" +
               Translation(paper.pszName) + ": \"" + Dimension(paper.nAreaLeft) + " " +
               Dimension(paper.nAreaBottom) + " " + Dimension(paper.nAreaRight) + " " +
               Dimension(paper.nAreaTop) + "\"");
  }
  pOut->Line(std::string("*DefaultPaperDimension: ") + pszDefault);
  for (const CatalogPaper& paper : catalog.vPapers) {
    pOut->Line(std::string("*PaperDimension ") + PpdPageSizeName(paper.pszKey) + "/" +
               Translation(paper.pszName) + ": \"" + Dimension(paper.nPaperWidth) + " " +
               Dimension(paper.nPaperLength) + "\"");
  }
}

// The default choice's text: the value is the rc file's at print time.
constexpr const char* kPrinterSettingText = "Printer's Setting (qxprintconf)";

// A selection setting under its own or a standard keyword; pfnCode gives the
// invocation code of an item. Nothing is written when no item is allowed.
// Without bPrinterSetting (Duplex, whose choices CUPS fixes) the default is
// the rc file's item, and kPpdRcDuplexKeyword names it.
template <typename CodeFn>
void SelectionOption(PpdText* pOut, const CatalogSetting& setting, const char* pszKeyword,
                     const char* pszText, int nOrder, CodeFn&& fnCode,
                     const char* (*pfnChoice)(const char*) = nullptr,
                     std::string (*pfnText)(const CatalogItem&) = nullptr,
                     bool bPrinterSetting = true) {
  const CatalogItem* pDefault = CatalogDefaultItem(setting);
  if (pDefault == nullptr) return;
  auto fnName = [&](const char* pszKey) { return pfnChoice ? pfnChoice(pszKey) : pszKey; };
  OpenUi(pOut, pszKeyword, pszText, nOrder, "AnySetup",
         bPrinterSetting ? kPpdPrinterSetting : fnName(pDefault->pszKey));
  // No invocation code: the filter takes the value from the rc file.
  if (bPrinterSetting) Choice(pOut, pszKeyword, kPpdPrinterSetting, kPrinterSettingText, "");
  for (const CatalogItem& item : setting.vItems) {
    Choice(pOut, pszKeyword, fnName(item.pszKey),
           pfnText ? pfnText(item) : Translation(item.pszName), fnCode(item));
  }
  CloseUi(pOut, pszKeyword);
}

// The standard ColorModel chooses what CUPS renders: RGB for colour jobs,
// W for monochrome ones. CUPS derives print-color-mode from it and gives
// every job a print-color-mode, so it has only the two choices CUPS knows
// and its default is RGB wherever the printer may print colour: a colour
// job prints as QXMonoColor says (Auto, FullColor, or Mono from the rc file),
// a monochrome one in grey. QXMonoColor stays a driver option of its own.
void ColorModelOption(PpdText* pOut, const CatalogSetting& monoColor) {
  if (CatalogDefaultItem(monoColor) == nullptr) return;
  const bool bColour = CatalogFindItem(monoColor, "FullColor") != nullptr ||
                       CatalogFindItem(monoColor, "Auto") != nullptr;
  const bool bMono = CatalogFindItem(monoColor, "Mono") != nullptr;
  OpenUi(pOut, "ColorModel", "Color Mode", 10, "AnySetup", bColour ? "RGB" : "Gray");
  if (bColour) {
    Choice(pOut, "ColorModel", "RGB", "Colour",
           "<</cupsColorOrder 0/cupsColorSpace 1/cupsBitsPerColor 8/cupsCompression 0>>"
           "setpagedevice");
  }
  if (bMono) {
    Choice(pOut, "ColorModel", "Gray", "Monochrome",
           "<</cupsColorOrder 0/cupsColorSpace 0/cupsBitsPerColor 8/cupsCompression 0>>"
           "setpagedevice");
  }
  CloseUi(pOut, "ColorModel");
}

// QXDuplex as the standard Duplex, so that sides maps onto it.
const char* DuplexChoice(const char* pszKey) {
  return strcmp(pszKey, "None") == 0 ? "None" : pszKey;
}

std::string DuplexText(const CatalogItem& item) {
  if (item.nInnerValue == 1) return "Short-Edge Binding";
  if (item.nInnerValue == 2) return "Long-Edge Binding";
  return "Off";
}

// Option texts of the driver's own settings.
const char* DriverOptionText(int nId) {
  switch (nId) {
    case kParamMonoColor: return "Colour Pages";
    case kParamTonerSave: return "Toner Save";
    case kParamColorMatching: return "Colour Matching";
    case kParamGray: return "Grey Printing";
    case kParamEnhanceBlkPrt: return "Enhance Black Printing";
    case kParamImproveOutput: return "Improve Output";
    case kParamReverse: return "Reverse Output Order";
    case kParamSkipBlank: return "Skip Blank Pages";
    case kParamBrightness: return "Brightness";
    case kParamContrast: return "Contrast";
    case kParamRedKey: return "Red";
    case kParamGreenKey: return "Green";
    case kParamBlueKey: return "Blue";
    case kParamSaturation: return "Saturation";
    default: return "";
  }
}

void NumericOption(PpdText* pOut, const CatalogSetting& setting, int nOrder) {
  int nCount = setting.nMax - setting.nMin + 1;
  if (nCount < 2 || nCount > kMaxNumericChoices) return;
  OpenUi(pOut, setting.pszName, DriverOptionText(setting.nId), nOrder, "AnySetup",
         kPpdPrinterSetting);
  Choice(pOut, setting.pszName, kPpdPrinterSetting, kPrinterSettingText, "");
  for (int n = setting.nMin; n <= setting.nMax; ++n) {
    Choice(pOut, setting.pszName, std::to_string(n), std::to_string(n), "");
  }
  CloseUi(pOut, setting.pszName);
}

// "QX7E.PPD": at most 8 upper-case letters and digits, as PCFileName wants.
std::string PcFileName(const std::string& sPrinter) {
  std::string sName;
  for (char ch : sPrinter) {
    if (sName.size() < 8 && isalnum(static_cast<unsigned char>(ch))) {
      sName += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
  }
  if (sName.empty()) sName = "QX";
  return sName + ".PPD";
}

}  // namespace

std::string PpdFileName(const PrinterCatalog& catalog) {
  return catalog.sPrinter + ".ppd";
}

std::string BuildPpd(const PrinterCatalog& catalog, const char* pszVersion) {
  PpdText out;
  const std::string sModel = "Quentax " + catalog.sPrinter;
  out.Line("*PPD-Adobe: \"4.3\"");
  out.Line("*% PPD of the " + sModel + ", written by qxppdgen from the printer's files.");
  out.Line("*FormatVersion: \"4.3\"");
  out.Line(std::string("*FileVersion: \"") + pszVersion + "\"");
  out.Line("*LanguageVersion: English");
  out.Line("*LanguageEncoding: ISOLatin1");
  out.Line("*PCFileName: \"" + PcFileName(catalog.sPrinter) + "\"");
  out.Line("*Manufacturer: \"Quentax\"");
  out.Line("*Product: \"(" + catalog.sPrinter + ")\"");
  out.Line("*ModelName: \"" + sModel + "\"");
  out.Line("*ShortNickName: \"" + sModel + "\"");
  out.Line("*NickName: \"" + sModel + ", rastertoqx " + pszVersion + "\"");
  out.Line("*PSVersion: \"(3010.000) 0\"");
  out.Line("*LanguageLevel: \"3\"");
  out.Line("*ColorDevice: True");
  out.Line("*DefaultColorSpace: RGB");
  out.Line("*FileSystem: False");
  out.Line("*Throughput: \"1\"");
  out.Line("*LandscapeOrientation: Plus90");
  out.Line("*TTRasterizer: Type42");
  out.Line("*cupsVersion: 2.2");
  out.Line("*cupsModelNumber: 0");
  out.Line("*cupsManualCopies: True");
  out.Line("*cupsFilter2: \"application/vnd.cups-raster application/vnd.quentax-pclxl 0 rastertoqx\"");
  out.Line(std::string("*") + kPpdPrinterKeyword + ": \"" + catalog.sPrinter + "\"");

  out.Line("*OpenGroup: General/General");
  PageSizes(&out, catalog);
  OpenUi(&out, "Resolution", "Resolution", 10, "AnySetup", "600dpi");
  Choice(&out, "Resolution", "600dpi", "600 dpi", "<</HWResolution[600 600]>>setpagedevice");
  CloseUi(&out, "Resolution");
  ColorModelOption(&out, CatalogSettingById(catalog, kParamMonoColor));
  SelectionOption(&out, CatalogSettingById(catalog, kParamInputSlot), "InputSlot", "Media Source",
                  10, [](const CatalogItem& item) {
                    return "<</MediaPosition " + std::to_string(item.nInnerValue) +
                           ">>setpagedevice";
                  });
  SelectionOption(&out, CatalogSettingById(catalog, kParamMediaType), "MediaType", "Media Type",
                  10, [](const CatalogItem& item) {
                    return std::string("<</MediaType(") + item.pszKey + ")>>setpagedevice";
                  });
  SelectionOption(&out, CatalogSettingById(catalog, kParamDuplex), "Duplex", "2-Sided Printing",
                  10, [](const CatalogItem& item) {
                    return std::string("<</Duplex ") + (item.nInnerValue == 0 ? "false" : "true") +
                           "/Tumble " + (item.nInnerValue == 1 ? "true" : "false") +
                           ">>setpagedevice";
                  }, DuplexChoice, DuplexText, false);
  if (const CatalogItem* pDuplex = CatalogDefaultItem(CatalogSettingById(catalog, kParamDuplex))) {
    out.Line(std::string("*") + kPpdRcDuplexKeyword + ": \"" + DuplexChoice(pDuplex->pszKey) +
             "\"");
  }
  SelectionOption(&out, CatalogSettingById(catalog, kParamResolution), "QXResolution",
                  "Print Class", 20, [](const CatalogItem&) { return std::string(); });
  out.Line("*CloseGroup: General");

  // The driver's own settings under their rc names; the filter reads them.
  out.Line("*OpenGroup: QXOptions/Printer Features");
  const int aDriverOptions[] = {kParamMonoColor,     kParamTonerSave,     kParamColorMatching,
                                kParamGray,          kParamEnhanceBlkPrt, kParamImproveOutput,
                                kParamReverse,       kParamSkipBlank};
  for (int nId : aDriverOptions) {
    const CatalogSetting& setting = CatalogSettingById(catalog, nId);
    SelectionOption(&out, setting, setting.pszName, DriverOptionText(nId), 20,
                    [](const CatalogItem&) { return std::string(); });
  }
  for (int nId = kParamBrightness; nId <= kParamSaturation; ++nId) {
    NumericOption(&out, CatalogSettingById(catalog, nId), 20);
  }
  out.Line("*CloseGroup: QXOptions");
  out.Line("*% End of " + PpdFileName(catalog));
  return out.s;
}
