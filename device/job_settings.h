// The settings of one print job as one typed value. A front end builds it
// once (rasterfilter from the rc file and the paper files, another front end
// from its job options); everything the device layer needs is derived from
// it when the job starts.
#pragma once

#include <cstdint>
#include <string>

// The enumerators' values are the settings' inner values.
enum class PrintClass : int16_t { Normal = 1, Fine = 2 };
enum class ColourMode : int16_t { Mono = 0, Colour = 1, Auto = 2 };
enum class DuplexMode : int16_t { Off = 0, ShortEdge = 1, LongEdge = 2 };
// Tray codes on the wire; None leaves the printer's choice (no InputSlot).
enum class Tray : int16_t { None = 0, Tray1 = 1, Tray2 = 2, Manual = 4, Auto = 7, MPTray = 258 };
enum class MediaType : int16_t {
  Plain = 0, Thin = 1, Thick = 2, Thicker = 3, Bond = 4, Recycled = 5,
  Envelope = 7, EnvelopeThin = 8, EnvelopeThick = 9, PostCard = 10, Label = 11, Glossy = 12,
};
enum class ColourMatching : int16_t { None = 0, Normal = 1, Vivid = 2 };
enum class ImproveOutput : int16_t { Off = 0, LessPaperCurl = 1, FixIntensity = 2 };

// The selected page size: its paper code, the sheet in points, the imaging
// area, and the raster the pages are read at.
struct PageGeometry {
  int16_t nPaperCode = 9;          // A4
  int16_t nPaperWidth = 0;         // points
  int16_t nPaperLength = 0;        // points
  int16_t nImageWidth = 0;         // raster pixels per line
  int16_t nImageHeight = 0;        // raster lines
  int16_t nAreaBottomFromTop = 0;  // points
  int16_t nAreaLeftFromRight = 0;  // points
  int16_t nMarginTop = 0;          // points
  int16_t nMarginLeft = 0;         // points
};

struct JobSettings {
  PrintClass eClass = PrintClass::Fine;
  ColourMode eColour = ColourMode::Auto;
  DuplexMode eDuplex = DuplexMode::Off;
  Tray eTray = Tray::Auto;
  MediaType eMedia = MediaType::Plain;
  ColourMatching eMatching = ColourMatching::Normal;
  ImproveOutput eImprove = ImproveOutput::Off;
  int16_t nCopies = 1;
  bool bCollate = false;
  bool bReverse = false;
  bool bImproveGray = false;
  bool bEnhanceBlack = false;
  bool bTonerSave = false;
  bool bSkipBlank = false;
  int16_t nBrightness = 0;         // -10 .. 10, as the function list allows
  int16_t nContrast = 0;
  int16_t nRedKey = 0;
  int16_t nGreenKey = 0;
  int16_t nBlueKey = 0;
  int16_t nSaturation = 0;
  PageGeometry Geometry;
  // Threads that code the image lines; 0: as QX_THREADS or the machine has
  // them. The printer's bytes are the same for every count.
  int16_t nThreads = 0;
  // The printer's dither-cache directory, ending with "/"; empty: the
  // built-in screens.
  std::string sLutDir;
};

// Bytes of one RGB raster line of the job's geometry.
inline int32_t RasterRowBytes(const PageGeometry& geometry) {
  return 3 * static_cast<int32_t>(geometry.nImageWidth);
}
