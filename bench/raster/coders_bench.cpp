// Speed of the plane line coders on lines as the screener makes them: a grey
// ramp screened with an ordered dither and with clustered dots (normal class,
// 596 bytes a line) or as 4-bit levels (fine class, 2380 bytes), and on
// text-like lines that are mostly white; and the plane lines of the test
// chart's photo and chart pages as the filter makes them (converted, then
// screened with the built-in screens). Throughput counts input bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "halftone/dither_set.h"
#include "halftone/screen_line.h"
#include "halftone/screen_thresholds.h"
#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "tests/raster/coder_lines.h"
#include "tools/testchart/test_chart.h"

namespace {

using namespace qxtest;

// Page lines per set; the benchmark cycles through them.
constexpr int kLines = 24;
// The same value is given to CompressBitLine and to DecodeBitLine, so the decode benchmarks read
// lines coded with the setting they decode with.
constexpr int kHistory = 4;

// The size is checked only once per row, and each row adds three lines (last argument 0, 8 and
// 17); with kLines 24 that is rows 0 to 7 and exactly 24 lines.
std::vector<std::vector<uint8_t>> ScreenedBitLines() {
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; static_cast<int>(v.size()) < kLines; ++y)
    for (int nCell : {0, 8, 17}) v.push_back(ScreenedBitLine(kNormalLineBytes, 4758, y, nCell));
  return v;
}

std::vector<std::vector<uint8_t>> ScreenedNibbleLines() {
  std::vector<std::vector<uint8_t>> v;
  // One line per row, 24 lines in all.
  for (int y = 0; y < kLines; ++y) v.push_back(ScreenedNibbleLine(kFineLineBytes, 4758, y));
  return v;
}

// The four plane lines of every eighth line of a test chart page of the
// kind: converted and screened (fine or normal class) at the portable level.
std::vector<std::vector<uint8_t>> ScreenedPageLines(ChartKind eKind, bool bFine) {
  constexpr int kWidth = 4758;
  const int nLineBytes = bFine ? kFineLineBytes : kNormalLineBytes;
  std::vector<uint8_t> vPage;
  // The page is kLines × 8 = 192 rows, read below at 3 bytes a pixel.
  DrawChartPage(eKind, kWidth, kLines * 8, 5, &vPage);
  std::vector<uint8_t> vArea(kColorAreaSize);
  ColorState color{};
  color.bColor = 1;
  color.bFineClass = bFine ? 1 : 0;
  color.pColorTable = vArea.data();
  color.pToneCurves = vArea.data() + kToneCurvesOffset;
  LoadColorTable(&color, 0, 0);
  DitherSet set{};
  const int nMode = bFine ? kModeFine : kModeNormal;
  set.byMode = static_cast<uint8_t>(nMode);
  set.bColor = 1;
  set.bStatic = 1;
  // The same built-in planes as the screening benchmark uses, for the mode that matches the class.
  for (int p = 0; p < 4; ++p) set.aPlanes[p] = GetBuiltinDitherPlane(nMode, p);
  color.pDitherSet = &set;
  std::vector<uint8_t> avRuns[4];
  // Each run buffer holds up to one run per pixel.
  for (auto& v : avRuns) v.resize(kWidth);
  std::vector<uint16_t> vLengths(kWidth);
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; y < kLines * 8; y += 8) {
    int32_t nRuns = 0;
    if (ConvertLineToCmykAt(SimdLevel::kPortable, &color, vPage.data() + size_t{3} * kWidth * y, kWidth, 3,
                            avRuns[0].data(), avRuns[1].data(), avRuns[2].data(), avRuns[3].data(),
                            vLengths.data(), &nRuns) == 0) {
      // Rows the converter returns 0 for are skipped, so a page with white rows gives fewer than 4
      // × 24 plane lines.
      continue;
    }
    std::vector<uint8_t> avPlane[4];
    for (auto& vPlane : avPlane) vPlane.assign(nLineBytes, 0);
    // Here the planes are passed in order avPlane[0] to [3], with the page row y.
    ScreenLineAt(SimdLevel::kPortable, &color, avRuns[0].data(), avRuns[1].data(), avRuns[2].data(),
                 avRuns[3].data(), vLengths.data(), nRuns, y, kWidth, avPlane[0].data(), avPlane[1].data(),
                 avPlane[2].data(), avPlane[3].data());
    // Four lines per converted row, each of nLineBytes.
    for (auto& vPlane : avPlane) v.push_back(vPlane);
  }
  return v;
}

std::vector<std::vector<uint8_t>> TextLines(int nBytes) {
  std::vector<std::vector<uint8_t>> v;
  // The second argument differs for every line (100 to 123), so the 24 text lines are not all
  // alike.
  for (int y = 0; y < kLines; ++y) v.push_back(TextLine(nBytes, 100 + y));
  return v;
}

void RunBitCoder(benchmark::State& state, const std::vector<std::vector<uint8_t>>& lines) {
  // Set by Arg(8), Arg(10) or Arg(17) at registration.
  const int nBits = static_cast<int>(state.range(0));
  // Takes every line in a set to have the first line's size, as each set here is built from one
  // line size.
  const int nLength = static_cast<int>(lines[0].size());
  // The output buffer is sized by BitLineCodedBound for this length and bit count.
  std::vector<uint8_t> dst(BitLineCodedBound(nLength, nBits));
  // One checksum byte is passed to every call, the way one page's lines would share it.
  uint8_t byChecksum = 0;
  size_t nLine = 0;
  int64_t nCoded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& line = lines[nLine];
    if (++nLine == lines.size()) nLine = 0;
    nCoded += CompressBitLine(line.data(), dst.data(), nLength, &byChecksum, nBits, kHistory);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * nLength);
  // Coded bytes over input bytes; for example, 596-byte lines coded to 149 bytes on average give
  // 0.25.
  state.counters["coded_ratio"] = static_cast<double>(nCoded) / (static_cast<double>(state.iterations()) * nLength);
}

void BM_CompressBitLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedBitLines();
  RunBitCoder(state, s_lines);
}
BENCHMARK(BM_CompressBitLineScreened)->Arg(8)->Arg(10)->Arg(17);

void BM_CompressBitLineText(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = TextLines(kNormalLineBytes);
  RunBitCoder(state, s_lines);
}
BENCHMARK(BM_CompressBitLineText)->Arg(8)->Arg(10)->Arg(17);

void RunNibbleCoder(benchmark::State& state, const std::vector<std::vector<uint8_t>>& lines) {
  const int nLength = static_cast<int>(lines[0].size());
  // The nibble coder's output buffer is the size of its input.
  std::vector<uint8_t> dst(nLength);
  uint8_t byChecksum = 0;
  size_t nLine = 0;
  int64_t nCoded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& line = lines[nLine];
    if (++nLine == lines.size()) nLine = 0;
    nCoded += CompressNibbleLine(line.data(), dst.data(), nLength, &byChecksum);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * nLength);
  state.counters["coded_ratio"] = static_cast<double>(nCoded) / (static_cast<double>(state.iterations()) * nLength);
}

void BM_CompressNibbleLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedNibbleLines();
  RunNibbleCoder(state, s_lines);
}
BENCHMARK(BM_CompressNibbleLineScreened);

void BM_CompressNibbleLinePhoto(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedPageLines(ChartKind::Photo, true);
  RunNibbleCoder(state, s_lines);
}
BENCHMARK(BM_CompressNibbleLinePhoto);

void BM_CompressNibbleLineChart(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedPageLines(ChartKind::Chart, true);
  RunNibbleCoder(state, s_lines);
}
BENCHMARK(BM_CompressNibbleLineChart);

// The two stages alone on the photo's plane lines.
void BM_CodeNibblePairsPhoto(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedPageLines(ChartKind::Photo, true);
  std::vector<uint8_t> codes(kFineLineBytes);
  size_t nLine = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& line = s_lines[nLine];
    if (++nLine == s_lines.size()) nLine = 0;
    // The return value is the number of codes, as the next benchmark uses it to size its code
    // lines.
    benchmark::DoNotOptimize(CodeNibblePairs(line.data(), codes.data(), kFineLineBytes));
    benchmark::DoNotOptimize(codes.data());
  }
  state.SetBytesProcessed(state.iterations() * kFineLineBytes);
}
BENCHMARK(BM_CodeNibblePairsPhoto);

void BM_CodeBytePatternsPhoto(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedPageLines(ChartKind::Photo, true);
  // The codes are made before the timed loop, so only CodeBytePatterns is timed; each code line is
  // trimmed to the count CodeNibblePairs returns.
  std::vector<std::vector<uint8_t>> codes;
  for (const auto& line : s_lines) {
    std::vector<uint8_t> c(kFineLineBytes);
    c.resize(CodeNibblePairs(line.data(), c.data(), kFineLineBytes));
    codes.push_back(c);
  }
  std::vector<uint8_t> dst(kFineLineBytes);
  size_t nLine = 0;
  int64_t nCodes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& c = codes[nLine];
    if (++nLine == codes.size()) nLine = 0;
    benchmark::DoNotOptimize(CodeBytePatterns(c.data(), dst.data(), static_cast<int>(c.size()), nullptr));
    benchmark::DoNotOptimize(dst.data());
    // Code lines differ in length, so throughput counts the codes fed in, not the page's line
    // bytes.
    nCodes += static_cast<int64_t>(c.size());
  }
  state.SetBytesProcessed(nCodes);
}
BENCHMARK(BM_CodeBytePatternsPhoto);

void BM_CompressBitLinePhoto(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedPageLines(ChartKind::Photo, false);
  RunBitCoder(state, s_lines);
}
BENCHMARK(BM_CompressBitLinePhoto)->Arg(8)->Arg(10)->Arg(17);

void BM_CompressNibbleLineText(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = TextLines(kFineLineBytes);
  RunNibbleCoder(state, s_lines);
}
BENCHMARK(BM_CompressNibbleLineText);

// The decoders, as the stream preview uses them: throughput in line bytes.
void BM_DecodeBitLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedBitLines();
  const int nBits = static_cast<int>(state.range(0));
  // Each line is coded once, before timing, with the benchmark's bit count and kHistory, and
  // trimmed to its coded length; each line gets a fresh checksum.
  std::vector<std::vector<uint8_t>> coded;
  for (const auto& line : s_lines) {
    std::vector<uint8_t> c(BitLineCodedBound(kNormalLineBytes, nBits));
    uint8_t byChecksum = 0;
    c.resize(CompressBitLine(line.data(), c.data(), kNormalLineBytes, &byChecksum, nBits, kHistory));
    coded.push_back(c);
  }
  std::vector<uint8_t> dst(kNormalLineBytes);
  size_t nLine = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& c = coded[nLine];
    if (++nLine == coded.size()) nLine = 0;
    // The coded length and the full line length are both given; throughput counts the decoded line
    // bytes.
    benchmark::DoNotOptimize(
        DecodeBitLine(c.data(), static_cast<int>(c.size()), dst.data(), kNormalLineBytes, nBits, kHistory));
  }
  state.SetBytesProcessed(state.iterations() * kNormalLineBytes);
}
BENCHMARK(BM_DecodeBitLineScreened)->Arg(8)->Arg(10)->Arg(17);

void BM_DecodeNibbleLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedNibbleLines();
  // The nibble lines are coded once, before timing, each trimmed to its coded length.
  std::vector<std::vector<uint8_t>> coded;
  for (const auto& line : s_lines) {
    std::vector<uint8_t> c(kFineLineBytes);
    uint8_t byChecksum = 0;
    c.resize(CompressNibbleLine(line.data(), c.data(), kFineLineBytes, &byChecksum));
    coded.push_back(c);
  }
  std::vector<uint8_t> dst(kFineLineBytes);
  size_t nLine = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& c = coded[nLine];
    if (++nLine == coded.size()) nLine = 0;
    // Each call rebuilds a full kFineLineBytes line from its coded form.
    benchmark::DoNotOptimize(DecodeNibbleLine(c.data(), static_cast<int>(c.size()), dst.data(), kFineLineBytes));
  }
  state.SetBytesProcessed(state.iterations() * kFineLineBytes);
}
BENCHMARK(BM_DecodeNibbleLineScreened);

}  // namespace
