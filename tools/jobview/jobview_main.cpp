// qxjobview: checks a job written by rasterfilter, decodes its raster blocks
// and writes a preview PNG and a short summary per page.
//
//   qxjobview [--out DIR] [--dpi N] [--no-png] [--planes DIR] JOB
//   qxjobview --help | --version
//
// Structural errors are listed with their byte offset; the exit status is
// then 1. It is 2 for a usage error, a job that cannot be read, and output
// that cannot be written (a preview, a plane file, the summary on standard
// output), whatever else happened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/jobview/job_reader.h"
#include "tools/jobview/output_files.h"
#include "tools/jobview/page_preview.h"

namespace {

// Preview resolution when --dpi is not given; against the stream's 600 dpi, each preview pixel
// then averages a block of 8 by 8 source pixels.
constexpr int kDefaultDpi = 75;
// Exit status for usage errors, unreadable jobs and any output that cannot be written; main checks
// for write failures before the structural result, so this status wins over 1.
constexpr int kExitUsage = 2;
// ParseOptions returns these results to stop at once; main prints usage or version and exits 0
// when standard output flushes.
constexpr int kParsedHelp = 1;
constexpr int kParsedVersion = 2;

// The parsed command line; an empty sPlaneDir means no plane files, and sJob "-" means standard
// input.
struct Options {
  std::string sJob;
  std::string sOutDir = ".";
  std::string sPlaneDir;
  int nDpi = kDefaultDpi;
  bool bPng = true;
};

// Lets unique_ptr close the job file opened by ReadWholeFile on every return path; a null handle
// is skipped.
struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile) fclose(pFile);
  }
};

void PrintUsage(FILE* pOut) {
  fprintf(pOut,
          "usage: qxjobview [--out DIR] [--dpi N] [--no-png] [--planes DIR] JOB\n"
          "       qxjobview --help | --version\n"
          "  --out DIR     write the previews page<N>.png into DIR, made when missing\n"
          "                (default .)\n"
          "  --dpi N       preview resolution, 1 to 600 (default 75)\n"
          "  --no-png      write no previews\n"
          "  --planes DIR  also write the decoded planes page<N>-<K|C|M|Y>.raw into\n"
          "                DIR, made when missing\n"
          "  JOB           the job file, or - for standard input\n");
}

// 0, kParsedHelp, kParsedVersion, or -1 for a usage error.
int ParseOptions(int argc, char** argv, Options* pOptions) {
  // Arguments are handled left to right. --help and --version return as soon as they are seen, so
  // arguments after them are not checked, while a bad argument before them still gives -1.
  for (int i = 1; i < argc; ++i) {
    const std::string sArg = argv[i];
    const bool bHasValue = i + 1 < argc;
    if (sArg == "--help") return kParsedHelp;
    if (sArg == "--version") return kParsedVersion;
    // An option that needs a value but comes last falls through to the job-name test, which
    // rejects it because it starts with '-', so "qxjobview JOB --out" is a usage error.
    if (sArg == "--out" && bHasValue) {
      pOptions->sOutDir = argv[++i];
    } else if (sArg == "--planes" && bHasValue) {
      pOptions->sPlaneDir = argv[++i];
    } else if (sArg == "--dpi" && bHasValue) {
      char* pEnd = nullptr;
      // pEnd must reach the end of the value, so "75x" is refused; an empty value passes that
      // test, but strtol then gives 0, which the range check rejects, as it does "601".
      const long nDpi = strtol(argv[++i], &pEnd, 10);
      if (*pEnd != '\0' || nDpi < 1 || nDpi > 600) return -1;
      pOptions->nDpi = static_cast<int>(nDpi);
    } else if (sArg == "--no-png") {
      pOptions->bPng = false;
    } else if (pOptions->sJob.empty() && (sArg == "-" || sArg[0] != '-')) {
      pOptions->sJob = sArg;
    } else {
      return -1;
    }
  }
  return pOptions->sJob.empty() ? -1 : 0;
}

// Appends the whole input to *pabyData in 64 KiB chunks. Returns -1 when the file cannot be opened
// or a read error ends the loop; the final ferror tells a read error from end of file.
int ReadWholeFile(const std::string& sPath, std::vector<uint8_t>* pabyData) {
  std::unique_ptr<FILE, FileCloser> pOwned;
  // Standard input is not put in pOwned, so it is never closed here.
  FILE* pFile = stdin;
  if (sPath != "-") {
    pOwned.reset(fopen(sPath.c_str(), "rb"));
    pFile = pOwned.get();
    if (pFile == nullptr) return -1;
  }
  uint8_t abyBuf[1 << 16];
  size_t nGot;
  while ((nGot = fread(abyBuf, 1, sizeof abyBuf, pFile)) > 0) {
    pabyData->insert(pabyData->end(), abyBuf, abyBuf + nGot);
  }
  return ferror(pFile) ? -1 : 0;
}

// Prints the page line, then for an image the planes in the order C, M, Y, K, skipping C, M and Y
// in a monochrome image; the block and byte totals add up only the planes shown.
void PrintPageSummary(const PageView& page) {
  printf("page %d: %s, media \"%s\", source %s, %s%s, copies %u\n", page.nNumber,
         page.sMediaSize.c_str(), page.sMediaType.c_str(), page.sMediaSource.c_str(),
         page.sSides.c_str(), page.bTurned ? ", turned (lines bottom to top)" : "",
         page.nPageCopies);
  if (!page.bImage) {
    printf("  no image\n");
    return;
  }
  static const char* const kLetters[kViewPlanes] = {"K", "C", "M", "Y"};
  static const int kShowOrder[kViewPlanes] = {kViewPlaneC, kViewPlaneM, kViewPlaneY, kViewPlaneK};
  uint32_t nBlocks = 0;
  uint64_t nBytes = 0;
  std::string sPlanes;
  std::string sBlocks;
  std::string sInk;
  for (int p : kShowOrder) {
    if (!page.bColor && p != kViewPlaneK) continue;
    const PlaneRaster& plane = page.aPlanes[p];
    nBlocks += plane.nBlocks;
    nBytes += plane.nBytes;
    // A plane is listed as having ink only when it got at least one block; the block counts and
    // coverage figures list every shown plane, zeros included.
    if (plane.nBlocks) sPlanes += std::string(sPlanes.empty() ? "" : " ") + kLetters[p];
    sBlocks += std::string(sBlocks.empty() ? "" : ", ") + kLetters[p] + " " +
               std::to_string(plane.nBlocks);
    char szInk[48];
    snprintf(szInk, sizeof szInk, "%s%s %.2f%%", sInk.empty() ? "" : " ", kLetters[p],
             PlaneCoverage(page, p));
    sInk += szInk;
  }
  printf("  image %u x %u, %s class, %s, planes with ink: %s\n", page.wWidth, page.wHeight,
         page.bFine ? "fine" : "normal", page.bColor ? "colour" : "monochrome",
         sPlanes.empty() ? "none" : sPlanes.c_str());
  printf("  blocks %u (%s), %llu bytes\n", nBlocks, sBlocks.c_str(),
         static_cast<unsigned long long>(nBytes));
  printf("  ink coverage %s\n", sInk.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int nParsed = ParseOptions(argc, argv, &options);
  if (nParsed == kParsedHelp) {
    PrintUsage(stdout);
    return fflush(stdout) == 0 ? 0 : kExitUsage;
  }
  if (nParsed == kParsedVersion) {
    printf("qxjobview %s\n", QX_VERSION);
    return fflush(stdout) == 0 ? 0 : kExitUsage;
  }
  if (nParsed != 0) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::vector<uint8_t> abyJob;
  if (ReadWholeFile(options.sJob, &abyJob) != 0) {
    fprintf(stderr, "qxjobview: cannot read %s\n", options.sJob.c_str());
    return kExitUsage;
  }

  // Both folders are made before any page is read, so a folder failure stops with status 2 before
  // anything is printed; an empty string stands for a folder that is not wanted.
  for (const std::string& sDir : {options.bPng ? options.sOutDir : std::string(),
                                  options.sPlaneDir}) {
    if (!sDir.empty() && MakeFolders(sDir) != 0) {
      fprintf(stderr, "qxjobview: cannot make the folder %s\n", sDir.c_str());
      return kExitUsage;
    }
  }

  bool bWriteFailed = false;
  JobView job;
  // ReadJob calls this at each page's EndPage, so summaries and files appear page by page; a write
  // failure is recorded, but reading goes on.
  const int nResult = ReadJob(abyJob.data(), abyJob.size(), &job, [&](const PageView& page) {
    PrintPageSummary(page);
    std::string sError;
    // Pages without an image get a summary only, since RenderPreview would return an empty picture
    // that WritePng refuses.
    if (options.bPng && page.bImage) {
      const std::string sPath =
          options.sOutDir + "/page" + std::to_string(page.nNumber) + ".png";
      if (WritePng(RenderPreview(page, options.nDpi), sPath, &sError) != 0) {
        fprintf(stderr, "qxjobview: %s\n", sError.c_str());
        bWriteFailed = true;
      } else {
        printf("  preview %s\n", sPath.c_str());
      }
    }
    if (!options.sPlaneDir.empty() && WritePlaneFiles(page, options.sPlaneDir, &sError) != 0) {
      fprintf(stderr, "qxjobview: %s\n", sError.c_str());
      bWriteFailed = true;
    }
  });

  // The job line comes after the page summaries because the page count and the PJL lines are known
  // only once ReadJob returns.
  printf("job: %d page(s), %zu bytes, %zu PJL line(s)", job.nPages, abyJob.size(),
         job.asPjlLines.size());
  for (const std::string& sLine : job.asPjlLines) {
    // Shows each "@PJL SET" setting with that prefix cut off; a shorter line simply does not
    // match.
    if (sLine.compare(0, 9, "@PJL SET ") == 0) printf("; %s", sLine.c_str() + 9);
  }
  printf("\n");
  for (const std::string& sNote : job.asNotes) printf("note: %s\n", sNote.c_str());
  for (const std::string& sError : job.asErrors) fprintf(stderr, "error: %s\n", sError.c_str());
  if (nResult != 0) {
    fprintf(stderr, "qxjobview: %zu structural error(s)\n", job.asErrors.size());
  }
  // Buffered summary output may fail only when flushed, so the flush and the stream's error flag
  // are checked once, at the end.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "qxjobview: cannot write the summary to standard output\n");
    bWriteFailed = true;
  }
  if (bWriteFailed) return kExitUsage;
  return nResult != 0 ? 1 : 0;
}
