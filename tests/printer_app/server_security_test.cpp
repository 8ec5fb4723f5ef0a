// The check of file:// device URIs against the output folders.
#include "printer_app/server_security.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(OutputFolders, OnlyFoldersUnderTheAllowedOnes) {
  qxtest::TempDir dir;
  // The canonical root resolves any link in the temporary path itself, so the folders compare
  // equal to the resolved paths the check works with.
  const std::string sRoot = fs::canonical(dir.Path()).string();
  fs::create_directories(sRoot + "/out/sub");
  fs::create_directories(sRoot + "/elsewhere");
  std::ofstream(sRoot + "/out/file.prn") << "x";
  fs::create_directory_symlink(sRoot + "/elsewhere", sRoot + "/out/link");
  fs::create_directory_symlink(sRoot + "/out", sRoot + "/out-link");
  std::string sError;
  // The allowed list is process-wide state and stays set after this test. The next test resets it
  // first.
  ASSERT_EQ(0, SetOutputDirectories(sRoot + "/out", &sError)) << sError;

  struct Case {
    std::string sUri;
    bool bAllowed;
  };
  // An allowed URI must name an existing folder under out, reached with no link, no dot segments
  // and no double slash, with an empty host or localhost. A query after the path is allowed.
  const Case cases[] = {
      {"file://" + sRoot + "/out", true},
      {"file://" + sRoot + "/out/", true},
      {"file://" + sRoot + "/out/sub", true},
      {"file://localhost" + sRoot + "/out/sub?ext=pcl", true},
      {"file://" + sRoot + "/out/file.prn", false},       // a file, not a folder
      {"file://" + sRoot + "/out/link", false},           // a link to a folder elsewhere
      {"file://" + sRoot + "/out-link", false},           // the folder through a link
      {"file://" + sRoot + "/out/../elsewhere", false},
      {"file://" + sRoot + "/out/sub/..", false},
      {"file://" + sRoot + "/out//sub", false},
      {"file://" + sRoot + "/out/missing", false},
      {"file://" + sRoot + "/outside", false},            // shares the prefix only
      {"file://" + sRoot + "/elsewhere", false},
      {"file://other.example" + sRoot + "/out", false},   // not this machine
      {"file:///etc", false},
      {"file:out", false},
  };
  for (const Case& c : cases) {
    sError.clear();
    // The check returns 0 to allow the URI and -1 to refuse it, writing a reason into sError.
    EXPECT_EQ(c.bAllowed ? 0 : -1, CheckFileDeviceUri(c.sUri.c_str(), &sError)) << c.sUri << ": " << sError;
  }
  // Other schemes are not this check's.
  EXPECT_EQ(0, CheckFileDeviceUri("socket://192.0.2.1", &sError));
}

TEST(OutputFolders, NoneAllowedByDefaultAndBadListsRefused) {
  std::string sError;
  ASSERT_EQ(0, SetOutputDirectories("", &sError));
  EXPECT_TRUE(OutputDirectories().empty());
  EXPECT_EQ(-1, CheckFileDeviceUri("file:///tmp", &sError));

  qxtest::TempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  // Each folder must be absolute, existing and a folder; otherwise the whole list is refused.
  EXPECT_EQ(-1, SetOutputDirectories("relative/out", &sError));
  EXPECT_EQ(-1, SetOutputDirectories(dir.File("plain"), &sError));
  EXPECT_EQ(-1, SetOutputDirectories(dir.File("missing"), &sError));
  // The list is separated by colons, and the same folder given with and without a trailing slash
  // is kept as two entries.
  ASSERT_EQ(0, SetOutputDirectories(dir.Path() + ":" + dir.Path() + "/", &sError)) << sError;
  EXPECT_EQ(2u, OutputDirectories().size());
}

}  // namespace
