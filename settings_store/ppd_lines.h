// The lines of a printer's PPD that the driver writes and reads back: its
// own keywords, and the "*Key: value" entries of the text, as rastertoqx
// and qxprintconf both read them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The largest PPD read, and the longest line looked at.
constexpr size_t kMaxPpdSize = 4u << 20;
constexpr size_t kMaxPpdLine = 4096;

// The PPD keyword that names the printer whose files the filter reads.
constexpr const char* kPpdPrinterKeyword = "QXPrinter";

// The choice of every setting that stands for the printer's own setting,
// the rc file's value.
constexpr const char* kPpdPrinterSetting = "PrinterDefault";

// The Duplex choice that stands for the rc file's value: the default the
// PPD was written with.
constexpr const char* kPpdRcDuplexKeyword = "QXRcDuplex";

// The next "*Key: value" entry of the text at *psRest, blanks around the
// value trimmed and its quotes removed; *psRest moves past its line.
// Comments, option choices ("*Key Choice/Text: ...") and lines longer than
// kMaxPpdLine are passed over. False when no entry is left.
bool NextPpdEntry(std::string_view* psRest, std::string_view* psKey, std::string_view* psValue);

// Appends the rest of pFile to *psText: 0, 1 when it is larger than
// kMaxPpdSize (stopped there), -1 on a read error.
int ReadPpdText(FILE* pFile, std::string* psText);
