// The scratch printer of the qxprintconf program tests.
#include "tests/printconf/print_conf_fixture.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_store/qxfiletool.h"
#include "tests/settings_store/table_state.h"

namespace qxtest {

// The copies range is written high~low as "999~1".
const char kFuncList[] =
    "# test printer\n"
    "[SelectionItem]\n"
    "MediaType={Plain,Thin}\n"
    "PageSize={A4,Letter}\n"
    "Copies={\"999~1\"}\n"
    "QXSkipBlank={OFF}\n";

namespace {

// An rc file under another section name, used through -rcfile.
const char kOtherRc[] = "[other]\nMediaType=Thin\n";
const char kBinary[] = QX_PRINTCONF_BINARY;

}  // namespace

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t ModeOf(const std::string& sPath) {
  struct stat st;
  return lstat(sPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// lstat makes a dangling symlink count as existing.
bool Exists(const std::string& sPath) {
  struct stat st;
  return lstat(sPath.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& sPath) {
  struct stat st;
  return lstat(sPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ListDir(const std::string& sDir) {
  std::vector<std::string> names;
  DIR* pDir = opendir(sDir.c_str());
  // A missing or unreadable directory yields an empty list.
  if (pDir == nullptr) return names;
  while (const dirent* pEntry = readdir(pDir)) {
    std::string sName = pEntry->d_name;
    if (sName != "." && sName != "..") names.push_back(sName);
  }
  closedir(pDir);
  // Sorted so comparisons do not depend on readdir order.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
int ChownToNobody(const char* pszPath, const struct stat*, int, struct FTW*) {
  // lchown changes links themselves rather than their targets; a nonzero return stops the nftw
  // walk.
  return lchown(pszPath, 65534, 65534);
}
}  // namespace

bool GiveTreeToNobody(const std::string& sDir) {
  // FTW_PHYS keeps the walk from following symlinks; 16 caps the descriptors nftw holds open.
  return nftw(sDir.c_str(), ChownToNobody, 16, FTW_PHYS) == 0;
}

void ReplaceAll(std::string* pText, const std::string& sFrom, const std::string& sTo) {
  // The search resumes after the inserted text, so a replacement that contains sFrom is not
  // replaced again.
  for (size_t n = pText->find(sFrom); n != std::string::npos; n = pText->find(sFrom, n + sTo.size())) {
    pText->replace(n, sFrom.size(), sTo);
  }
}

void PrintConfRun::SetUp() {
  static int s_nCounter = 0;
  // The pid plus a per-process counter keeps printer names distinct between tests and between
  // concurrent test processes. For example, pid 4242 gives t4242_0, then t4242_1.
  m_sPrinter = "t" + std::to_string(getpid()) + "_" + std::to_string(s_nCounter++);
  MakePrinter(m_sPrinter);
  m_sInitialRc = "[" + m_sPrinter + "]\n# settings\nPageSize=A4\nCopies=2\n";
  WriteRc(m_sInitialRc);
  m_sProgram = m_dir.File("qxprintconf_" + m_sPrinter);
  // The program is reached through a link named qxprintconf_<printer>, since the printer is taken
  // from the name it runs under.
  ASSERT_EQ(0, symlink(kBinary, m_sProgram.c_str()));
  m_dir.Write("other_rc", kOtherRc);
}

// The record file lives in /var/tmp, outside the temp directory, so it is removed by hand.
// "inside" goes first because remove fails on a non-empty directory.
void PrintConfRun::TearDown() {
  std::string sRecord = RecordPath();
  remove((sRecord + "/inside").c_str());
  remove(sRecord.c_str());
}

void PrintConfRun::MakePrinter(const std::string& sName) {
  ASSERT_EQ(0, mkdir(m_dir.File(sName).c_str(), 0755));
  ASSERT_EQ(0, mkdir(m_dir.File(sName + "/inf").c_str(), 0755));
  // The function list goes to <root>/<name>/inf/qx<name>func.
  m_dir.Write(sName + "/inf/qx" + sName + "func", kFuncList);
}

RunResult PrintConfRun::Run(const std::vector<std::string>& args, RunOptions options) {
  // The printers root is always the temp directory, overriding whatever the caller set.
  options.sPrintersDir = m_dir.Path();
  return RunProgram(kBinary, m_sProgram, args, options);
}

std::vector<RunResult> PrintConfRun::RunTogether(
    const std::vector<std::vector<std::string>>& vArgs) {
  RunOptions options;
  options.sPrintersDir = m_dir.Path();
  return RunProgramsTogether(kBinary, m_sProgram, vArgs, options);
}

void PrintConfRun::ExpectRcFile(const std::string& sPath, const char* pszSection,
                                const char* pszChanges, const std::string& sWhat) {
  Table loaded;
  ASSERT_EQ(0, LoadRcFile(sPath.c_str(), &loaded.info)) << sWhat;
  EXPECT_STREQ(pszSection, loaded.info.szPrinterName) << sWhat;
  Table expected;
  ApplyChanges(&expected, pszChanges);
  ExpectSameParams(expected.info, loaded.info, sWhat);
  std::string sText = ReadFile(sPath);
  // The rewritten rc file must have exactly 23 lines whatever the changes were.
  EXPECT_EQ(23, std::count(sText.begin(), sText.end(), '\n')) << sWhat;
}

}  // namespace qxtest
