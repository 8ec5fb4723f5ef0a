// rasterfilter: PPM pages in, the printer's PJL + PCL XL job out.
//   rasterfilter -pi <paper list file> -rc <rc file> [<input file>]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "filter/command_line.h"
#include "filter/ppm_source.h"
#include "filter/termination.h"
#include "pipeline/input_pipe.h"
#include "pclxl/pclxl_sink.h"
#include "pipeline/print_job.h"
#include "printer_data/rc_job_settings.h"

namespace {

constexpr const char* kUsage =
    "usage: rasterfilter -pi <paper list> -rc <rc file> [<input>]\n"
    "  reads 600-dpi RGB pages as binary PPM (P6) from <input> or standard input,\n"
    "  writes the printer's PJL + PCL XL job to standard output\n";

bool IsTerminated(void* /*pContext*/) { return IsTerminationRequested() != 0; }
void OnCopyStarted(void* /*pContext*/) { ArmTermination(); }
void OnCopyEnded(void* /*pContext*/) { IgnoreTermination(); }

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stderr, nullptr, _IONBF, 0);
  // Only as the sole argument: "--help" after -pi and -rc is an input file.
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("rasterfilter %s\n", QX_VERSION);
    return 0;
  }
  // A reader that has gone is a failed write like any other: said, status 1.
  signal(SIGPIPE, SIG_IGN);
  CommandLine commandLine;
  int nStatus = ParseCommandLine(argc, argv, &commandLine);
  JobSettings settings;
  if (nStatus == 0) {
    nStatus = LoadJobSettings(commandLine.pszRcPath, commandLine.pszPaperListPath, &settings);
  }
  if (nStatus == 0) {
    // A page is about 100 MB: through a pipe of the default size the writer
    // and this reader take turns every 64 KB.
    EnlargeInputPipe(fileno(commandLine.pInput));
    PpmSource ppm;
    InitPpmSource(&ppm, commandLine.pInput);
    PclSink sink;
    InitDescriptorSink(&sink, STDOUT_FILENO);
    CancelCheck cancel;
    cancel.pfnIsCancelled = IsTerminated;
    JobEvents events;
    events.pfnCopyStarted = OnCopyStarted;
    events.pfnCopyEnded = OnCopyEnded;
    nStatus = RunPrintJob(settings, MakePpmPageSource(&ppm), &sink, cancel, &events, nullptr);
  }
  if (commandLine.pInput != nullptr && commandLine.pInput != stdin) fclose(commandLine.pInput);
  return nStatus;
}
