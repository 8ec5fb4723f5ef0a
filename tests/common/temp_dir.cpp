// Scratch directories for tests.
#include "tests/common/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <ftw.h>

namespace qxtest {

TempDir::TempDir() {
  const char* pszBase = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six Xs in place, so it gets
  // the string's writable storage.
  std::string sTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/qxtest.XXXXXX";
  char* pszMade = mkdtemp(&sTemplate[0]);
  if (pszMade == nullptr) abort();
  m_sPath = pszMade;
}

static int RemoveEntry(const char* pszPath, const struct stat*, int nType, struct FTW*) {
  // chmod would act on the file a link names, perhaps outside the directory.
  if (nType != FTW_SL && nType != FTW_SLN) chmod(pszPath, 0700);
  return remove(pszPath);
}

TempDir::~TempDir() {
  // Giving the top directory back its permissions lets the walk list and remove its contents even
  // if a test took them away.
  chmod(m_sPath.c_str(), 0700);
  // FTW_DEPTH removes each directory's contents before the directory itself, and FTW_PHYS removes
  // links rather than what they point at.
  nftw(m_sPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::Write(const std::string& sName, const std::string& sContent) const {
  std::string sPath = File(sName);
  std::ofstream out(sPath, std::ios::binary);
  out << sContent;
  return sPath;
}

std::string ReadFile(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qxtest
