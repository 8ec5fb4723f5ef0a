// Screening speed on one A4-wide line (4758 pixels) with the built-in
// screens: photographic content where every pixel is its own run with its
// own CMYK values, and text-like content of long white runs with a few
// short dark runs; then a table of line kinds (the test chart's pages
// converted to runs, a photograph at half the resolution as a renderer
// scales it up, white and single-colour lines) in both classes at every
// vector level. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "device/device_context.h"
#include "halftone/dither_set.h"
#include "halftone/screen_line.h"
#include "halftone/screen_thresholds.h"
#include "tools/testchart/test_chart.h"

namespace {

// Every run line built by PhotoLine and TextLine covers exactly this many pixels, and it is the
// width each ScreenLineAt call is given.
constexpr int kLineWidth = 4758;

// One line as runs: run i has the inks vC[i], vM[i], vY[i], vK[i] and the length vLengths[i], so
// all five arrays must stay the same size.
struct RunLine {
  std::vector<uint8_t> vC, vM, vY, vK;
  std::vector<uint16_t> vLengths;
};

// Pushes onto all five arrays together, which keeps them the same size; the run count later handed
// to the screener is vLengths.size().
void AddRun(RunLine& line, uint16_t nLength, uint8_t byC, uint8_t byM, uint8_t byY, uint8_t byK) {
  line.vC.push_back(byC);
  line.vM.push_back(byM);
  line.vY.push_back(byY);
  line.vK.push_back(byK);
  line.vLengths.push_back(nLength);
}

// Every pixel a run of 1: a smooth gradient with noise, so neighbours differ.
RunLine PhotoLine() {
  RunLine line;
  // A fixed seed makes mt19937 give the same sequence every time, so every benchmark and every
  // repetition screens the same line.
  std::mt19937 rng(7);
  for (int x = 0; x < kLineWidth; ++x) {
    const int nNoise = static_cast<int>(rng() % 17);
    // For example, x = 0 with nNoise = 10 gives C 23, M 230, Y 61 and K 50; nNoise is at most 16,
    // so K stays at or below 88.
    AddRun(line, 1, static_cast<uint8_t>(20 + (x * 200 / kLineWidth) + nNoise % 7),
           static_cast<uint8_t>(230 - (x * 180 / kLineWidth) + nNoise % 5),
           static_cast<uint8_t>(60 + (x * 7) % 120 + nNoise % 3), static_cast<uint8_t>(nNoise * 5 + x % 9));
  }
  return line;
}

// Text: white gaps of 20..200 pixels between dark strokes of 1..4 pixels.
RunLine TextLine() {
  // Runs alternate: a gap with all four inks at zero, then a stroke with only K at 255.
  RunLine line;
  std::mt19937 rng(11);
  int x = 0;
  while (x < kLineWidth) {
    int nGap = 20 + static_cast<int>(rng() % 181);
    // Clamping the gap, and then the stroke, to the pixels that are left makes the lengths add up
    // to exactly kLineWidth; the line may end on a gap.
    if (x + nGap > kLineWidth) nGap = kLineWidth - x;
    AddRun(line, static_cast<uint16_t>(nGap), 0, 0, 0, 0);
    x += nGap;
    if (x >= kLineWidth) break;
    int nStroke = 1 + static_cast<int>(rng() % 4);
    if (x + nStroke > kLineWidth) nStroke = kLineWidth - x;
    AddRun(line, static_cast<uint16_t>(nStroke), 0, 0, 0, 255);
    x += nStroke;
  }
  return line;
}

// The built-in screens of a mode as a job's dither set.
class BuiltinSet {
 public:
  // The four planes are all set before BuildScreenThresholds is called on the set.
  explicit BuiltinSet(int nMode) {
    m_Set.byMode = static_cast<uint8_t>(nMode);
    m_Set.bColor = 1;
    m_Set.bStatic = 1;
    for (int p = 0; p < 4; ++p) m_Set.aPlanes[p] = GetBuiltinDitherPlane(nMode, p);
    BuildScreenThresholds(&m_Set);
  }
  // Copying is deleted so that no two objects hold the same set and release its thresholds twice.
  ~BuiltinSet() { ReleaseScreenThresholds(&m_Set); }
  BuiltinSet(const BuiltinSet&) = delete;
  BuiltinSet& operator=(const BuiltinSet&) = delete;
  // The pointer stays valid only while this object lives; in the callers it outlives the timed
  // loop.
  const DitherSet* Get() const { return &m_Set; }

 private:
  // Value-initialised, so every field the constructor does not set is zero.
  DitherSet m_Set{};
};

// state.range(0) is the vector level: 0 portable, 1 sse4.1, 2 avx2.
void RunScreen(benchmark::State& state, const RunLine& line, bool bFine, bool bColor) {
  const SimdLevel eLevel = static_cast<SimdLevel>(state.range(0));
  // CapSimdLevel lowers the requested level to what the CPU has; for example, asking for 2 (avx2)
  // on a CPU that only has sse4.1 gives 1, which differs, so the benchmark is skipped.
  if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) {
    state.SkipWithError("the CPU lacks this vector level");
    return;
  }
  state.SetLabel(SimdLevelName(eLevel));
  // The set and its thresholds are built before the timed loop, so only screening is timed.
  BuiltinSet set(bFine ? kModeFine : kModeNormal);
  ColorState color{};
  color.bColor = bColor ? 1 : 0;
  color.bFineClass = bFine ? 1 : 0;
  color.pDitherSet = set.Get();
  std::vector<uint8_t> avLine[4];
  // The output planes are zeroed once; each iteration writes over them.
  for (auto& vLine : avLine) vLine.assign(kLineWidth, 0);
  int y = 0;
  for (auto _ : state) {
    // The planes are passed as avLine[1], [2], [3], then [0]; y rises each iteration, so the calls
    // get successive row numbers, as down a page.
    uint8_t byFlags = ScreenLineAt(eLevel, &color, line.vC.data(), line.vM.data(), line.vY.data(), line.vK.data(),
                                 line.vLengths.data(), static_cast<int32_t>(line.vLengths.size()), y++,
                                 kLineWidth, avLine[1].data(), avLine[2].data(), avLine[3].data(),
                                 avLine[0].data());
    benchmark::DoNotOptimize(byFlags);
    benchmark::ClobberMemory();
  }
  // Items are pixels: kLineWidth per call, whatever the number of runs.
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}

// The two flags are the class (fine) and colour; the K variants screen with bColor 0.
void BM_PhotoLine1BitColour(benchmark::State& state) { RunScreen(state, PhotoLine(), false, true); }
void BM_PhotoLine4BitColour(benchmark::State& state) { RunScreen(state, PhotoLine(), true, true); }
void BM_PhotoLine1BitK(benchmark::State& state) { RunScreen(state, PhotoLine(), false, false); }
void BM_PhotoLine4BitK(benchmark::State& state) { RunScreen(state, PhotoLine(), true, false); }
void BM_TextLine1BitColour(benchmark::State& state) { RunScreen(state, TextLine(), false, true); }
void BM_TextLine4BitColour(benchmark::State& state) { RunScreen(state, TextLine(), true, true); }

// DenseRange(0, 2) gives the three vector levels 0, 1 and 2.
BENCHMARK(BM_PhotoLine1BitColour)->DenseRange(0, 2);
BENCHMARK(BM_PhotoLine4BitColour)->DenseRange(0, 2);
BENCHMARK(BM_PhotoLine1BitK)->DenseRange(0, 2);
BENCHMARK(BM_PhotoLine4BitK)->DenseRange(0, 2);
BENCHMARK(BM_TextLine1BitColour)->DenseRange(0, 2);
BENCHMARK(BM_TextLine4BitColour)->DenseRange(0, 2);

// Lines of a kind as the converter gives them, cycled through by the table.
constexpr int kPageLines = 64;

enum PageKind { kPhotoPage, kScaledPhotoPage, kTextPage, kChartPage, kWhitePage, kFlatPage, kPageKinds };
// Indexed by PageKind, so the names must keep the enum's order; kPageKinds is 6.
const char* const kapszPageKind[kPageKinds] = {"photo", "photo_2x", "text", "chart", "white", "flat"};

// Converts every fourth of 256 rows at the portable level, which gives 64 run lines for each kind.
std::vector<RunLine> PageRuns(PageKind eKind) {
  const int nHeight = kPageLines * 4;
  std::vector<uint8_t> vPage(size_t{3} * kLineWidth * nHeight);
  switch (eKind) {
    case kPhotoPage:
    case kTextPage:
    case kChartPage:
      DrawChartPage(eKind == kPhotoPage ? ChartKind::Photo : eKind == kTextPage ? ChartKind::Text : ChartKind::Chart,
                    kLineWidth, nHeight, 3, &vPage);
      break;
    case kScaledPhotoPage: {
      std::vector<uint8_t> vHalf;
      // nHalf is (4758 + 1) / 2 = 2379; x / 2 sends pixels 4756 and 4757 both to half pixel 2378,
      // so each half pixel fills two neighbours.
      const int nHalf = (kLineWidth + 1) / 2;
      DrawChartPage(ChartKind::Photo, nHalf, nHeight, 3, &vHalf);
      for (size_t y = 0; y < static_cast<size_t>(nHeight); ++y) {
        for (int x = 0; x < kLineWidth; ++x) {
          for (int c = 0; c < 3; ++c) vPage[(y * kLineWidth + x) * 3 + c] = vHalf[(y * nHalf + x / 2) * 3 + c];
        }
      }
      break;
    }
    case kWhitePage:
      vPage.assign(vPage.size(), 255);
      break;
    default:
      // A flat page: every pixel is RGB 40, 120, 200.
      for (size_t i = 0; i < vPage.size(); i += 3) vPage[i] = 40, vPage[i + 1] = 120, vPage[i + 2] = 200;
      break;
  }
  std::vector<uint8_t> vArea(kColorAreaSize);
  ColorState color{};
  color.bColor = 1;
  color.pColorTable = vArea.data();
  color.pToneCurves = vArea.data() + kToneCurvesOffset;
  LoadColorTable(&color, 0, 0);
  std::vector<RunLine> vLines;
  for (int y = 0; y < nHeight; y += 4) {
    RunLine line;
    // Sized for the worst case of one run per pixel.
    for (auto* pv : {&line.vC, &line.vM, &line.vY, &line.vK}) pv->resize(kLineWidth);
    line.vLengths.resize(kLineWidth);
    int32_t nRuns = 0;
    if (ConvertLineToCmykAt(SimdLevel::kPortable, &color, vPage.data() + size_t{3} * kLineWidth * y, kLineWidth, 3,
                            line.vC.data(), line.vM.data(), line.vY.data(), line.vK.data(), line.vLengths.data(),
                            &nRuns) == 0) {
      // A white line: one white run, as a screener would be given it.
      line = RunLine{};
      // The reset empties all five arrays first, so the line holds exactly one run of kLineWidth
      // pixels with no ink.
      AddRun(line, kLineWidth, 0, 0, 0, 0);
    } else {
      // Trims to nRuns so that vLengths.size() is the run count the screener is given.
      for (auto* pv : {&line.vC, &line.vM, &line.vY, &line.vK}) pv->resize(nRuns);
      line.vLengths.resize(nRuns);
    }
    vLines.push_back(line);
  }
  return vLines;
}

// state.range(0) is the page kind, range(1) the class (0 normal, 1 fine),
// range(2) the vector level.
void BM_ScreenPage(benchmark::State& state) {
  const PageKind eKind = static_cast<PageKind>(state.range(0));
  const bool bFine = state.range(1) != 0;
  const SimdLevel eLevel = static_cast<SimdLevel>(state.range(2));
  if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) {
    state.SkipWithError("the CPU lacks this vector level");
    return;
  }
  // The function-local static is built once, at the first call and before any timed loop; the
  // array order must match PageKind.
  static const std::vector<RunLine> s_avLines[kPageKinds] = {
      PageRuns(kPhotoPage), PageRuns(kScaledPhotoPage), PageRuns(kTextPage),
      PageRuns(kChartPage), PageRuns(kWhitePage), PageRuns(kFlatPage)};
  const std::vector<RunLine>& vLines = s_avLines[eKind];
  state.SetLabel(std::string(kapszPageKind[eKind]) + (bFine ? " 4-bit " : " 1-bit ") + SimdLevelName(eLevel));
  BuiltinSet set(bFine ? kModeFine : kModeNormal);
  ColorState color{};
  color.bColor = 1;
  color.bFineClass = bFine ? 1 : 0;
  color.pDitherSet = set.Get();
  std::vector<uint8_t> avLine[4];
  for (auto& vLine : avLine) vLine.assign(kLineWidth, 0);
  int y = 0;
  size_t nLine = 0;
  for (auto _ : state) {
    const RunLine& line = vLines[nLine];
    // Cycles through the 64 lines, while y keeps rising past 64.
    if (++nLine == vLines.size()) nLine = 0;
    uint8_t byFlags = ScreenLineAt(eLevel, &color, line.vC.data(), line.vM.data(), line.vY.data(), line.vK.data(),
                                   line.vLengths.data(), static_cast<int32_t>(line.vLengths.size()), y++,
                                   kLineWidth, avLine[1].data(), avLine[2].data(), avLine[3].data(),
                                   avLine[0].data());
    benchmark::DoNotOptimize(byFlags);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
// 6 kinds × 2 classes × 3 levels give 36 benchmarks.
BENCHMARK(BM_ScreenPage)->ArgsProduct({benchmark::CreateDenseRange(0, kPageKinds - 1, 1), {0, 1}, {0, 1, 2}});

}  // namespace
