// ConvertLineToCmyk on a 4758-pixel line (an A4 width at 600 dpi) with
// photographic content where every pixel differs from its neighbour, a
// text-like line of long white runs, and the gray variant. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "colour/tone_curves.h"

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

}  // namespace
