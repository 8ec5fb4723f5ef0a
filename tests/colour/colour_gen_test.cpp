// The colour-table generator: same model, same bytes; a faulty model stops
// the build with a message and leaves no output behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/common/temp_dir.h"

namespace {

// Runs the generator; returns its exit status (-1 if it did not exit).
int RunGenerator(const std::string& sModel, const std::string& sOut, const std::string& sErr) {
  // Each path is single-quoted for the shell, and stderr goes to sErr so the message can be
  // searched afterwards.
  std::string sCommand = std::string("'") + QX_COLOUR_GEN + "' '" + sModel + "' '" + sOut + "' 2>'" + sErr + "'";
  int nStatus = std::system(sCommand.c_str());
  // system returns a wait status. A run ended by a signal reports -1 instead of an exit code.
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// The two runs write separate files from the same model, and the files are then compared byte for
// byte.
TEST(ColourGen, SameModelGivesTheSameSource) {
  qxtest::TempDir dir;
  ASSERT_EQ(0, RunGenerator(QX_COLOUR_MODEL_FILE, dir.File("a.cpp"), dir.File("err")));
  ASSERT_EQ(0, RunGenerator(QX_COLOUR_MODEL_FILE, dir.File("b.cpp"), dir.File("err")));
  std::string sFirst = qxtest::ReadFile(dir.File("a.cpp"));
  // The source must be longer than six full node tables' byte count (6 × 39304), one per colour
  // group.
  EXPECT_GT(sFirst.size(), 6u * 39304u);
  EXPECT_EQ(sFirst, qxtest::ReadFile(dir.File("b.cpp")));
  EXPECT_NE(sFirst.find("const ColorTableRecord g_NormalGrayOffTable"), std::string::npos);
}

TEST(ColourGen, FaultyModelFailsWithAMessageAndNoOutput) {
  // Printer values and one rendering but no colour record. Most cases append one faulty line.
  // "missing printer value" keeps only ink_limit, and "no records" uses this text unchanged.
  const std::string sGood =
      "ink_limit 640\nink_knee 60\nneutral_width 0.45\nk_tone 0.1\n"
      "rendering Normal tone=0.1 ucr=0.5\n";
  struct Case {
    const char* pszWhat;
    std::string sModel;
    const char* pszMessage;
  };
  const Case aCases[] = {
      {"unknown rendering", sGood + "colour g_X Bright 0 1 \"T\"\n", "unknown rendering"},
      {"unterminated title", sGood + "colour g_X Normal 0 1 \"T\n", "unterminated quote"},
      {"value out of range", sGood + "rendering Vivid chroma_max=1.5\ncolour g_X Vivid 0 3 \"T\"\n",
       "out of range"},
      {"missing printer value", "ink_limit 640\nrendering Normal\ncolour g_X Normal 0 1 \"T\"\n", "required"},
      {"bad symbol", sGood + "colour 9x Normal 0 1 \"T\"\n", "identifier"},
      {"no records", sGood, "no records"},
  };
  for (const Case& c : aCases) {
    // A fresh directory per case, so leftovers from one case can't satisfy the next.
    qxtest::TempDir dir;
    std::string sModel = dir.Write("model.txt", c.sModel);
    // A failing run must exit non-zero and name the problem on stderr. Both the output and its
    // .tmp sibling must read as empty.
    EXPECT_NE(0, RunGenerator(sModel, dir.File("out.cpp"), dir.File("err"))) << c.pszWhat;
    EXPECT_NE(qxtest::ReadFile(dir.File("err")).find(c.pszMessage), std::string::npos)
        << c.pszWhat << ": " << qxtest::ReadFile(dir.File("err"));
    EXPECT_EQ(qxtest::ReadFile(dir.File("out.cpp")), "") << c.pszWhat;
    EXPECT_EQ(qxtest::ReadFile(dir.File("out.cpp.tmp")), "") << c.pszWhat;
  }
}

}  // namespace
