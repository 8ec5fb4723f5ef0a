// The README lists exactly the exit statuses of the table.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "filter/exit_status.h"

namespace {

TEST(ExitStatus, ReadmeListsEveryStatusOfTheTable) {
  std::ifstream readme(QX_README_PATH);
  ASSERT_TRUE(readme) << QX_README_PATH;
  std::stringstream text;
  text << readme.rdbuf();
  const std::string sText = text.str();
  const size_t nStart = sText.find("Exit status:");
  ASSERT_NE(nStart, std::string::npos);
  const size_t nEnd = sText.find("rc file or paper file.", nStart);
  ASSERT_NE(nEnd, std::string::npos);
  const std::string sList = sText.substr(nStart, nEnd - nStart);
  std::set<int> listed;
  // The numbers standing alone: after the start, a space or a comma, and
  // before a space or a comma.
  const auto bSeparator = [](char ch) { return ch == ',' || isspace(static_cast<unsigned char>(ch)) != 0; };
  for (size_t i = 0; i < sList.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(sList[i])) || (i > 0 && !bSeparator(sList[i - 1]))) continue;
    size_t nEnd = i;
    while (nEnd < sList.size() && isdigit(static_cast<unsigned char>(sList[nEnd])) != 0) ++nEnd;
    if (nEnd < sList.size() && bSeparator(sList[nEnd])) listed.insert(std::stoi(sList.substr(i, nEnd - i)));
    i = nEnd;
  }
  std::set<int> table;
  for (const ExitStatus& status : kExitStatuses) table.insert(status.nStatus);
  EXPECT_EQ(listed, table);
}

}  // namespace
