// PJL job header and trailer. The header switches the printer to XL2HB and
// opens the PCL XL session; the trailer closes it and returns to PJL.
#include "device/job_header.h"

#include <cstdio>
#include <cstring>

#include "device/device_context.h"
#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"

namespace {

// BeginSession: inches, 600 x 600 units; OpenDataSource: default source,
// binary low byte first.
constexpr uint8_t kMeasureInch = 0;
constexpr uint16_t kUnitsPerMeasure = 600;
constexpr uint8_t kDefaultDataSource = 0;
constexpr uint8_t kBinaryLowByteFirst = 1;

// Writes the text without its terminating NUL to the device's sink; the result of SinkWrite is not
// checked.
void WriteLine(DeviceContext* pDevice, const char* pszText) {
  SinkWrite(pDevice->Image.pSink, pszText, strlen(pszText));
}

// Supplies the value and the newline, so each caller first writes the "@PJL SET NAME=" part on its
// own.
const char* OnOff(bool bOn) {
  return bOn ? "ON\n" : "OFF\n";
}

}  // namespace

int PrintJobTime(PclSink* pSink, const std::tm* pTime) {
  char szLine[64];
  // The line is 20 characters up to the opening quote, 14 digits, the closing quote and the
  // newline: 36 in all, as kJobTimeLineLength expects.
  const int nLength =
      snprintf(szLine, sizeof szLine, "@PJL SET JOBTIME = \"%04d%02d%02d%02d%02d%02d\"\n",
               pTime->tm_year + 1900, pTime->tm_mon + 1, pTime->tm_mday, pTime->tm_hour,
               pTime->tm_min, pTime->tm_sec);
  // A negative result or a truncated line returns -1 and writes nothing.
  if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof szLine) return -1;
  return SinkWrite(pSink, szLine, static_cast<size_t>(nLength)) ? nLength : -1;
}

void WriteJobHeader(DeviceContext* pDevice, const JobSettings& settings) {
  WriteUEL(pDevice->Image.pSink);
  WriteLine(pDevice, "@PJL \n");

  const std::time_t tNow = std::time(nullptr);
  std::tm tmNow {};
  // tmNow starts zeroed, so if localtime_r fails the line still prints 36 characters, with year
  // 1900.
  localtime_r(&tNow, &tmNow);
  // A short or failed JOBTIME line ends the header before the language switch, so
  // kStreamSessionOpen stays clear and the trailer only flushes.
  if (PrintJobTime(pDevice->Image.pSink, &tmNow) < kJobTimeLineLength) return;

  WriteLine(pDevice, settings.bTonerSave ? "@PJL SET ECONOPRINT=ON\n" : "@PJL SET ECONOPRINT=OFF\n");
  WriteLine(pDevice, "@PJL SET ECONOMODE=OFF\n");

  // Auto counts as colour here, and it alone turns COLORADAPT on.
  const bool bColor = settings.eColour != ColourMode::Mono;
  WriteLine(pDevice, bColor ? "@PJL SET RENDERMODE=COLOR\n" : "@PJL SET RENDERMODE=GRAYSCALE\n");
  WriteLine(pDevice, "@PJL SET COLORADAPT=");
  WriteLine(pDevice, OnOff(settings.eColour == ColourMode::Auto));

  // eImprove holds one value, so at most one of the two settings is ON; Off writes both OFF.
  const ImproveOutput eImprove = settings.eImprove;
  const bool bLessCurl = eImprove == ImproveOutput::LessPaperCurl;
  const bool bFixIntensity = eImprove == ImproveOutput::FixIntensity;
  WriteLine(pDevice, "@PJL SET LESSPAPERCURL=");
  WriteLine(pDevice, OnOff(bLessCurl));
  WriteLine(pDevice, "@PJL SET FIXINTENSITYUP=");
  WriteLine(pDevice, OnOff(bFixIntensity));

  WriteLine(pDevice, settings.eClass == PrintClass::Fine ? "@PJL SET APTMODE=ON4\n"
                                                         : "@PJL SET APTMODE=OFF\n");
  // Mono jobs omit both of these lines.
  if (bColor) {
    WriteLine(pDevice, settings.bImproveGray ? "@PJL SET IMPROVEGRAY=ON\n"
                                             : "@PJL SET IMPROVEGRAY=OFF\n");
    WriteLine(pDevice, settings.bEnhanceBlack ? "@PJL SET UCRGCRFORIMAGE=ON\n"
                                              : "@PJL SET UCRGCRFORIMAGE=OFF\n");
  }
  WriteLine(pDevice, "@PJL SET RESOLUTION=");
  // The resolution is always written as 600, whatever eClass is.
  WriteLine(pDevice, "600\n");
  WriteLine(pDevice, "@PJL ENTER LANGUAGE=XL2HB\n");

  WriteStreamHeader(pDevice->Image.pSink, "");
  WriteBeginSession(pDevice->Image.pSink, kMeasureInch, kUnitsPerMeasure, kUnitsPerMeasure);
  WriteOpenDataSource(pDevice->Image.pSink, kDefaultDataSource, kBinaryLowByteFirst);
  // Set only after the stream header, session and data source are written, so the trailer closes
  // only what was opened.
  pDevice->dwStreamFlags |= kStreamSessionOpen;
}

void WriteJobTrailer(DeviceContext* pDevice) {
  // Clearing the flag afterwards keeps a second trailer from closing the session again.
  if (pDevice->dwStreamFlags & kStreamSessionOpen) {
    WriteCloseDataSource(pDevice->Image.pSink);
    WriteEndSession(pDevice->Image.pSink);
    WriteUEL(pDevice->Image.pSink);
    WriteUEL(pDevice->Image.pSink);
    pDevice->dwStreamFlags &= ~kStreamSessionOpen;
  }
  // The sink is flushed even when no session was open.
  SinkFlush(pDevice->Image.pSink);
}
