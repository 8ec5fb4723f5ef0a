// The function list loader: which items and ranges a file allows.
#include "settings_store/func_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/common/temp_dir.h"
#include "tests/common/capture_output.h"
#include "tests/settings_store/table_state.h"

namespace {

using qxtest::Table;

// Keys whose flag is 1, "Name:key" for every selection parameter except the
// two that are allowed from the start.
std::set<std::string> EnabledItems(const RcInfo& info) {
  std::set<std::string> items;
  for (int i = 0; i < info.nParamCount; ++i) {
    const RcParam& param = info.pParams[i];
    // These two parameters are left out because their flags are all set from the start, as
    // FileContentsEnableTheExpectedItemsAndRanges checks.
    if (i == kParamSkipBlank || i == kParamLanguage) continue;
    for (int j = 0; j < param.nItemCount; ++j) {
      if (param.anEnabled[j] == 1) items.insert(std::string(param.pszName) + ":" + param.ppszItemKeys[j]);
    }
  }
  return items;
}

// "Name=min..max" for every numeric parameter whose range is not 0..0.
std::set<std::string> Ranges(const RcInfo& info) {
  std::set<std::string> ranges;
  for (int i = 0; i < info.nParamCount; ++i) {
    const RcParam& param = info.pParams[i];
    // A range of 0..0 is the table's starting value and is not listed, so a file that writes "0~0"
    // also leaves nothing here.
    if (param.nMin != 0 || param.nMax != 0) {
      ranges.insert(std::string(param.pszName) + "=" + std::to_string(param.nMin) + ".." +
                    std::to_string(param.nMax));
    }
  }
  return ranges;
}

std::set<std::string> Words(const char* pszWords) {
  // The words go into a set, so the order and any repeats in the expected text make no difference.
  std::istringstream in(pszWords);
  std::set<std::string> words;
  std::string sWord;
  while (in >> sWord) words.insert(sWord);
  return words;
}

struct FuncCase {
  const char* pszWhat;
  std::string sContent;
  const char* pszEnabled;  // "Name:key …"
  const char* pszRanges;   // "Name=min..max …"
};

// Ranges written downwards are swapped, so "2x~abc" is read like strtol as 2 and 0 and stored as
// 0..2. "3~7" is still taken without a closing brace. In the long-line case, both lines longer
// than 1100 characters contribute nothing, while the MediaType line after them still counts.
const FuncCase kFuncCases[] = {
    {"lists and a range",
     "# model X\n[SelectionItem]\nMediaType={Plain,Thin,Thick}\nPageSize={A4,Letter,Legal}\n"
     "Copies={\"1~999\"}\n",
     "MediaType:Plain MediaType:Thin MediaType:Thick PageSize:A4 PageSize:Letter PageSize:Legal",
     "Copies=1..999"},
    {"blanks are removed", "[ Selection Item ]\nPage Size = { A4 , Letter }\n",
     "PageSize:A4 PageSize:Letter", ""},
    {"list without closing brace keeps the pieces before", "[SelectionItem]\nPageSize={A4,Letter\n",
     "PageSize:A4", ""},
    {"pieces end at commas, only the last one at a closing brace",
     "[SelectionItem]\nPageSize={A4,Letter}Legal,x\nMediaType={Thin}\n",
     "PageSize:A4 MediaType:Thin", ""},
    {"list pieces must match keys exactly", "[SelectionItem]\nPageSize={a4,A4x,,Letter}\n",
     "PageSize:Letter", ""},
    {"list without opening brace", "[SelectionItem]\nPageSize=A4,Letter}\n", "", ""},
    {"two entries give the union", "[SelectionItem]\nMediaType={Plain}\nMediaType={Glossy,Plain}\n",
     "MediaType:Plain MediaType:Glossy", ""},
    {"range written downwards", "[SelectionItem]\nCopies={\"999~1\"}\n", "", "Copies=1..999"},
    {"negative ranges", "[SelectionItem]\nBrightness={\"-10~10\"}\nContrast={\"5~-5\"}\n", "",
     "Brightness=-10..10 Contrast=-5..5"},
    {"range without quotes is skipped", "[SelectionItem]\nCopies={1~999}\n", "", ""},
    {"range without closing quote is skipped", "[SelectionItem]\nCopies={\"1~999}\n", "", ""},
    {"range without tilde is skipped", "[SelectionItem]\nCopies={\"1-999\"}\n", "", ""},
    {"range numbers read like strtol", "[SelectionItem]\nCopies={\"2x~abc\"}\nRedKey={\"3~7\"\n",
     "", "Copies=0..2 RedKey=3..7"},
    {"the last range wins", "[SelectionItem]\nCopies={\"1~9\"}\nCopies={\"1~5\"}\n", "",
     "Copies=1..5"},
    {"a list for a numeric parameter is no range", "[SelectionItem]\nCopies={1,2}\n", "", ""},
    {"a range for a selection is no list", "[SelectionItem]\nPageSize={\"1~2\"}\n", "", ""},
    {"skip-blank and language entries are skipped",
     "[SelectionItem]\nQXSkipBlank={OFF}\nLanguage={us}\n", "", ""},
    {"entries outside the section are skipped",
     "PageSize={A4}\n[Other]\nMediaType={Thin}\n[SelectionItem]\nCollate={ON}\n[Other]\n"
     "QXGray={ON}\n[SelectionItem]\nQXDuplex={None}\n",
     "Collate:ON QXDuplex:None", ""},
    {"section name is exact", "[selectionitem]\nPageSize={A4}\n[SelectionItem]x\nMediaType={Thin}\n",
     "", ""},
    {"lines without = and unknown keys", "[SelectionItem]\nPageSize\nFoo={A4}\nPageSize{A4}\n", "",
     ""},
    {"carriage return line ends",
     "[SelectionItem]\r\nPageSize={A4}\r\n[SelectionItem]\nMediaType={Thin,Plain}\r\n",
     "PageSize:A4 MediaType:Thin MediaType:Plain", ""},
    {"the tail of a long line is no line of its own",
     "[SelectionItem]\n#" + std::string(1100, 'x') + "PageSize={A4}\nCopies={\"1~2\"}" +
         std::string(1100, ' ') + "\nMediaType={Thin}\n",
     "MediaType:Thin", ""},
    {"empty file", "", "", ""},
};

TEST(FuncList, FileContentsEnableTheExpectedItemsAndRanges) {
  qxtest::TempDir dir;
  for (const FuncCase& c : kFuncCases) {
    // Every case rewrites the same file name in the temporary directory, and each case loads into
    // a new Table.
    std::string sPath = dir.Write("func", c.sContent);
    Table t;
    std::string sErr;
    int nStatus = -100;
    sErr = qxtest::CaptureStderr([&] { nStatus = LoadFuncFile(sPath.c_str(), &t.info); });
    EXPECT_EQ(0, nStatus) << c.pszWhat;
    // A file that loads must also print nothing to stderr, even when it holds lines that are
    // skipped.
    EXPECT_EQ("", sErr) << c.pszWhat;
    EXPECT_EQ(Words(c.pszEnabled), EnabledItems(t.info)) << c.pszWhat;
    EXPECT_EQ(Words(c.pszRanges), Ranges(t.info)) << c.pszWhat;
    // QXSkipBlank and Language keep their built-in flags: everything allowed.
    for (int nId : {kParamSkipBlank, kParamLanguage}) {
      for (int j = 0; j < t.aParams[nId].nItemCount; ++j) {
        EXPECT_EQ(1, t.aParams[nId].anEnabled[j]) << c.pszWhat;
      }
    }
  }
}

TEST(FuncList, UnreadableFileIsCannotOpenWithThePath) {
  qxtest::TempDir dir;
  // A missing path and a directory both return 1. The message is the code-1 text from ReportError
  // with the path inserted.
  for (const std::string& sPath : {dir.File("missing"), dir.Path()}) {
    Table t;
    int nStatus = -100;
    std::string sErr = qxtest::CaptureStderr([&] { nStatus = LoadFuncFile(sPath.c_str(), &t.info); });
    EXPECT_EQ(1, nStatus);
    EXPECT_EQ("Error: " + sPath + " :cannot open file !!\n", sErr);
  }
}

TEST(FuncList, FlagsAreOnlyEverSet) {
  Table t;
  // Legal, at index 2, is set before the calls and must survive both the match on A4 and the
  // unmatched B4 call that returns -1.
  t.aParams[kParamPageSize].anEnabled[2] = 1;  // Legal
  EXPECT_EQ(0, EntrySelectList(kParamPageSize, "{A4}", &t.info));
  EXPECT_EQ(-1, EntrySelectList(kParamPageSize, "{B4}", &t.info));
  EXPECT_EQ(Words("PageSize:A4 PageSize:Legal"), EnabledItems(t.info));
}

TEST(FuncList, ListResultTellsWhetherAnyKeyMatched) {
  struct Case {
    const char* pszValue;
    int nResult;
  } const kCases[] = {
      {"{A4}", 0}, {"{B4,Letter}", 0}, {"{B4}", -1}, {"{}", -1}, {"A4", -1}, {"{A4,Letter", -1},
      {"", -1},
  };
  for (const Case& c : kCases) {
    Table t;
    EXPECT_EQ(c.nResult, EntrySelectList(kParamPageSize, c.pszValue, &t.info)) << c.pszValue;
  }
}

TEST(FuncList, EnableItemSetsTheFirstItemWithTheKey) {
  Table t;
  RcParam& mono = t.aParams[kParamMonoColor];
  // A match returns 1 and sets the flag of the first item with that key, which for Mono is index
  // 2. Lowercase "mono" and a numeric parameter return 0.
  EXPECT_EQ(1, EnableItem("Mono", &mono));
  EXPECT_EQ(0, EnableItem("mono", &mono));
  EXPECT_EQ(0, EnableItem("Mono", &t.aParams[kParamCopies]));  // numeric: no items
  EXPECT_EQ(1, mono.anEnabled[2]);
  EXPECT_EQ(0, mono.anEnabled[0]);
  EXPECT_EQ(0, mono.anEnabled[1]);
}

TEST(FuncList, RangeResultAndValuesOverflowToSixteenBits) {
  Table t;
  // Values are stored in 16 bits, so 70000 becomes 70000 - 65536 = 4464 and -70000 becomes -4464.
  // The call still returns 0.
  EXPECT_EQ(0, EntrySelectRange(kParamSaturation, "{\"-70000~70000\"}", &t.info));
  EXPECT_EQ(-4464, t.aParams[kParamSaturation].nMin);
  EXPECT_EQ(4464, t.aParams[kParamSaturation].nMax);
  EXPECT_EQ(-1, EntrySelectRange(kParamSaturation, "{\"1~2", &t.info));
  EXPECT_EQ(-1, EntrySelectRange(kParamSaturation, "\"1~2\"", &t.info));
  EXPECT_EQ(-1, EntrySelectRange(kParamSaturation, "", &t.info));
}

}  // namespace
