// colour_gen: builds the colour-table records from the readable colour model
// (colour/tables/q7e_colour_model.txt) and writes them as a C++ source file.
//
//   colour_gen <model file> <output .cpp>
//
// The output is deterministic: the same model gives the same bytes. The
// model's steps are described in the model file itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int kGridPoints = 17;
constexpr int kNodes = kGridPoints * kGridPoints * kGridPoints;
constexpr int kHeaderSize = 32;
constexpr int kMonoBytes = 256;
constexpr int kMaxLine = 1024;
constexpr double kFullInk = 255.0;

struct Rendering {
  std::string sName;
  double dTone = 0.0;
  double dChromaGain = 0.0;
  double dChromaMax = 1.0;
  double dGcrStart = 0.5;
  double dUcr = 0.0;
};

struct RecordSpec {
  bool bColour = true;
  std::string sSymbol;
  std::string sRendering;  // colour records only
  int nImpGray = 0;        // colour records only
  int nKind = 5;           // matching kind word
  int nResClass = 0;       // resolution class word
  std::string sTitle;
};

struct Model {
  double dInkLimit = -1.0;  // 0..1020
  double dInkKnee = -1.0;
  double dNeutralWidth = -1.0;
  double dKTone = -1.0;
  std::vector<Rendering> vRenderings;
  std::vector<RecordSpec> vRecords;
};

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reports a fault in the model file and returns 1 (the exit status).
static int ModelError(int nLine, const char* pszWhat) {
  fprintf(stderr, "colour_gen: model line %d: %s\n", nLine, pszWhat);
  return 1;
}

// Splits a line into blank-separated tokens; a token in double quotes may hold
// blanks. Returns false on an unterminated quote.
static bool SplitTokens(std::string_view svLine, std::vector<std::string>& vTokens) {
  vTokens.clear();
  size_t nPos = 0;
  while (nPos < svLine.size()) {
    char ch = svLine[nPos];
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      ++nPos;
      continue;
    }
    if (ch == '#') break;
    if (ch == '"') {
      size_t nEnd = svLine.find('"', nPos + 1);
      if (nEnd == std::string_view::npos) return false;
      vTokens.emplace_back(svLine.substr(nPos + 1, nEnd - nPos - 1));
      nPos = nEnd + 1;
      continue;
    }
    size_t nEnd = nPos;
    while (nEnd < svLine.size() && svLine[nEnd] != ' ' && svLine[nEnd] != '\t' &&
           svLine[nEnd] != '\r' && svLine[nEnd] != '\n') {
      ++nEnd;
    }
    vTokens.emplace_back(svLine.substr(nPos, nEnd - nPos));
    nPos = nEnd;
  }
  return true;
}

// Reads a whole decimal number (strtod syntax); false if anything is left over.
static bool ParseNumber(const std::string& sText, double& dValue) {
  if (sText.empty()) return false;
  char* pEnd = nullptr;
  dValue = strtod(sText.c_str(), &pEnd);
  return pEnd != nullptr && *pEnd == '\0';
}

static bool ParseInt(const std::string& sText, int nMin, int nMax, int& nValue) {
  double dValue = 0.0;
  if (!ParseNumber(sText, dValue)) return false;
  if (dValue < nMin || dValue > nMax || dValue != static_cast<int>(dValue)) return false;
  nValue = static_cast<int>(dValue);
  return true;
}

// A C++ identifier of letters, digits and underscores, not starting with a digit.
static bool IsIdentifier(const std::string& sText) {
  if (sText.empty() || (sText[0] >= '0' && sText[0] <= '9')) return false;
  for (char ch : sText) {
    bool bOk = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
    if (!bOk) return false;
  }
  return true;
}

// A title must be printable ASCII without quotes or backslashes.
static bool IsPlainTitle(const std::string& sText) {
  if (sText.empty()) return false;
  for (char ch : sText) {
    if (ch < 0x20 || ch > 0x7E || ch == '"' || ch == '\\') return false;
  }
  return true;
}

static int ParseRendering(const std::vector<std::string>& vTokens, int nLine, Model& model) {
  if (vTokens.size() < 2) return ModelError(nLine, "rendering needs a name");
  Rendering rend;
  rend.sName = vTokens[1];
  for (size_t i = 2; i < vTokens.size(); ++i) {
    size_t nEq = vTokens[i].find('=');
    if (nEq == std::string::npos) return ModelError(nLine, "expected key=value");
    std::string sKey = vTokens[i].substr(0, nEq);
    double dValue = 0.0;
    if (!ParseNumber(vTokens[i].substr(nEq + 1), dValue)) return ModelError(nLine, "bad number");
    if (sKey == "tone" && dValue >= 0.0 && dValue < 1.0) {
      rend.dTone = dValue;
    } else if (sKey == "chroma_gain" && dValue >= 0.0 && dValue <= 4.0) {
      rend.dChromaGain = dValue;
    } else if (sKey == "chroma_max" && dValue > 0.0 && dValue <= 1.0) {
      rend.dChromaMax = dValue;
    } else if (sKey == "gcr_start" && dValue >= 0.0 && dValue < 1.0) {
      rend.dGcrStart = dValue;
    } else if (sKey == "ucr" && dValue >= 0.0 && dValue <= 1.0) {
      rend.dUcr = dValue;
    } else {
      return ModelError(nLine, "unknown rendering key or value out of range");
    }
  }
  model.vRenderings.push_back(rend);
  return 0;
}

static int ParseRecord(const std::vector<std::string>& vTokens, int nLine, Model& model) {
  RecordSpec rec;
  if (vTokens[0] == "colour") {
    if (vTokens.size() != 6) return ModelError(nLine, "colour needs symbol, rendering, impgray, kind, title");
    rec.bColour = true;
    rec.sRendering = vTokens[2];
    if (!ParseInt(vTokens[3], 0, 1, rec.nImpGray)) return ModelError(nLine, "impgray must be 0 or 1");
    if (!ParseInt(vTokens[4], 0, 65535, rec.nKind)) return ModelError(nLine, "bad matching kind");
    rec.sTitle = vTokens[5];
  } else {
    if (vTokens.size() != 4) return ModelError(nLine, "mono needs symbol, resolution class, title");
    rec.bColour = false;
    rec.nKind = 5;
    if (!ParseInt(vTokens[2], 0, 1, rec.nResClass)) return ModelError(nLine, "class must be 0 or 1");
    rec.sTitle = vTokens[3];
  }
  rec.sSymbol = vTokens[1];
  if (!IsIdentifier(rec.sSymbol)) return ModelError(nLine, "symbol is not an identifier");
  if (!IsPlainTitle(rec.sTitle)) return ModelError(nLine, "title must be plain printable ASCII");
  model.vRecords.push_back(rec);
  return 0;
}

static int ParseScalar(const std::vector<std::string>& vTokens, int nLine, double dMin, double dMax,
                       double& dField) {
  double dValue = 0.0;
  if (vTokens.size() != 2 || !ParseNumber(vTokens[1], dValue)) return ModelError(nLine, "expected one number");
  if (dValue < dMin || dValue > dMax) return ModelError(nLine, "value out of range");
  dField = dValue;
  return 0;
}

static int LoadModel(const char* pszPath, Model& model) {
  FilePtr pFile(fopen(pszPath, "r"));
  if (!pFile) {
    fprintf(stderr, "colour_gen: cannot open %s\n", pszPath);
    return 1;
  }
  char szLine[kMaxLine];
  std::vector<std::string> vTokens;
  int nLine = 0;
  while (fgets(szLine, sizeof szLine, pFile.get()) != nullptr) {
    ++nLine;
    size_t nLen = strlen(szLine);
    if (nLen == sizeof szLine - 1 && szLine[nLen - 1] != '\n') return ModelError(nLine, "line too long");
    if (!SplitTokens(szLine, vTokens)) return ModelError(nLine, "unterminated quote");
    if (vTokens.empty()) continue;
    const std::string& sKey = vTokens[0];
    int nRet = 0;
    if (sKey == "ink_limit") {
      nRet = ParseScalar(vTokens, nLine, 300.0, 1020.0, model.dInkLimit);
    } else if (sKey == "ink_knee") {
      nRet = ParseScalar(vTokens, nLine, 1.0, 200.0, model.dInkKnee);
    } else if (sKey == "neutral_width") {
      nRet = ParseScalar(vTokens, nLine, 0.01, 1.0, model.dNeutralWidth);
    } else if (sKey == "k_tone") {
      nRet = ParseScalar(vTokens, nLine, 0.0, 0.9, model.dKTone);
    } else if (sKey == "rendering") {
      nRet = ParseRendering(vTokens, nLine, model);
    } else if (sKey == "colour" || sKey == "mono") {
      nRet = ParseRecord(vTokens, nLine, model);
    } else {
      nRet = ModelError(nLine, "unknown keyword");
    }
    if (nRet != 0) return nRet;
  }
  if (model.dInkLimit < 0 || model.dInkKnee < 0 || model.dNeutralWidth < 0 || model.dKTone < 0) {
    fprintf(stderr, "colour_gen: ink_limit, ink_knee, neutral_width and k_tone are required\n");
    return 1;
  }
  if (model.dInkLimit - model.dInkKnee < kFullInk + 2.0) {
    fprintf(stderr, "colour_gen: ink_limit minus ink_knee must leave room for full black\n");
    return 1;
  }
  return 0;
}

static const Rendering* FindRendering(const Model& model, const std::string& sName) {
  for (const Rendering& rend : model.vRenderings) {
    if (rend.sName == sName) return &rend;
  }
  return nullptr;
}

// Dot-gain style tone correction x (1 - a) / (1 - a x): 0 and 1 stay put.
static double ToneCorrect(double dX, double dA) { return dX * (1.0 - dA) / (1.0 - dA * dX); }

// Smooth step 3t^2 - 2t^3 on [0, 1], 1 beyond.
static double SmoothStep(double dT) {
  if (dT >= 1.0) return 1.0;
  if (dT <= 0.0) return 0.0;
  return dT * dT * (3.0 - 2.0 * dT);
}

static uint8_t Quantise(double dValue) {
  double dScaled = dValue * kFullInk + 0.5;
  if (dScaled < 0.0) return 0;
  if (dScaled >= kFullInk) return 255;
  return static_cast<uint8_t>(dScaled);
}

// One node of a colour record: input (R, G, B) in 0..255, output C, M, Y, K.
static void ModelNode(const Model& model, const Rendering& rend, int nImpGray, int nR, int nG, int nB,
                      uint8_t abyOut[4]) {
  double adInk[3] = {1.0 - nR / kFullInk, 1.0 - nG / kFullInk, 1.0 - nB / kFullInk};
  for (double& dInk : adInk) dInk = ToneCorrect(dInk, rend.dTone);

  double dGrey = std::min(adInk[0], std::min(adInk[1], adInk[2]));
  // Distance from the grey axis, taken before the chroma step so that the
  // ImpGray blend covers the same colours in every rendering.
  double dChroma = std::max(adInk[0], std::max(adInk[1], adInk[2])) - dGrey;
  double dHeadroom = 1.0 - dGrey;
  for (double& dInk : adInk) {
    if (dHeadroom <= 1e-12) {
      dInk = dGrey;
      continue;
    }
    double dT = (dInk - dGrey) / dHeadroom;
    double dG = rend.dChromaGain;
    dInk = dGrey + dHeadroom * rend.dChromaMax * dT * (1.0 + dG) / (1.0 + dG * dT);
  }

  dGrey = std::min(adInk[0], std::min(adInk[1], adInk[2]));
  double dRamp = dGrey > rend.dGcrStart ? (dGrey - rend.dGcrStart) / (1.0 - rend.dGcrStart) : 0.0;
  double dK = dRamp * dRamp;
  double adOut[3];
  for (int i = 0; i < 3; ++i) adOut[i] = adInk[i] - rend.dUcr * dK;

  if (nImpGray != 0) {
    double dWeight = 1.0 - SmoothStep(dChroma / model.dNeutralWidth);
    double dKOnly = ToneCorrect(dGrey, model.dKTone);
    for (int i = 0; i < 3; ++i) adOut[i] = dWeight * (adInk[i] - dGrey) + (1.0 - dWeight) * adOut[i];
    dK = dWeight * dKOnly + (1.0 - dWeight) * dK;
  }

  // Soft knee on C + M + Y below the ink left after K; two units of margin
  // keep the rounded total within the limit.
  double dSum = adOut[0] + adOut[1] + adOut[2];
  double dAvail = (model.dInkLimit - 2.0) / kFullInk - dK;
  double dKnee = model.dInkKnee / kFullInk;
  double dKneeStart = dAvail - dKnee;
  if (dSum > dKneeStart && dSum > 0.0) {
    double dX = (dSum - dKneeStart) / dKnee;
    double dLimited = dKneeStart + dKnee * (dX < 2.0 ? dX - dX * dX / 4.0 : 1.0);
    double dScale = dLimited / dSum;
    for (double& dInk : adOut) dInk *= dScale;
  }

  for (int i = 0; i < 3; ++i) abyOut[i] = Quantise(adOut[i]);
  abyOut[3] = Quantise(dK);
}

static void PutWord16(std::vector<uint8_t>& vBytes, size_t nAt, uint32_t nValue) {
  vBytes[nAt] = static_cast<uint8_t>(nValue & 0xFF);
  vBytes[nAt + 1] = static_cast<uint8_t>((nValue >> 8) & 0xFF);
}

static void PutWord32(std::vector<uint8_t>& vBytes, size_t nAt, uint32_t nValue) {
  PutWord16(vBytes, nAt, nValue & 0xFFFF);
  PutWord16(vBytes, nAt + 2, nValue >> 16);
}

static int GridValue(int nIndex) { return nIndex == kGridPoints - 1 ? 255 : nIndex * 16; }

// Lays out one record: header, title with its NUL, node data.
static int BuildRecord(const Model& model, const RecordSpec& rec, std::vector<uint8_t>& vBytes) {
  size_t nDataOffset = kHeaderSize + rec.sTitle.size() + 1;
  size_t nDataSize = rec.bColour ? static_cast<size_t>(kNodes) * 8 : kMonoBytes;
  vBytes.assign(nDataOffset + nDataSize, 0);
  PutWord32(vBytes, 0, kHeaderSize);
  PutWord32(vBytes, 4, static_cast<uint32_t>(nDataOffset));
  PutWord32(vBytes, 8, kHeaderSize);
  PutWord16(vBytes, 12, rec.bColour ? 1 : 0);
  PutWord16(vBytes, 14, rec.bColour ? 0 : 30);
  PutWord16(vBytes, 16, static_cast<uint32_t>(rec.nResClass));
  PutWord16(vBytes, 18, static_cast<uint32_t>(rec.nImpGray));
  PutWord16(vBytes, 20, static_cast<uint32_t>(rec.nKind));
  PutWord16(vBytes, 22, 258);
  PutWord16(vBytes, 24, kGridPoints);
  PutWord16(vBytes, 26, 8);
  PutWord16(vBytes, 28, 1000);
  PutWord16(vBytes, 30, 1000);
  memcpy(vBytes.data() + kHeaderSize, rec.sTitle.data(), rec.sTitle.size());

  uint8_t* pData = vBytes.data() + nDataOffset;
  if (!rec.bColour) {
    for (int i = 0; i < kMonoBytes; ++i) pData[i] = static_cast<uint8_t>(i);
    return 0;
  }
  const Rendering* pRend = FindRendering(model, rec.sRendering);
  if (pRend == nullptr) {
    fprintf(stderr, "colour_gen: record %s names unknown rendering %s\n", rec.sSymbol.c_str(),
            rec.sRendering.c_str());
    return 1;
  }
  for (int r = 0; r < kGridPoints; ++r) {
    for (int g = 0; g < kGridPoints; ++g) {
      for (int b = 0; b < kGridPoints; ++b) {
        uint8_t abyNode[4];
        ModelNode(model, *pRend, rec.nImpGray, GridValue(r), GridValue(g), GridValue(b), abyNode);
        uint8_t* pNode = pData + static_cast<size_t>((r * kGridPoints + g) * kGridPoints + b) * 8;
        for (int i = 0; i < 4; ++i) pNode[2 * i] = abyNode[i];  // high bytes stay 0
      }
    }
  }
  return 0;
}

// Name of the byte array behind a record: "kaby" and the symbol without "g_".
static std::string ArrayName(const RecordSpec& rec) {
  std::string sName = rec.sSymbol;
  if (sName.compare(0, 2, "g_") == 0) sName.erase(0, 2);
  return "kaby" + sName;
}

static int WriteRecord(FILE* pOut, const RecordSpec& rec, const std::vector<uint8_t>& vBytes) {
  fprintf(pOut, "\n// %s\nalignas(8) const uint8_t %s[%zu] = {", rec.sTitle.c_str(), ArrayName(rec).c_str(),
          vBytes.size());
  for (size_t i = 0; i < vBytes.size(); ++i) {
    fprintf(pOut, "%s%u,", i % 24 == 0 ? "\n    " : "", vBytes[i]);
  }
  fprintf(pOut, "\n};\n");
  return ferror(pOut) ? 1 : 0;
}

// Writes every record and the record definitions to an open file.
static int WriteOutput(const Model& model, FILE* pOut) {
  fprintf(pOut,
          "// Generated by tools/colour_gen from colour/tables/q7e_colour_model.txt.\n"
          "// Do not edit: change the model and rebuild.\n"
          "#include \"colour/colour_table_data.h\"\n\nnamespace {\n");
  std::vector<uint8_t> vBytes;
  for (const RecordSpec& rec : model.vRecords) {
    if (BuildRecord(model, rec, vBytes) != 0) return 1;
    if (WriteRecord(pOut, rec, vBytes) != 0) return 1;
  }
  fprintf(pOut, "\n}  // namespace\n\n");
  for (const RecordSpec& rec : model.vRecords) {
    std::string sArray = ArrayName(rec);
    fprintf(pOut, "const ColorTableRecord %s = {%s, sizeof %s};\n", rec.sSymbol.c_str(), sArray.c_str(),
            sArray.c_str());
  }
  if (fflush(pOut) != 0 || ferror(pOut)) {
    fprintf(stderr, "colour_gen: write error\n");
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: colour_gen <model file> <output .cpp>\n");
    return 2;
  }
  Model model;
  if (LoadModel(argv[1], model) != 0) return 1;
  if (model.vRecords.empty()) {
    fprintf(stderr, "colour_gen: the model defines no records\n");
    return 1;
  }

  // Written under a temporary name first so that a failed run leaves no
  // half-written source behind.
  std::string sTemp = std::string(argv[2]) + ".tmp";
  int nRet = 0;
  {
    FilePtr pOut(fopen(sTemp.c_str(), "w"));
    if (!pOut) {
      fprintf(stderr, "colour_gen: cannot create %s\n", sTemp.c_str());
      return 1;
    }
    nRet = WriteOutput(model, pOut.get());
  }
  if (nRet == 0 && rename(sTemp.c_str(), argv[2]) != 0) {
    fprintf(stderr, "colour_gen: cannot rename %s\n", sTemp.c_str());
    nRet = 1;
  }
  if (nRet != 0) remove(sTemp.c_str());
  return nRet;
}
