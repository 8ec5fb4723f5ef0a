// Speed of the plane line coders on lines as the screener makes them: a grey
// ramp screened with an ordered dither and with clustered dots (normal class,
// 596 bytes a line) or as 4-bit levels (fine class, 2380 bytes), and on
// text-like lines that are mostly white. Throughput counts input bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "tests/raster/coder_lines.h"

namespace {

using namespace qxtest;

// Page lines per set; the benchmark cycles through them.
constexpr int kLines = 24;
constexpr int kHistory = 4;

std::vector<std::vector<uint8_t>> ScreenedBitLines() {
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; static_cast<int>(v.size()) < kLines; ++y)
    for (int nCell : {0, 8, 17}) v.push_back(ScreenedBitLine(kNormalLineBytes, 4758, y, nCell));
  return v;
}

std::vector<std::vector<uint8_t>> ScreenedNibbleLines() {
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; y < kLines; ++y) v.push_back(ScreenedNibbleLine(kFineLineBytes, 4758, y));
  return v;
}

std::vector<std::vector<uint8_t>> TextLines(int nBytes) {
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; y < kLines; ++y) v.push_back(TextLine(nBytes, 100 + y));
  return v;
}

void RunBitCoder(benchmark::State& state, const std::vector<std::vector<uint8_t>>& lines) {
  const int nBits = static_cast<int>(state.range(0));
  const int nLength = static_cast<int>(lines[0].size());
  std::vector<uint8_t> dst(BitLineCodedBound(nLength, nBits));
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

void BM_CompressNibbleLineText(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = TextLines(kFineLineBytes);
  RunNibbleCoder(state, s_lines);
}
BENCHMARK(BM_CompressNibbleLineText);

// The decoders, as the stream preview uses them: throughput in line bytes.
void BM_DecodeBitLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedBitLines();
  const int nBits = static_cast<int>(state.range(0));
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
    benchmark::DoNotOptimize(
        DecodeBitLine(c.data(), static_cast<int>(c.size()), dst.data(), kNormalLineBytes, nBits, kHistory));
  }
  state.SetBytesProcessed(state.iterations() * kNormalLineBytes);
}
BENCHMARK(BM_DecodeBitLineScreened)->Arg(8)->Arg(10)->Arg(17);

void BM_DecodeNibbleLineScreened(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> s_lines = ScreenedNibbleLines();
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
    benchmark::DoNotOptimize(DecodeNibbleLine(c.data(), static_cast<int>(c.size()), dst.data(), kFineLineBytes));
  }
  state.SetBytesProcessed(state.iterations() * kFineLineBytes);
}
BENCHMARK(BM_DecodeNibbleLineScreened);

}  // namespace
