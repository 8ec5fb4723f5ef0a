// qxprintconf run as a program: the printer from its name, the usage text,
// the command-line settings, the record file, and the old settings surviving
// every failure while the rc file is rewritten.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/printconf/print_conf_fixture.h"

namespace {

using qxtest::Exists;
using qxtest::IsRegularFile;
using qxtest::kFuncList;
using qxtest::ModeOf;
using qxtest::PrintConfRun;
using qxtest::ReadFile;
using qxtest::ReplaceAll;
using qxtest::RunOptions;
using qxtest::RunResult;

// These two must match the fixture's, since the tests compare files the fixture wrote against
// them.
const char kBinary[] = QX_PRINTCONF_BINARY;
const char kOtherRc[] = "[other]\nMediaType=Thin\n";

struct ArgCase {
  const char* pszWhat;
  std::vector<std::string> args;  // "@rc2": the other rc file, "@missing", "@long"
  int nExit;
  const char* pszErr;             // same placeholders
  const char* pszWritten;         // "rc", "rc2" or null: which file is rewritten
  const char* pszChanges;         // its contents afterwards, as changes from the defaults
  const char* pszRecord;          // "rc", "rc2" or null (none written): the path in the record file
};

// Exit codes: 0 written, 1 file cannot be opened, 2 invalid option, 5 bad rc section, 11
// prohibited item, 12 out of range. -brit accepts 0 but not 1. 65537 taken as 16 bits would be 1
// and pass the 1…999 range, so it must fail. The second of two -rcfile pairs is the invalid one,
// and a path too long fails as invalid rather than unopenable.
const ArgCase kArgCases[] = {
    {"allowed item", {"-pt", "Letter"}, 0, "", "rc", "PageSize=Letter Copies=2", "rc"},
    {"several settings, last one wins",
     {"-copies", "999", "-brit", "0", "-md", "Thin", "-md", "Plain"}, 0, "", "rc",
     "Copies=999 MediaType=Plain", "rc"},
    {"range bound given downwards", {"-copies", "1"}, 0, "", "rc", "Copies=1", "rc"},
    {"skip-blank needs no function list", {"-sb", "ON"}, 0, "", "rc", "Copies=2 QXSkipBlank=ON",
     "rc"},
    {"item not allowed", {"-pt", "Legal"}, 11,
     "Error: -pt Legal :prohibited item is selected !!\n", nullptr, "", nullptr},
    {"number below the range", {"-copies", "0"}, 12, "Error: -copies 0 :out of setting range !!\n",
     nullptr, "", nullptr},
    {"number without a range", {"-brit", "1"}, 12, "Error: -brit 1 :out of setting range !!\n",
     nullptr, "", nullptr},
    {"number beyond 16 bits is compared whole", {"-copies", "65537"}, 12,
     "Error: -copies 65537 :out of setting range !!\n", nullptr, "", nullptr},
    {"earlier settings are lost with a failing one", {"-pt", "Letter", "-copies", "1000"}, 12,
     "Error: -copies 1000 :out of setting range !!\n", nullptr, "", nullptr},
    {"unknown option", {"-xx", "1"}, 2, "Error: -xx 1 :invalid option !!\n", nullptr, "", nullptr},
    {"value that is no item key", {"-pt", "B4"}, 2, "Error: -pt B4 :invalid option !!\n", nullptr,
     "", nullptr},
    {"keys are case-sensitive", {"-pt", "letter"}, 2, "Error: -pt letter :invalid option !!\n",
     nullptr, "", nullptr},
    {"Language has no option", {"Language", "us"}, 2, "Error: Language us :invalid option !!\n",
     nullptr, "", nullptr},
    {"one argument", {"-pt"}, 2, "Error: invalid option !!\n", nullptr, "", nullptr},
    {"odd number of arguments", {"-pt", "A4", "-md"}, 2, "Error: invalid option !!\n", nullptr, "",
     nullptr},
    {"rc file named first", {"-rcfile", "@rc2", "-sb", "ON"}, 0, "", "rc2",
     "MediaType=Thin QXSkipBlank=ON", "rc2"},
    {"rc file named last", {"-sb", "ON", "-rcfile", "@rc2"}, 0, "", "rc2",
     "MediaType=Thin QXSkipBlank=ON", "rc2"},
    {"rc file named alone", {"-rcfile", "@rc2"}, 0, "", "rc2", "MediaType=Thin", "rc2"},
    {"two rc file pairs", {"-rcfile", "@missing", "-rcfile", "@rc2"}, 2,
     "Error: -rcfile @rc2 :invalid option !!\n", nullptr, "", nullptr},
    {"rc file that is not there", {"-rcfile", "@missing", "-sb", "ON"}, 1,
     "Error: @missing :cannot open file !!\n", nullptr, "", nullptr},
    {"rc file path too long", {"-rcfile", "@long", "-sb", "ON"}, 2,
     "Error: @long :invalid option !!\n", nullptr, "", nullptr},
};

TEST_F(PrintConfRun, CommandLineSettings) {
  // 1025 characters, used for the path-too-long case.
  const std::string sLongPath = "/" + std::string(1024, 'x');
  for (const ArgCase& c : kArgCases) {
    // Fresh files for every case.
    m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "rc", m_sInitialRc);
    m_dir.Write("other_rc", kOtherRc);
    remove(RecordPath().c_str());
    remove((RcPath() + ".old").c_str());
    remove((OtherRcPath() + ".old").c_str());
    // Applied to arguments and expected messages alike, so placeholders become real paths on both
    // sides.
    auto Expand = [&](std::string s) {
      ReplaceAll(&s, "@rc2", OtherRcPath());
      ReplaceAll(&s, "@missing", m_dir.File("missing"));
      ReplaceAll(&s, "@long", sLongPath);
      return s;
    };
    std::vector<std::string> args;
    for (const std::string& s : c.args) args.push_back(Expand(s));

    RunResult result = Run(args);
    EXPECT_EQ(c.nExit, result.nExit) << c.pszWhat;
    EXPECT_EQ(Expand(c.pszErr), result.sErr) << c.pszWhat;
    EXPECT_EQ("", result.sOut) << c.pszWhat;

    // Whichever file is not named as rewritten must stay byte for byte as written above.
    std::string sWritten = c.pszWritten == nullptr ? "" : c.pszWritten;
    if (sWritten == "rc") {
      ExpectRcFile(RcPath(), m_sPrinter.c_str(), c.pszChanges, c.pszWhat);
    } else {
      EXPECT_EQ(m_sInitialRc, ReadFile(RcPath())) << c.pszWhat;
    }
    if (sWritten == "rc2") {
      ExpectRcFile(OtherRcPath(), "other", c.pszChanges, c.pszWhat);
    } else {
      EXPECT_EQ(kOtherRc, ReadFile(OtherRcPath())) << c.pszWhat;
    }
    // The backup lasts only while the file is being replaced.
    EXPECT_FALSE(Exists(RcPath() + ".old")) << c.pszWhat;
    EXPECT_FALSE(Exists(OtherRcPath() + ".old")) << c.pszWhat;

    // The record file holds the full path of the rc file that was rewritten.
    std::string sRecord = c.pszRecord == nullptr ? "" : c.pszRecord;
    if (sRecord.empty()) {
      EXPECT_FALSE(Exists(RecordPath())) << c.pszWhat;
    } else {
      EXPECT_EQ(sRecord == "rc" ? RcPath() : OtherRcPath(), ReadFile(RecordPath())) << c.pszWhat;
    }
  }
}

// The usage lists every option with its items, not only those in the test printer's function list,
// and goes to standard output.
TEST_F(PrintConfRun, NoArgumentsPrintTheUsageAndWriteNothing) {
  RunResult result = Run({});
  const std::string sWant =
      "function list : " + FuncPath() + "\n"
      "resource file : " + RcPath() + "\n"
      "\n"
      "Usage on " + m_sPrinter + ":\n" +
      m_sProgram + " <[option command] [setting]>...\n"
      " -md    : MediaType\n"
      "   Plain     : Plain Paper\n"
      "   Thin      : Thin Paper\n"
      "   Thick     : Thick Paper\n"
      "   Thicker   : Thicker Paper\n"
      "   BOND      : Bond Paper\n"
      "   Recycled  : Recycled Paper\n"
      "   Env       : Envelopes\n"
      "   EnvThin   : Env.Thin\n"
      "   EnvThick  : Env.Thick\n"
      "   PostCard  : PostCard\n"
      "   Label     : Label\n"
      "   Glossy    : Glossy Paper\n"
      " -pt    : PageSize\n"
      "   A4        : A4\n"
      "   Letter    : Letter\n"
      "   Legal     : Legal\n"
      "   Executive : Executive\n"
      "   A5        : A5\n"
      "   A6        : A6\n"
      "   ISOB5     : B5\n"
      "   JISB5     : JIS B5\n"
      "   JISB6     : JIS B6\n"
      "   EnvDL     : DL\n"
      "   EnvC5     : C5\n"
      "   Env10     : Com-10\n"
      "   EnvMonarch : Monarch\n"
      "   Qx3x5     : 3 x 5\n"
      "   FanFoldGermanLegal : Folio\n"
      "   Postcard  : Hagaki\n"
      "   EnvYou4   : Envelope #4\n"
      "   EnvChou3  : Envelope MAX\n"
      "   210x270mm : 270mm Paper\n"
      "   195x270mm : 16K(195x270mm)\n"
      "   184x260mm : 16K(184x260mm)\n"
      "   197x273mm : 16K(197x273mm)\n"
      " -inslot : InputSlot\n"
      "   AutoSelect : Auto Select\n"
      "   Tray1     : Tray 1\n"
      "   Tray2     : Tray 2\n"
      "   MPTray    : MP Tray\n"
      "   Manual    : Manual\n"
      " -reso  : QXResolution\n"
      "   Normal    : Normal(600*600dpi)\n"
      "   Fine      : Fine(2400 dpi class)\n"
      " -copies : Copies\n"
      "   numerical value\n"
      " -collate : Collate\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -rev   : QXReverse\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -corm  : QXMonoColor\n"
      "   Auto      : Auto\n"
      "   FullColor : FullColor\n"
      "   Mono      : Mono\n"
      " -cm    : QXColorMatching\n"
      "   Normal    : Normal\n"
      "   Vivid     : Vivid\n"
      "   None      : None\n"
      " -gray  : QXGray\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -bp    : QXEnhanceBlkPrt\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -ts    : TonerSaveMode\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -improve : QXImproveOutput\n"
      "   OFF       : off\n"
      "   QXLessPaperCurl : Reduce Paper Curl\n"
      "   QXFixIntensity : Improve Toner Fixing\n"
      " -brit  : Brightness\n"
      "   numerical value\n"
      " -cont  : Contrast\n"
      "   numerical value\n"
      " -red   : RedKey\n"
      "   numerical value\n"
      " -green : GreenKey\n"
      "   numerical value\n"
      " -blue  : BlueKey\n"
      "   numerical value\n"
      " -satu  : Saturation\n"
      "   numerical value\n"
      " -duplex : QXDuplex\n"
      "   None      : Off\n"
      "   DuplexTumble : Shot-edged binding\n"
      "   DuplexNoTumble : Long-edged binding\n"
      " -sb    : QXSkipBlank\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n"
      " -rcfile \n"
      " The rc file full path\n";
  EXPECT_EQ(0, result.nExit);
  EXPECT_EQ(sWant, result.sOut);
  EXPECT_EQ("", result.sErr);
  // Printing the usage writes no rc file, record file or backup.
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_FALSE(Exists(RecordPath()));
  EXPECT_FALSE(Exists(RcPath() + ".old"));
}

TEST_F(PrintConfRun, ProgramNamesWithoutAUsablePrinterAreRefused) {
  // Refused: no qxprintconf_ prefix, an empty printer, "." and "..", and 32 characters, one past
  // the limit.
  const std::string kNames[] = {
      "qxprintconf",
      "/usr/bin/qxprintconf",
      "printconf_" + m_sPrinter,
      "qxprintconf_",
      m_dir.File("qxprintconf_"),
      "qxprintconf_.",
      "qxprintconf_..",
      "qxprintconf_" + std::string(32, 'p'),
  };
  for (const std::string& sName : kNames) {
    RunOptions options;
    options.sPrintersDir = m_dir.Path();
    RunResult result = qxtest::RunProgram(kBinary, sName, {"-sb", "ON"}, options);
    EXPECT_EQ(1, result.nExit) << sName;
    // The refusal goes to standard output, not standard error, with exit 1.
    EXPECT_EQ("No printer!\n", result.sOut) << sName;
    EXPECT_EQ("", result.sErr) << sName;
  }
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
}

TEST_F(PrintConfRun, PrinterNameIsTakenFromTheLastPathComponent) {
  // 31 characters fit; a directory named like the program does not confuse it.
  std::string sName = m_sPrinter + std::string(31 - m_sPrinter.size(), 'x');
  MakePrinter(sName);
  m_dir.Write(sName + "/inf/qx" + sName + "rc", "[" + sName + "]\n");
  // The directory name also starts with qxprintconf_, so only the last path component may decide
  // the printer.
  ASSERT_EQ(0, mkdir(m_dir.File("qxprintconf_dir").c_str(), 0755));
  std::string sProgram = m_dir.File("qxprintconf_dir/qxprintconf_" + sName);
  RunOptions options;
  options.sPrintersDir = m_dir.Path();
  RunResult result = qxtest::RunProgram(kBinary, sProgram, {}, options);
  EXPECT_EQ(0, result.nExit);
  EXPECT_EQ("", result.sErr);
  EXPECT_EQ(0u, result.sOut.find("function list : " + m_dir.File(sName + "/inf/qx" + sName + "func") + "\n"));
  EXPECT_NE(std::string::npos, result.sOut.find("\nUsage on " + sName + ":\n" + sProgram + " <"));
}

TEST_F(PrintConfRun, BrokenPrinterFilesStopBeforeAnythingIsWritten) {
  struct Case {
    const char* pszWhat;
    std::string sFuncList;  // "" removes the file
    // Uses: "" removes the file, "/" puts a directory there.
    std::string sRc;        // "" removes the file, "/" puts a directory there
    int nExit;
    std::string sErr;
  } const kCases[] = {
      {"no function list", "", m_sInitialRc, 1, "Error: " + FuncPath() + " :cannot open file !!\n"},
      {"no rc file", kFuncList, "", 1, "Error: " + RcPath() + " :cannot open file !!\n"},
      {"directory at the rc path", kFuncList, "/", 1,
       "Error: " + RcPath() + " :cannot open file !!\n"},
      {"rc file without section line", kFuncList, "PageSize=A4\n", 5,
       "Error: invalid printer name at rc-file !!\n"},
      {"rc file with two sections", kFuncList, "[a]\n[b]\n", 5,
       "Error: invalid printer name at rc-file !!\n"},
  };
  // Both files are removed first so each case sets up only its own. The directory made for "/" is
  // removed after the case so the next remove and write work.
  for (const Case& c : kCases) {
    remove(FuncPath().c_str());
    remove(RcPath().c_str());
    if (!c.sFuncList.empty()) m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "func", c.sFuncList);
    if (c.sRc == "/") {
      ASSERT_EQ(0, mkdir(RcPath().c_str(), 0755));
    } else if (!c.sRc.empty()) {
      m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "rc", c.sRc);
    }
    RunResult result = Run({"-sb", "ON"});
    EXPECT_EQ(c.nExit, result.nExit) << c.pszWhat;
    EXPECT_EQ(c.sErr, result.sErr) << c.pszWhat;
    EXPECT_FALSE(Exists(RecordPath())) << c.pszWhat;
    if (c.sRc == "/") {
      EXPECT_EQ(0, rmdir(RcPath().c_str()));
    } else if (!c.sRc.empty()) {
      // A failed run leaves the rc file's content untouched.
      EXPECT_EQ(c.sRc, ReadFile(RcPath())) << c.pszWhat;
    }
  }
}

TEST_F(PrintConfRun, PrintersRootTooLongForThePathsFailsToOpen) {
  RunOptions options;
  // A root of 1100 characters makes the printer paths too long; the error then names the root
  // itself.
  options.sPrintersDir = m_dir.Path() + "/" + std::string(1100, 'r');
  RunResult result = qxtest::RunProgram(kBinary, m_sProgram, {"-sb", "ON"}, options);
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("Error: " + options.sPrintersDir + " :cannot open file !!\n", result.sErr);
}

TEST_F(PrintConfRun, WrittenFilesAreReadableByAllWhateverTheUmask) {
  // The record file is readable by all; the rc file keeps the mode it had.
  m_dir.Write("stale", "");
  ASSERT_EQ(0, rename(m_dir.File("stale").c_str(), RecordPath().c_str()));
  ASSERT_EQ(0, chmod(RecordPath().c_str(), 0777));
  ASSERT_EQ(0, chmod(RcPath().c_str(), 0664));
  RunOptions options;
  // Umask 077 would strip group and other bits from any mode the program leaves to the umask.
  options.nUmask = 077;
  RunResult result = Run({"-sb", "ON"}, options);
  ASSERT_EQ(0, result.nExit) << result.sErr;
  EXPECT_EQ(0644u, ModeOf(RecordPath()));
  EXPECT_EQ(0664u, ModeOf(RcPath()));
  EXPECT_EQ(RcPath(), ReadFile(RecordPath()));
}

TEST_F(PrintConfRun, EmptyRcFilePathFailsToOpenUnderItsOwnName) {
  // "-rcfile" with an empty path names a file that cannot be opened: the
  // message carries that (empty) path, not the printers root.
  RunResult result = Run({"-rcfile", "", "-sb", "ON"});
  EXPECT_EQ(1, result.nExit);
  // Exit 1, the same as any rc file that cannot be opened.
  EXPECT_EQ("Error:  :cannot open file !!\n", result.sErr);
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_FALSE(Exists(RecordPath()));
}

TEST_F(PrintConfRun, UsageShowsThePathsOfWhateverSectionNameTheRcFileHas) {
  // The usage text names the files of the rc file's section, as text only:
  // names that could never be opened as a printer are still shown in full.
  for (const std::string& sSection : {std::string("Office"), std::string("a/b"),
                                      std::string("..")}) {
    m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "rc", "[" + sSection + "]\n");
    RunResult result = Run({});
    EXPECT_EQ(0, result.nExit) << sSection;
    const std::string sDir = m_dir.Path() + "/" + sSection + "/inf/qx" + sSection;
    EXPECT_EQ(0u, result.sOut.find("function list : " + sDir + "func\n"
                                   "resource file : " + sDir + "rc\n\n"
                                   "Usage on " + sSection + ":\n"))
        << sSection << "\n" << result.sOut.substr(0, 200);
  }
}

TEST_F(PrintConfRun, SectionNameOfTheRcFileIsKept) {
  // The section name differs from the printer name; the rewrite must keep it.
  m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "rc", "[Office]\nCopies=3\n");
  RunResult result = Run({"-md", "Thin"});
  ASSERT_EQ(0, result.nExit) << result.sErr;
  ExpectRcFile(RcPath(), "Office", "Copies=3 MediaType=Thin", "section");
  // The new setting's line comes right after the section line.
  EXPECT_EQ(0u, ReadFile(RcPath()).find("[Office]\nMediaType=Thin\n"));
}


TEST_F(PrintConfRun, HelpAndVersionOnlyAsTheSoleArgument) {
  const std::string sVersion = std::string("qxprintconf ") + QX_PROJECT_VERSION + "\n";
  struct Case {
    std::string sProgram;
    std::vector<std::string> args;
    int nExit;
    std::string sOutStart;  // what standard output begins with
    std::string sErr;
  } const kCases[] = {
      {m_sProgram, {"--version"}, 0, sVersion, ""},
      {"qxprintconf", {"--version"}, 0, sVersion, ""},
      {m_sProgram, {"--help"}, 0, "usage: qxprintconf_<printer> [-rcfile PATH] [OPTION VALUE]...\n",
       ""},
      {"qxprintconf", {"--help"}, 0, "usage: qxprintconf_<printer>", ""},
      // Anywhere else they are option/value words as before.
      {m_sProgram, {"--help", "x"}, 2, "", "Error: --help x :invalid option !!\n"},
      {m_sProgram, {"-sb", "ON", "--version"}, 2, "", "Error: invalid option !!\n"},
  };
  for (const Case& c : kCases) {
    RunOptions options;
    options.sPrintersDir = m_dir.Path();
    RunResult result = qxtest::RunProgram(kBinary, c.sProgram, c.args, options);
    std::string sWhat = c.sProgram + " " + c.args[0];
    EXPECT_EQ(c.nExit, result.nExit) << sWhat;
    // An empty expected start is found at 0 in any output, so empty output is checked separately
    // below.
    EXPECT_EQ(0u, result.sOut.find(c.sOutStart)) << sWhat << "\n" << result.sOut;
    if (c.sOutStart.empty()) {
      EXPECT_EQ("", result.sOut) << sWhat;
    }
    EXPECT_EQ(c.sErr, result.sErr) << sWhat;
  }
  // Neither help, version nor the refused variants write anything.
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_FALSE(Exists(RcPath() + ".old"));
  EXPECT_FALSE(Exists(RecordPath()));
}

}  // namespace
