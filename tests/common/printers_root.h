// Sets QX_PRINTERS_DIR for the life of the object (null: unset) and
// restores what it was afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace qxtest {

class PrintersRoot {
 public:
  explicit PrintersRoot(const char* pszRoot) {
    const char* pszOld = getenv("QX_PRINTERS_DIR");
    m_bHadOld = pszOld != nullptr;
    if (m_bHadOld) m_sOld = pszOld;
    if (pszRoot != nullptr) {
      setenv("QX_PRINTERS_DIR", pszRoot, 1);
    } else {
      unsetenv("QX_PRINTERS_DIR");
    }
  }
  explicit PrintersRoot(const std::string& sRoot) : PrintersRoot(sRoot.c_str()) {}
  ~PrintersRoot() {
    if (m_bHadOld) {
      setenv("QX_PRINTERS_DIR", m_sOld.c_str(), 1);
    } else {
      unsetenv("QX_PRINTERS_DIR");
    }
  }
  PrintersRoot(const PrintersRoot&) = delete;
  PrintersRoot& operator=(const PrintersRoot&) = delete;

 private:
  bool m_bHadOld = false;
  std::string m_sOld;
};

}  // namespace qxtest
