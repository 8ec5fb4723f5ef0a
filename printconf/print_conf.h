// qxprintconf: the command line and the flow of one run. The program is
// installed as "qxprintconf_<printer>" and takes the printer from its name.
// "--help" or "--version" as the only argument prints the help text or the
// version instead.
#pragma once

#include <cstdio>

#include "settings_store/qxfiletool.h"

constexpr int kPathBufferSize = 1025;  // rc path: at most 1024 characters

// The whole run with the program's arguments; returns the exit status.
int RunPrintConf(int argc, char** argv);

// The printer name after "qxprintconf_" in the last component of the program
// name, into szPrinter. False when there is none or it cannot name a printer
// (empty, "/", "." or "..", longer than 31 characters).
bool GetPrinterFromProgram(const char* pszProgram, char (&szPrinter)[kNameSize]);

// Writes the record file "/var/tmp/lprng_<printer>_rcname" holding the rc
// path, through CreateRecordFile. 0, or -1 after a warning on standard error.
int WriteRecordFile(const char* pszPrinter, const char* pszRcPath);

// Replaces whatever file or symbolic link stands at pszRecordPath, in one
// step and never writing through it, with a file of permissions 0644 holding
// pszRcPath (no line feed). 0, or -1 when that cannot be done (a folder there,
// another user's file in a sticky directory): the path is left as it was and
// "Warning: <path> :cannot write the record file" is printed.
int CreateRecordFile(const char* pszRecordPath, const char* pszRcPath);

// Applies the option/value pairs of the command line with the function
// list's checks: 0, 2 (unknown option or value), 11 (item not allowed) or
// 12 (number out of range), with the message printed.
int ApplyCommandParameters(int argc, char** argv, RcInfo* pRcInfo);

// The usage text for the printer, with the paths of its two files and the
// options and items of rcInfo.
int PrintUsage(const char* pszProgram, FILE* pOut, const char* pszPrinter, const RcInfo& rcInfo);
