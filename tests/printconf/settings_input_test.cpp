// What qxprintconf reads from its rc file and function list: a line too long
// for the reader counts once (its rest is never a line of its own), "\r\n"
// line ends are read like "\n", and only a regular file of at most 1 MiB is
// read at all, so that a device or a FIFO cannot hang the program.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/printconf/print_conf_fixture.h"

namespace qxtest {
namespace {

const std::string kLongComment = "#" + std::string(1100, 'x');

class SettingsInput : public PrintConfRun {};

TEST_F(SettingsInput, TailOfALongLineIsNoSetting) {
  struct Case {
    const char* pszWhat;
    std::string sFuncList;
    std::string sRc;            // "@" is replaced by the section line
    std::vector<std::string> args;
    int nExit;
    const char* pszChanges;     // the rc file afterwards, when written
  } const kCases[] = {
      {"rc entry after a long comment", kFuncList, "@" + kLongComment + "PageSize=Letter\n",
       {"-sb", "ON"}, 0, "QXSkipBlank=ON"},
      {"section line after a long comment", kFuncList, "@" + kLongComment + "[other]\nCopies=3\n",
       {"-sb", "ON"}, 0, "QXSkipBlank=ON Copies=3"},
      {"function list entry after a long comment",
       std::string(kFuncList) + kLongComment + "PageSize={Legal}\n", "@", {"-pt", "Legal"}, 11,
       nullptr},
      {"long rc line before a short one", kFuncList,
       "@MediaType=Thin" + std::string(1100, ' ') + "x\nPageSize=Letter\n", {"-sb", "ON"}, 0,
       "PageSize=Letter QXSkipBlank=ON"},
  };
  for (const Case& c : kCases) {
    std::string sRc = c.sRc;
    ReplaceAll(&sRc, "@", "[" + m_sPrinter + "]\n");
    WriteRc(sRc);
    WriteFuncList(c.sFuncList);
    RunResult result = Run(c.args);
    EXPECT_EQ(c.nExit, result.nExit) << c.pszWhat << "\n" << result.sErr;
    if (c.pszChanges != nullptr) {
      ExpectRcFile(RcPath(), m_sPrinter.c_str(), c.pszChanges, c.pszWhat);
    } else {
      EXPECT_EQ(sRc, ReadFile(RcPath())) << c.pszWhat;
    }
  }
}

TEST_F(SettingsInput, CarriageReturnLineEndsAreRead) {
  WriteFuncList("[SelectionItem]\r\nPageSize={A4,Letter,Legal}\r\nCopies={\"1~9\"}\r\n");
  WriteRc("[" + m_sPrinter + "]\r\nMediaType=Thin\r\nCopies=4\r\n");
  RunResult result = Run({"-pt", "Legal"});
  ASSERT_EQ(0, result.nExit) << result.sErr;
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "MediaType=Thin Copies=4 PageSize=Legal", "crlf");
  result = Run({"-copies", "9"});
  EXPECT_EQ(0, result.nExit) << result.sErr;
}

TEST_F(SettingsInput, OnlyRegularFilesUpToOneMebibyteAreRead) {
  // The cases that hung end within the timeout with "cannot open file".
  const std::string sFifo = m_dir.File("fifo");
  ASSERT_EQ(0, mkfifo(sFifo.c_str(), 0644));
  const std::string sBig = m_dir.Write(
      "big", "[big]\n" + std::string((1 << 20) - 6, '#') + "\n");  // one byte over 1 MiB
  struct Case {
    const char* pszWhat;
    std::string sFuncList;  // a path the function list is made a link to, or ""
    std::string sRcPath;    // given with -rcfile, or ""
    std::string sFailing;   // the path in the message
  } const kCases[] = {
      {"rc file that is a device", "", "/dev/zero", "/dev/zero"},
      {"rc file that is a FIFO", "", sFifo, sFifo},
      {"rc file over 1 MiB", "", sBig, sBig},
      {"function list that is a FIFO", sFifo, "", FuncPath()},
      {"function list that is a device", "/dev/zero", "", FuncPath()},
  };
  for (const Case& c : kCases) {
    remove(FuncPath().c_str());
    if (c.sFuncList.empty()) {
      WriteFuncList(kFuncList);
    } else {
      ASSERT_EQ(0, symlink(c.sFuncList.c_str(), FuncPath().c_str()));
    }
    std::vector<std::string> args = {"-sb", "ON"};
    if (!c.sRcPath.empty()) args = {"-rcfile", c.sRcPath, "-sb", "ON"};
    RunOptions options;
    options.nTimeoutSeconds = 10;
    RunResult result = Run(args, options);
    EXPECT_EQ(1, result.nExit) << c.pszWhat;
    EXPECT_EQ("Error: " + c.sFailing + " :cannot open file !!\n", result.sErr) << c.pszWhat;
    EXPECT_EQ(m_sInitialRc, ReadFile(RcPath())) << c.pszWhat;
    EXPECT_FALSE(Exists(RecordPath())) << c.pszWhat;
  }
  // One byte less is read.
  remove(FuncPath().c_str());
  WriteFuncList(kFuncList);
  m_dir.Write("big", "[big]\n" + std::string((1 << 20) - 7, '#') + "\n");
  RunResult result = Run({"-rcfile", sBig, "-sb", "ON"});
  EXPECT_EQ(0, result.nExit) << result.sErr;
  ExpectRcFile(sBig, "big", "QXSkipBlank=ON", "1 MiB rc file");
}

}  // namespace
}  // namespace qxtest
