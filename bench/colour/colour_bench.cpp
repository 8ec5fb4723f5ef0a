// ConvertLineToCmyk on a 4758-pixel line (an A4 width at 600 dpi) with
// photographic content where every pixel differs from its neighbour, a
// text-like line of long white runs, and the gray variant; then a table of
// line kinds (the test chart's pages, a photograph at half the resolution
// as a renderer scales it up, white and single-colour lines) at every
// vector level. Items are pixels. The jobs have their cells for the vector
// levels, as the device sets them up; building them is timed apart. Built
// with lcms2, the same page lines go through its sRGB to CMYK transform (to
// Ghostscript's default CMYK profile) as an outside anchor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "colour/tone_curves.h"
#include "tools/testchart/test_chart.h"

#if defined(QX_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

constexpr int kWidth = 4758;

// Smooth gradients with a little deterministic grain, so that no two
// neighbouring pixels are equal (no runs longer than one pixel).
std::vector<uint8_t> PhotoLine() {
  std::vector<uint8_t> vLine(kWidth * 3);
  uint32_t nNoise = 12345;
  for (int i = 0; i < kWidth; ++i) {
    nNoise = nNoise * 1103515245u + 12345u;
    int nGrain = static_cast<int>((nNoise >> 16) % 7) - 3;
    int r = (i * 255) / kWidth + nGrain;
    int g = 128 + ((i * 7) % 101) - 50 + nGrain;
    int b = 255 - (i * 200) / kWidth - nGrain;
    vLine[i * 3] = static_cast<uint8_t>(r < 1 ? 1 : r > 254 ? 254 : r);
    vLine[i * 3 + 1] = static_cast<uint8_t>(g);
    vLine[i * 3 + 2] = static_cast<uint8_t>(b < 1 ? 1 : b > 254 ? 254 : b);
    if (i > 0 && vLine[i * 3] == vLine[i * 3 - 3] && vLine[i * 3 + 1] == vLine[i * 3 - 2] &&
        vLine[i * 3 + 2] == vLine[i * 3 - 1]) {
      vLine[i * 3 + 1] ^= 1;
    }
  }
  return vLine;
}

// Black glyph strokes of 2 to 6 pixels between white gaps of 20 to 120.
std::vector<uint8_t> TextLine() {
  std::vector<uint8_t> vLine(kWidth * 3, 255);
  uint32_t nNoise = 777;
  int i = 40;
  while (i < kWidth) {
    nNoise = nNoise * 1103515245u + 12345u;
    int nStroke = 2 + static_cast<int>((nNoise >> 16) % 5);
    for (int k = 0; k < nStroke && i + k < kWidth; ++k) {
      vLine[(i + k) * 3] = vLine[(i + k) * 3 + 1] = vLine[(i + k) * 3 + 2] = 0;
    }
    i += nStroke + 20 + static_cast<int>((nNoise >> 8) % 101);
  }
  return vLine;
}

struct Job {
  std::vector<uint8_t> vArea = std::vector<uint8_t>(kColorAreaSize);
  std::vector<ColourCell> vCells = std::vector<ColourCell>(kColourCells);  // as a job has them
  ColorState Color{};
  std::vector<uint8_t> vC = std::vector<uint8_t>(kWidth), vM = vC, vY = vC, vK = vC;
  std::vector<uint16_t> vLengths = std::vector<uint16_t>(kWidth);
  int32_t nRuns = 0;

  Job(uint16_t bColor, int nSaturation, int nBrightness) {
    Color.bColor = bColor;
    Color.nMatchingMode =
        static_cast<uint16_t>(bColor ? MatchingMode::Normal : MatchingMode::None);
    Color.nSaturationAdj = static_cast<int16_t>(nSaturation);
    Color.nBrightnessAdj = static_cast<int16_t>(nBrightness);
    Color.bCurvesActive = nBrightness != 0;
    Color.pColorTable = vArea.data();
    Color.pToneCurves = vArea.data() + kToneCurvesOffset;
    Color.pColourCells = vCells.data();
    LoadColorTable(&Color, 0, 0);
    BuildToneCurves(nBrightness, 0, 0, 0, 0, Color.pToneCurves);
  }
  int Convert(SimdLevel eLevel, const std::vector<uint8_t>& vLine) {
    return ConvertLineToCmykAt(eLevel, &Color, vLine.data(), kWidth, 3, vC.data(), vM.data(), vY.data(), vK.data(),
                             vLengths.data(), &nRuns);
  }
};

// state.range(0) is the vector level: 0 portable, 1 sse4.1, 2 avx2.
void Run(benchmark::State& state, Job& job, const std::vector<uint8_t>& vLine) {
  const SimdLevel eLevel = static_cast<SimdLevel>(state.range(0));
  if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) {
    state.SkipWithError("the CPU lacks this vector level");
    return;
  }
  state.SetLabel(SimdLevelName(eLevel));
  for (auto _ : state) {
    benchmark::DoNotOptimize(job.Convert(eLevel, vLine));
    benchmark::DoNotOptimize(job.vK.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
  state.counters["runs"] = job.nRuns;
}

void BM_ColourPhotoLine(benchmark::State& state) {
  Job job(1, 0, 0);
  Run(state, job, PhotoLine());
}
BENCHMARK(BM_ColourPhotoLine)->DenseRange(0, 2);

void BM_ColourPhotoLineAdjusted(benchmark::State& state) {
  Job job(1, 20, 15);
  Run(state, job, PhotoLine());
}
BENCHMARK(BM_ColourPhotoLineAdjusted)->DenseRange(0, 2);

void BM_ColourTextLine(benchmark::State& state) {
  Job job(1, 0, 0);
  Run(state, job, TextLine());
}
BENCHMARK(BM_ColourTextLine)->DenseRange(0, 2);

void BM_GrayPhotoLine(benchmark::State& state) {
  Job job(0, 0, 0);
  Run(state, job, PhotoLine());
}
BENCHMARK(BM_GrayPhotoLine)->DenseRange(0, 2);

void BM_GrayTextLine(benchmark::State& state) {
  Job job(0, 0, 0);
  Run(state, job, TextLine());
}
BENCHMARK(BM_GrayTextLine)->DenseRange(0, 2);

// Lines of a kind, cycled through by the page benchmark.
constexpr int kPageLines = 64;

enum PageKind { kPhotoPage, kScaledPhotoPage, kTextPage, kChartPage, kWhitePage, kFlatPage, kPageKinds };
const char* const kapszPageKind[kPageKinds] = {"photo", "photo_2x", "text", "chart", "white", "flat"};

std::vector<std::vector<uint8_t>> PageLines(PageKind eKind) {
  std::vector<uint8_t> vPage;
  switch (eKind) {
    case kPhotoPage:
    case kTextPage:
    case kChartPage:
      DrawChartPage(eKind == kPhotoPage ? ChartKind::Photo : eKind == kTextPage ? ChartKind::Text : ChartKind::Chart,
                    kWidth, kPageLines * 4, 3, &vPage);
      break;
    case kScaledPhotoPage: {
      // Every pixel of a photograph at half the width, twice.
      std::vector<uint8_t> vHalf;
      const int nHalf = (kWidth + 1) / 2;
      DrawChartPage(ChartKind::Photo, nHalf, kPageLines * 4, 3, &vHalf);
      vPage.resize(size_t{3} * kWidth * kPageLines * 4);
      for (size_t y = 0; y < kPageLines * 4; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          for (int c = 0; c < 3; ++c) vPage[(y * kWidth + x) * 3 + c] = vHalf[(y * nHalf + x / 2) * 3 + c];
        }
      }
      break;
    }
    case kWhitePage:
      vPage.assign(size_t{3} * kWidth * kPageLines * 4, 255);
      break;
    default:
      vPage.resize(size_t{3} * kWidth * kPageLines * 4);
      for (size_t i = 0; i < vPage.size(); i += 3) vPage[i] = 40, vPage[i + 1] = 120, vPage[i + 2] = 200;
      break;
  }
  std::vector<std::vector<uint8_t>> vLines;
  for (int y = 0; y < kPageLines; ++y) {
    // Every fourth line, so that the chart's sections all take part.
    const auto itLine = vPage.begin() + static_cast<std::ptrdiff_t>(size_t{3} * kWidth * y * 4);
    vLines.emplace_back(itLine, itLine + 3 * kWidth);
  }
  return vLines;
}

// state.range(0) is the page kind, state.range(1) the vector level.
void BM_ColourPage(benchmark::State& state) {
  const PageKind eKind = static_cast<PageKind>(state.range(0));
  const SimdLevel eLevel = static_cast<SimdLevel>(state.range(1));
  if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) {
    state.SkipWithError("the CPU lacks this vector level");
    return;
  }
  static const std::vector<std::vector<uint8_t>> s_avLines[kPageKinds] = {
      PageLines(kPhotoPage), PageLines(kScaledPhotoPage), PageLines(kTextPage),
      PageLines(kChartPage), PageLines(kWhitePage), PageLines(kFlatPage)};
  const std::vector<std::vector<uint8_t>>& vLines = s_avLines[eKind];
  Job job(1, 0, 0);
  state.SetLabel(std::string(kapszPageKind[eKind]) + " " + SimdLevelName(eLevel));
  size_t nLine = 0;
  int64_t nRuns = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(job.Convert(eLevel, vLines[nLine]));
    benchmark::DoNotOptimize(job.vK.data());
    benchmark::ClobberMemory();
    nRuns += job.nRuns;
    if (++nLine == vLines.size()) nLine = 0;
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
  state.counters["runs"] = static_cast<double>(nRuns) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ColourPage)->ArgsProduct({benchmark::CreateDenseRange(0, kPageKinds - 1, 1), {0, 1, 2}});

// The job's cells for the vector levels, built once a job from its colour
// table (LoadColorTable). Items are cells.
void BM_ColourCells(benchmark::State& state) {
  Job job(1, 0, 0);
  for (auto _ : state) {
    BuildColourCells(job.Color.pColorTable, job.vCells.data());
    benchmark::DoNotOptimize(job.vCells.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kColourCells);
}
BENCHMARK(BM_ColourCells);

#if defined(QX_HAVE_LCMS2)
// state.range(0) is the page kind. Interleaved CMYK out, one pixel at a time.
void BM_Lcms2Page(benchmark::State& state) {
  const PageKind eKind = static_cast<PageKind>(state.range(0));
  const char* const pszProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  cmsHPROFILE hRgb = cmsCreate_sRGBProfile();
  cmsHPROFILE hCmyk = cmsOpenProfileFromFile(pszProfile, "r");
  if (hCmyk == nullptr) {
    cmsCloseProfile(hRgb);
    state.SkipWithError("no CMYK profile (ghostscript's default_cmyk.icc)");
    return;
  }
  cmsHTRANSFORM hTransform = cmsCreateTransform(hRgb, TYPE_RGB_8, hCmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(hRgb);
  cmsCloseProfile(hCmyk);
  if (hTransform == nullptr) {
    state.SkipWithError("lcms2 made no transform");
    return;
  }
  const std::vector<std::vector<uint8_t>> vLines = PageLines(eKind);
  std::vector<uint8_t> vOut(size_t{4} * kWidth);
  state.SetLabel(std::string(kapszPageKind[eKind]) + " lcms2");
  size_t nLine = 0;
  for (auto _ : state) {
    cmsDoTransform(hTransform, vLines[nLine].data(), vOut.data(), kWidth);
    benchmark::DoNotOptimize(vOut.data());
    benchmark::ClobberMemory();
    if (++nLine == vLines.size()) nLine = 0;
  }
  cmsDeleteTransform(hTransform);
  state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_Lcms2Page)->DenseRange(0, kPageKinds - 1);
#endif

}  // namespace
