// qxprintconf: the command line and the flow of one run. The program is
// installed as "qxprintconf_<printer>" and takes the printer from its name.
#pragma once

#include <cstdio>

#include "src_header/qxfiletool.h"

constexpr int kPathBufferSize = 1025;  // rc path: at most 1024 characters

// The whole run with the program's arguments; returns the exit status.
int RunPrintConf(int argc, char** argv);

// The printer name after "qxprintconf_" in the last component of the program
// name, into szPrinter. False when there is none or it cannot name a printer
// (empty, "/", "." or "..", longer than 31 characters).
bool GetPrinterFromProgram(const char* pszProgram, char (&szPrinter)[kNameSize]);

// Removes an old record file "/var/tmp/lprng_<printer>_rcname", creates it
// afresh (never through a link or file planted at its path) with permissions
// 0644 and writes the rc path into it. 0, or 1 with the message.
int WriteRecordFile(const char* pszPrinter, const char* pszRcPath);

// The create step of WriteRecordFile: makes a new file at pszRecordPath with
// permissions 0644 holding pszRcPath. Anything already standing there (a
// file, a symbolic link) makes it fail: 1, with the message.
int CreateRecordFile(const char* pszRecordPath, const char* pszRcPath);

// Applies the option/value pairs of the command line with the function
// list's checks: 0, 2 (unknown option or value), 11 (item not allowed) or
// 12 (number out of range), with the message printed.
int ApplyCommandParameters(int argc, char** argv, RcInfo* pRcInfo);

// The usage text for the printer, with the paths of its two files.
int PrintUsage(const char* pszProgram, FILE* pOut, const char* pszPrinter);
