// qxprintconf_<printer>: edits the rc file of a printer.
#include "printconf/print_conf.h"

int main(int argc, char** argv) {
  return RunPrintConf(argc, argv);
}
