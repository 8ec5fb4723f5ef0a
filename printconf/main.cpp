// qxprintconf_<printer>: edits the rc file of a printer.
#include "printconf/file_replace.h"
#include "printconf/print_conf.h"

int main(int argc, char** argv) {
  InstallTempFileCleanup();
  return RunPrintConf(argc, argv);
}
