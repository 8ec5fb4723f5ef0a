// A scratch printer for running qxprintconf as a program: its function list
// and rc file under a printers root of its own, and the program linked under
// the printer's name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/printconf/run_program.h"

namespace qxtest {

// The model of the test printer: two media, two page sizes, 1 to 999 copies,
// no range for the other numbers; its QXSkipBlank entry counts for nothing.
extern const char kFuncList[];

// Permission bits of the path itself (a link is not followed); 0 when absent.
mode_t ModeOf(const std::string& sPath);
bool Exists(const std::string& sPath);
bool IsRegularFile(const std::string& sPath);
// Names in the directory, "." and ".." left out, sorted.
std::vector<std::string> ListDir(const std::string& sDir);
// Gives the directory tree at sDir, sDir included, to the user and group
// 65534 (nobody), for runs as that user. Needs root.
bool GiveTreeToNobody(const std::string& sDir);
void ReplaceAll(std::string* pText, const std::string& sFrom, const std::string& sTo);

class PrintConfRun : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void MakePrinter(const std::string& sName);

  std::string FuncPath() const { return m_dir.File(m_sPrinter + "/inf/qx" + m_sPrinter + "func"); }
  std::string RcPath() const { return m_dir.File(m_sPrinter + "/inf/qx" + m_sPrinter + "rc"); }
  std::string InfDir() const { return m_dir.File(m_sPrinter + "/inf"); }
  std::string OtherRcPath() const { return m_dir.File("other_rc"); }
  std::string RecordPath() const { return "/var/tmp/lprng_" + m_sPrinter + "_rcname"; }
  void WriteRc(const std::string& sContent) const {
    m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "rc", sContent);
  }
  void WriteFuncList(const std::string& sContent) const {
    m_dir.Write(m_sPrinter + "/inf/qx" + m_sPrinter + "func", sContent);
  }

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {});
  // The runs of vArgs at the same time.
  std::vector<RunResult> RunTogether(const std::vector<std::vector<std::string>>& vArgs);

  // Expects the rc file at sPath to load as the defaults plus pszChanges,
  // under the section name pszSection.
  void ExpectRcFile(const std::string& sPath, const char* pszSection, const char* pszChanges,
                    const std::string& sWhat);

  TempDir m_dir;
  std::string m_sPrinter;
  std::string m_sInitialRc;
  std::string m_sProgram;
};

}  // namespace qxtest
