// Reads a job as the filter writes it (UEL, PJL header, PCL XL session with
// pages, images and raster blocks, trailer), checks its structure and
// decodes every raster block into the page's plane lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Plane numbers on the wire.
constexpr int kViewPlaneK = 0;
constexpr int kViewPlaneC = 1;
constexpr int kViewPlaneM = 2;
constexpr int kViewPlaneY = 3;
constexpr int kViewPlanes = 4;

// Number of values in the image's plane descriptor array.
constexpr int kViewDescriptorCount = 23;

// The decoded lines of one plane of a page's image.
struct PlaneRaster {
  std::vector<uint8_t> abyLines;   // nLineBytes x height; fine planes level-reduced
  std::vector<uint8_t> abySent;    // 1 for every line a block carried
  uint32_t nBlocks = 0;
  uint64_t nBytes = 0;             // block bytes
};

struct PageView {
  int nNumber = 0;                 // 1 for the first page of the job
  size_t nOffset = 0;              // where BeginPage's attribute list starts
  std::string sMediaSize;
  std::string sMediaType;
  std::string sMediaSource;
  std::string sSides;              // "simplex", "duplex long edge", "duplex short edge"
  bool bTurned = false;            // the page-turn byte: lines run bottom to top
  uint32_t nPageCopies = 0;        // EndPage's PageCopies
  uint32_t nImageCopies = 0;       // BeginImage's PageCopies
  bool bImage = false;
  bool bFine = false;
  bool bColor = false;
  uint16_t wWidth = 0;             // SourceWidth (padded pixels)
  uint16_t wHeight = 0;            // SourceHeight (lines)
  uint32_t nLineBytes = 0;         // bytes of one plane line
  std::array<uint16_t, kViewDescriptorCount> awDescriptors{};
  std::array<PlaneRaster, kViewPlanes> aPlanes;  // by plane number: K, C, M, Y
};

struct JobView {
  std::vector<std::string> asPjlLines;  // without the line feed
  std::string sStreamHeader;            // without the line feed
  int nPages = 0;
  std::vector<std::string> asErrors;    // "offset N: what"
  std::vector<std::string> asNotes;     // "offset N: what", nothing wrong with the job
};

// Called for every page at its EndPage, with the page complete.
using PageSink = std::function<void(const PageView&)>;

// Reads the nSize bytes at p. Returns 0 for a sound job, 1 when errors were
// found (listed in pJob->asErrors). A job cancelled inside a page, ended
// there with zero padding and the job trailer, is sound: the cut page is
// not counted and a note says where it ends.
int ReadJob(const uint8_t* p, size_t nSize, JobView* pJob, const PageSink& onPage);

// Ink coverage of a plane in percent of the image area (a dot, or level 15 in
// the fine class, counts as full coverage).
double PlaneCoverage(const PageView& page, int nPlane);
