// The printer's raster on the wire, in one place for the side that writes
// it and the side that reads it back: the items of the two plane line
// coders (written by the coders, read by their decoders) and the header
// bytes of a raster block (written by the image stream, checked by the job
// reader).
#pragma once

#include <cstdint>

// Counts past an item's own range follow it as an extension: bytes 0xFF
// adding 255 each, ended by a byte below 0xFF that adds its value.
constexpr int kExtensionByte = 0xFF;

// ---- Normal class: the bit line coder -----------------------------------
// Items over symbols of W bits, history distance D. The repeat opcode needs
// at least one count bit, so W mod 8 must not be 7; the decoder keeps the
// last D symbols.
constexpr int kMinSymbolBits = 1;
constexpr int kMaxSymbolBits = 24;
constexpr int kMaxHistory = 64;

// Opcodes 0x00 to 0x3E: a history run of opcode + 1 symbols (1 to 63);
// 0x3F: a history run of 64 + e symbols.
constexpr int kHistoryShortMax = 63;
constexpr uint8_t kHistoryLong = 0x3F;
constexpr int kHistoryLongBase = 64;
// Opcodes 0x40 to 0x7E: a literal run of opcode - 0x40 + 2 symbols (2 to
// 64), packed W bits each; 0x7F: a literal run of 65 + e symbols.
constexpr uint8_t kLiteralBase = 0x40;
constexpr int kLiteralShortMin = 2;
constexpr int kLiteralShortMax = 64;
constexpr uint8_t kLiteralLong = 0x7F;
constexpr int kLiteralLongBase = 65;
// Opcodes with the top bit set: a repeat run; the opcode holds the count
// field and the symbol's top W mod 8 bits, its other bytes follow.
constexpr uint8_t kRepeatFlag = 0x80;

// ---- Fine class: the nibble line coder ----------------------------------
// Stage 1 reduces every nibble to one of nine levels (15 stays, any other
// value loses its lowest bit) and gives one code of 0x10 or above per byte,
// folding short runs of 0x00 and 0xFF bytes into the code of the byte that
// ends them. A code carries an E index e (level 2e, 0 to 14) or an L index
// (kLevelOfL) in its low three bits, and the run length z or f in the two
// bits above them.
constexpr uint8_t kZeroRun = 0x10;            // n + 1 bytes 0x00
constexpr uint8_t kFullRun = 0x18;            // n + 1 bytes 0xFF
constexpr uint8_t kZerosThenFullLow = 0x20;   // z + 1 zeros, (L, 15)
constexpr uint8_t kZerosThenZeroHigh = 0x30;  // z + 1 zeros, (0, L)
constexpr uint8_t kLevels = 0x40;             // (E, L)
constexpr uint8_t kFullsThenHighZero = 0x80;  // f + 1 FF bytes, (E, 0)
constexpr uint8_t kZerosThenHighZero = 0xA0;  // z zeros, (L, 0)
constexpr uint8_t kFullsThenFullHigh = 0xC0;  // f FF bytes, (15, E)
constexpr uint8_t kFullsThenFullLow = 0xE0;   // f + 1 FF bytes, (E, 15)
// The smallest stage-1 code; the bytes below it are pattern opcodes.
constexpr uint8_t kFirstLevelCode = kZeroRun;

// The level of each L index: 2, 4, .. 14, then 15.
constexpr uint8_t kLevelOfL[8] = {2, 4, 6, 8, 10, 12, 14, 15};
// The E and L indexes of a reduced level (E: even levels 0 to 14; L: even
// levels 2 to 14 and 15).
constexpr int IndexE(int nLevel) { return nLevel / 2; }
constexpr int IndexL(int nLevel) { return nLevel == 15 ? 7 : nLevel / 2 - 1; }
static_assert(IndexL(kLevelOfL[0]) == 0 && IndexL(kLevelOfL[6]) == 6 && IndexL(kLevelOfL[7]) == 7,
              "IndexL is the inverse of kLevelOfL");

// Stage 2 replaces byte patterns of period 1, 2 or 3 among the stage-1
// codes by a pattern item: the opcode, an extension e, the period's first
// nFixed codes once, then the other codes of each of nBase + e periods.
struct PatternItem {
  uint8_t byOpcode;
  int nPeriod;
  int nFixed;
  int nBase;
};
constexpr PatternItem kPatternRepeatX{0x03, 1, 1, 6};    // X X X ..
constexpr PatternItem kPatternPairXY{0x07, 2, 2, 5};     // X Y X Y ..
constexpr PatternItem kPatternPairX{0x09, 2, 1, 4};      // X a X b ..
constexpr PatternItem kPatternTripleX{0x0B, 3, 1, 4};    // X a b X c d ..
constexpr PatternItem kPatternTripleXY{0x0D, 3, 2, 3};   // X Y a X Y b ..
constexpr PatternItem kPatternTripleXYZ{0x0F, 3, 3, 3};  // X Y Z X Y Z ..

// ---- Raster blocks --------------------------------------------------------
// A block: a 14-byte header (byte 1 the class, bytes 2 and 3 the bit coder's
// D and W, 0 in the fine class), the line records, and a 3-byte trailer
// (00 00 and the checksum).
constexpr int kBlockHeaderSize = 14;
constexpr int kBlockTrailerSize = 3;
constexpr uint8_t kBlockClassNormal = 4;
constexpr uint8_t kBlockClassFine = 12;

// W and D of the bit coder for each plane, by its number on the wire: K 0,
// C 1, M 2, Y 3.
constexpr uint8_t kPlaneSymbolBits[4] = {8, 17, 17, 10};
constexpr uint8_t kPlaneHistory = 4;
