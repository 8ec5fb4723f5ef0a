// Drawing of the test pages. Everything is computed from the page size and
// a seed: no image files are read.
#include "tools/testchart/test_chart.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// One 8-bit sample per channel; Canvas::Put stores the three in r, g, b order.
struct Rgb {
  uint8_t r, g, b;
};

// A rectangle may reach past the canvas or be empty (x1 <= x0). Fill clips it, and an empty one
// draws nothing.
struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};

struct KindName {
  ChartKind kind;
  const char* pszName;
};

// ParseChartKind compares against these names exactly, so matching is case-sensitive.
constexpr std::array<KindName, 6> kKindNames = {{
    {ChartKind::Chart, "chart"},
    {ChartKind::Patches, "patches"},
    {ChartKind::Ramps, "ramps"},
    {ChartKind::Lines, "lines"},
    {ChartKind::Text, "text"},
    {ChartKind::Photo, "photo"},
}};

// Flat patches: primaries, secondaries, greys, tints and skin-like tones.
constexpr std::array<Rgb, 24> kPatchColours = {{
    {0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {255, 0, 0},     {0, 255, 0},
    {0, 0, 255},     {0, 0, 0},       {255, 255, 255}, {32, 32, 32},    {64, 64, 64},
    {128, 128, 128}, {192, 192, 192}, {224, 224, 224}, {128, 200, 255}, {255, 180, 200},
    {255, 240, 150}, {230, 190, 160}, {200, 150, 120}, {140, 100, 70},  {0, 100, 60},
    {90, 40, 130},   {250, 120, 20},  {20, 60, 140},   {180, 30, 40},
}};

// Ramp colours: grey, then the end colour of each colour ramp (from white).
constexpr std::array<Rgb, 7> kRampEnds = {{
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
}};

// DrawLines moves to the next colour after every eight lines, one full cycle of widths 1 to 8.
constexpr std::array<Rgb, 4> kLineColours = {{{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 160, 0}}};

// A small deterministic generator (xorshift32).
struct Random {
  // A zero state stays zero under these shifts, so every Next would then return 0.
  uint32_t nState;
  uint32_t Next() {
    nState ^= nState << 13;
    nState ^= nState >> 17;
    nState ^= nState << 5;
    return nState;
  }
  // Returns a value in [0, n), so n must be positive. For example, Below(3) yields 0, 1 or 2.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Writes into the caller's vector, which must hold nWidth * nHeight * 3 bytes, row after row from
// the top.
struct Canvas {
  int nWidth;
  int nHeight;
  std::vector<uint8_t>* pabyRgb;

  // Pixels off the canvas are dropped silently. The byte offset is (y * nWidth + x) * 3: on a
  // canvas 10 wide, pixel (2, 1) starts at byte 36.
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= nWidth || y >= nHeight) return;
    uint8_t* p = &(*pabyRgb)[(static_cast<size_t>(y) * nWidth + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void Fill(Rect rc, Rgb c) {
    rc.x0 = std::max(rc.x0, 0);
    rc.y0 = std::max(rc.y0, 0);
    rc.x1 = std::min(rc.x1, nWidth);
    rc.y1 = std::min(rc.y1, nHeight);
    for (int y = rc.y0; y < rc.y1; ++y) {
      for (int x = rc.x0; x < rc.x1; ++x) Put(x, y, c);
    }
  }
};

// Moves linearly from a toward b by nNum/nDen, with integer division truncating toward zero. For
// a=255, b=0, 1/2: 255 + (-255)/2 = 255 - 127 = 128. A zero or negative nDen is treated as 1.
uint8_t Mix(uint8_t a, uint8_t b, int nNum, int nDen) {
  return static_cast<uint8_t>(a + (static_cast<int>(b) - a) * nNum / std::max(nDen, 1));
}

// The 24 colours fill 8 columns and 3 rows. Cell sizes come from integer division, so leftover
// pixels at the right and bottom stay white. Each patch is inset by nW/20 (at least 1) on every
// side: a rect 800 wide gives cells of 100 and patches 90 wide.
void DrawPatches(Canvas* pCanvas, Rect rc) {
  const int nCols = 8;
  const int nRows = static_cast<int>(kPatchColours.size()) / nCols;
  const int nW = (rc.x1 - rc.x0) / nCols;
  const int nH = (rc.y1 - rc.y0) / nRows;
  const int nGap = std::max(1, nW / 20);
  for (int i = 0; i < static_cast<int>(kPatchColours.size()); ++i) {
    const int x = rc.x0 + (i % nCols) * nW;
    const int y = rc.y0 + (i / nCols) * nH;
    pCanvas->Fill({x + nGap, y + nGap, x + nW - nGap, y + nH - nGap}, kPatchColours[i]);
  }
}

// There are 7 bands: grey first, then the colour ramps. Column 0 is exactly white and column nW-1
// exactly the end colour, because Mix reaches b when nNum equals nDen.
void DrawRamps(Canvas* pCanvas, Rect rc) {
  const int nRamps = static_cast<int>(kRampEnds.size());
  const int nH = (rc.y1 - rc.y0) / nRamps;
  const int nW = rc.x1 - rc.x0;
  const Rgb white{255, 255, 255};
  for (int i = 0; i < nRamps; ++i) {
    const Rgb end = kRampEnds[i];
    for (int x = 0; x < nW; ++x) {
      const Rgb c{Mix(white.r, end.r, x, nW - 1), Mix(white.g, end.g, x, nW - 1),
                  Mix(white.b, end.b, x, nW - 1)};
      // The bottom nH/10 rows of each band (at least 1) stay white and separate the ramps.
      for (int y = rc.y0 + i * nH; y < rc.y0 + (i + 1) * nH - std::max(1, nH / 10); ++y) {
        pCanvas->Put(rc.x0 + x, y, c);
      }
    }
  }
}

void DrawLines(Canvas* pCanvas, Rect rc) {
  // Left half: vertical lines of widths 1 to 8; right half: horizontal ones.
  const int nMidX = (rc.x0 + rc.x1) / 2;
  // Widths cycle from 1 to 8. Each line advances x by twice its width plus 2, so the lines start
  // at x0+4, x0+8 and x0+14. No new line starts within 16 pixels of the middle.
  int x = rc.x0 + 4;
  for (int i = 0; x < nMidX - 16; ++i) {
    const int nLine = 1 + i % 8;
    pCanvas->Fill({x, rc.y0, x + nLine, rc.y1}, kLineColours[(i / 8) % kLineColours.size()]);
    x += nLine + 2 + nLine;
  }
  // The horizontal lines run from 8 pixels right of the middle to the right edge, with the same
  // widths, spacing and colours.
  int y = rc.y0 + 4;
  for (int i = 0; y < rc.y1 - 16; ++i) {
    const int nLine = 1 + i % 8;
    pCanvas->Fill({nMidX + 8, y, rc.x1, y + nLine}, kLineColours[(i / 8) % kLineColours.size()]);
    y += nLine + 2 + nLine;
  }
}

// One text-like glyph: two to four strokes out of eight in a cell.
void DrawGlyph(Canvas* pCanvas, Random* pRandom, int x, int y, int nW, int nH, Rgb ink) {
  // The pen is a tenth of the cell height, at least 1. Strokes may repeat. Case 6 runs diagonally
  // from top-left to bottom-right, and the default case from top-right to bottom-left.
  const int nPen = std::max(1, nH / 10);
  const int nStrokes = 2 + pRandom->Below(3);
  for (int s = 0; s < nStrokes; ++s) {
    switch (pRandom->Below(8)) {
      case 0: pCanvas->Fill({x, y, x + nPen, y + nH}, ink); break;
      case 1: pCanvas->Fill({x + nW - nPen, y, x + nW, y + nH}, ink); break;
      case 2: pCanvas->Fill({x + (nW - nPen) / 2, y, x + (nW + nPen) / 2, y + nH}, ink); break;
      case 3: pCanvas->Fill({x, y, x + nW, y + nPen}, ink); break;
      case 4: pCanvas->Fill({x, y + (nH - nPen) / 2, x + nW, y + (nH + nPen) / 2}, ink); break;
      case 5: pCanvas->Fill({x, y + nH - nPen, x + nW, y + nH}, ink); break;
      case 6:
        for (int k = 0; k < nH; ++k) {
          // Over nH rows the stroke shifts nW - nPen to the right. With nH=10, nW=6 and nPen=1,
          // row 9 is at x + 9*5/9 = x + 5, the right edge.
          const int cx = x + k * (nW - nPen) / std::max(nH - 1, 1);
          pCanvas->Fill({cx, y + k, cx + nPen, y + k + 1}, ink);
        }
        break;
      default:
        for (int k = 0; k < nH; ++k) {
          const int cx = x + nW - nPen - k * (nW - nPen) / std::max(nH - 1, 1);
          pCanvas->Fill({cx, y + k, cx + nPen, y + k + 1}, ink);
        }
        break;
    }
  }
}

// One generator drives both word lengths and glyph strokes, so the same seed and rect always give
// the same page.
void DrawText(Canvas* pCanvas, Rect rc, uint32_t nSeed, int nGlyphHeight, Rgb ink) {
  Random random{nSeed * 2654435761u + 12345u};
  const int nH = std::max(4, nGlyphHeight);
  // With nGlyphHeight 10, glyphs are 6 wide with 1 pixel of spacing. Rows are 16 apart (10*8/5).
  const int nW = std::max(3, nH * 2 / 3);
  const int nSpace = std::max(1, nW / 4);
  for (int y = rc.y0; y + nH <= rc.y1; y += nH * 8 / 5) {
    int x = rc.x0;
    while (x + nW <= rc.x1) {
      // A word has 2 to 8 glyphs. When the whole word does not fit, the rest of the row stays
      // blank, even if a shorter word would fit.
      const int nWord = 2 + random.Below(7);
      if (x + nWord * (nW + nSpace) > rc.x1) break;
      for (int g = 0; g < nWord; ++g) {
        DrawGlyph(pCanvas, &random, x, y, nW, nH, ink);
        x += nW + nSpace;
      }
      x += nW;  // word gap
    }
  }
}

// Smooth colour fields; the blue channel's lowest bit follows the column,
// so no pixel equals its left neighbour. Never pure white.
void DrawPhoto(Canvas* pCanvas, Rect rc, uint32_t nSeed) {
  // The seed only shifts the phase, in steps of 0.1 over 97 values. Each channel stays within 0.05
  // to 0.95, or about 12 to 242 after Level, so no pixel is white. The widths are clamped to 1 so
  // the divisions below stay defined.
  const double dPhase = (nSeed % 97) * 0.1;
  const double dW = std::max(1, rc.x1 - rc.x0);
  const double dH = std::max(1, rc.y1 - rc.y0);
  for (int y = rc.y0; y < rc.y1; ++y) {
    const double v = (y - rc.y0) / dH;
    for (int x = rc.x0; x < rc.x1; ++x) {
      const double u = (x - rc.x0) / dW;
      const double r = 0.5 + 0.45 * std::sin(6.0 * u + 2.0 * v + dPhase);
      const double g = 0.5 + 0.45 * std::sin(4.0 * v - 3.0 * u + 1.0 + dPhase);
      const double b = 0.5 + 0.45 * std::cos(5.0 * (u + v) * (u - v + 1.0) + dPhase);
      const auto Level = [](double d) { return static_cast<int>(std::min(254.0, d * 255.0)); };
      const Rgb c{static_cast<uint8_t>(Level(r)), static_cast<uint8_t>(Level(g)),
                  static_cast<uint8_t>((Level(b) & ~1) | (x & 1))};
      pCanvas->Put(x, y, c);
    }
  }
}

}  // namespace

// A linear search of kKindNames; *pKind is left unchanged when no name matches.
bool ParseChartKind(const std::string& sName, ChartKind* pKind) {
  for (const KindName& k : kKindNames) {
    if (sName == k.pszName) {
      *pKind = k.kind;
      return true;
    }
  }
  return false;
}

void DrawChartPage(ChartKind kind, int nWidth, int nHeight, uint32_t nSeed,
                   std::vector<uint8_t>* pabyRgb) {
  // Negative sizes become 0, which yields an empty buffer. Every byte starts at 255, white, and
  // the drawing routines only paint over it.
  nWidth = std::max(nWidth, 0);
  nHeight = std::max(nHeight, 0);
  pabyRgb->assign(static_cast<size_t>(nWidth) * nHeight * 3, 255);
  Canvas canvas{nWidth, nHeight, pabyRgb};
  const Rect rcPage{0, 0, nWidth, nHeight};
  const Rgb black{0, 0, 0};
  // These margins are used only for the text areas.
  const int nMarginX = nWidth / 12;
  const int nMarginY = nHeight / 16;
  switch (kind) {
    case ChartKind::Patches:
      DrawPatches(&canvas, rcPage);
      break;
    case ChartKind::Ramps:
      DrawRamps(&canvas, rcPage);
      break;
    case ChartKind::Lines:
      DrawLines(&canvas, rcPage);
      break;
    case ChartKind::Text:
      DrawText(&canvas, {nMarginX, nMarginY, nWidth - nMarginX, nHeight - nMarginY}, nSeed,
               std::max(6, nHeight / 100), black);
      break;
    case ChartKind::Photo:
      DrawPhoto(&canvas, rcPage, nSeed);
      break;
    case ChartKind::Chart: {
      const int h = nHeight;
      DrawPatches(&canvas, {0, 0, nWidth, h * 25 / 100});
      DrawRamps(&canvas, {0, h * 25 / 100, nWidth, h * 42 / 100});
      DrawLines(&canvas, {0, h * 42 / 100, nWidth, h * 55 / 100});
      DrawText(&canvas, {nMarginX, h * 56 / 100, nWidth - nMarginX, h * 72 / 100}, nSeed,
               std::max(6, h / 100), black);
      DrawPhoto(&canvas, {0, h * 73 / 100, nWidth, h}, nSeed);
      break;
    }
  }
}

// Returns -1 when the buffer size does not match the dimensions or the stream fails. The header is
// written before the raw bytes, and the stream is not flushed here.
int WritePpmPage(std::FILE* pFile, int nWidth, int nHeight, const std::vector<uint8_t>& abyRgb) {
  const size_t nBytes = static_cast<size_t>(nWidth) * nHeight * 3;
  if (abyRgb.size() != nBytes) return -1;
  if (fprintf(pFile, "P6\n%d %d\n255\n", nWidth, nHeight) < 0) return -1;
  if (nBytes != 0 && fwrite(abyRgb.data(), 1, nBytes, pFile) != nBytes) return -1;
  return 0;
}
