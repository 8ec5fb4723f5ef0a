// The README lists exactly the exit statuses of the table.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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
  const std::regex number(R"((^|[\s,])(\d+)(?=[\s,]))");
  for (std::sregex_iterator it(sList.begin(), sList.end(), number), end; it != end; ++it) {
    listed.insert(std::stoi((*it)[2].str()));
  }
  std::set<int> table;
  for (const ExitStatus& status : kExitStatuses) table.insert(status.nStatus);
  EXPECT_EQ(listed, table);
}

}  // namespace
