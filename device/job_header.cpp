// PJL job header and trailer. The header switches the printer to XL2HB and
// opens the PCL XL session; the trailer closes it and returns to PJL.
#include "device/job_header.h"

#include <cstdio>
#include <cstring>

#include "device/device_context.h"
#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"
#include "src_header/qxfiletool.h"

namespace {

// BeginSession: inches, 600 x 600 units; OpenDataSource: default source,
// binary low byte first.
constexpr uint8_t kMeasureInch = 0;
constexpr uint16_t kUnitsPerMeasure = 600;
constexpr uint8_t kDefaultDataSource = 0;
constexpr uint8_t kBinaryLowByteFirst = 1;

void WriteLine(DeviceContext* pDevice, const char* pszText) {
  SinkWrite(pDevice, pszText, strlen(pszText));
}

const char* OnOff(bool bOn) {
  return bOn ? "ON\n" : "OFF\n";
}

}  // namespace

int PrintJobTime(const std::tm* pTime) {
  return printf("@PJL SET JOBTIME = \"%04d%02d%02d%02d%02d%02d\"\n", pTime->tm_year + 1900,
                pTime->tm_mon + 1, pTime->tm_mday, pTime->tm_hour, pTime->tm_min, pTime->tm_sec);
}

void WriteJobHeader(DeviceContext* pDevice, const JobState* pState) {
  WriteUEL(pDevice);
  WriteLine(pDevice, "@PJL \n");

  const std::time_t tNow = std::time(nullptr);
  std::tm tmNow {};
  localtime_r(&tNow, &tmNow);
  if (PrintJobTime(&tmNow) < kJobTimeLineLength) return;

  const bool bTonerSave = (pState->pOptions->wOptionFlags & kOptTonerSave) != 0;
  WriteLine(pDevice, bTonerSave ? "@PJL SET ECONOPRINT=ON\n" : "@PJL SET ECONOPRINT=OFF\n");
  WriteLine(pDevice, "@PJL SET ECONOMODE=OFF\n");

  const bool bMono = (pDevice->dwJobFlags & kJobMonochrome) != 0;
  const bool bColor = pDevice->nColorMode == 2 && !bMono;
  WriteLine(pDevice, bColor ? "@PJL SET RENDERMODE=COLOR\n" : "@PJL SET RENDERMODE=GRAYSCALE\n");
  WriteLine(pDevice, "@PJL SET COLORADAPT=");
  WriteLine(pDevice, OnOff(bColor && (pDevice->wColorAdapt & 0x4000) != 0));

  const char* pszImprove = GetSelectedKey("QXImproveOutput");
  const bool bLessCurl = pszImprove != nullptr && strcmp(pszImprove, "QXLessPaperCurl") == 0;
  const bool bFixIntensity = pszImprove != nullptr && strcmp(pszImprove, "QXFixIntensity") == 0;
  WriteLine(pDevice, "@PJL SET LESSPAPERCURL=");
  WriteLine(pDevice, OnOff(bLessCurl));
  WriteLine(pDevice, "@PJL SET FIXINTENSITYUP=");
  WriteLine(pDevice, OnOff(bFixIntensity));

  WriteLine(pDevice, pDevice->Color.bFineClass ? "@PJL SET APTMODE=ON4\n" : "@PJL SET APTMODE=OFF\n");
  if (!bMono) {
    WriteLine(pDevice, pDevice->Color.bImpGray ? "@PJL SET IMPROVEGRAY=ON\n"
                                               : "@PJL SET IMPROVEGRAY=OFF\n");
    WriteLine(pDevice, pDevice->Color.bEnhanceBlack ? "@PJL SET UCRGCRFORIMAGE=ON\n"
                                                    : "@PJL SET UCRGCRFORIMAGE=OFF\n");
  }
  WriteLine(pDevice, "@PJL SET RESOLUTION=");
  WriteLine(pDevice, "600\n");
  WriteLine(pDevice, "@PJL ENTER LANGUAGE=XL2HB\n");

  WriteStreamHeader(pDevice, "");
  WriteBeginSession(pDevice, kMeasureInch, kUnitsPerMeasure, kUnitsPerMeasure);
  WriteOpenDataSource(pDevice, kDefaultDataSource, kBinaryLowByteFirst);
  pDevice->dwStreamFlags |= kStreamSessionOpen;
}

void WriteJobTrailer(DeviceContext* pDevice) {
  if (pDevice->dwStreamFlags & kStreamSessionOpen) {
    WriteCloseDataSource(pDevice);
    WriteEndSession(pDevice);
    WriteUEL(pDevice);
    WriteUEL(pDevice);
    pDevice->dwStreamFlags &= ~kStreamSessionOpen;
  }
  SinkFlush();
}
