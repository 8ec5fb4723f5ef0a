// A scratch directory per test, removed with everything in it at the end.
#pragma once

#include <string>

namespace qxtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_sPath; }
  // Path of a file inside the directory.
  std::string File(const std::string& sName) const { return m_sPath + "/" + sName; }
  // Writes sContent to the file sName inside the directory; returns its path.
  std::string Write(const std::string& sName, const std::string& sContent) const;

 private:
  std::string m_sPath;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& sPath);

}  // namespace qxtest
