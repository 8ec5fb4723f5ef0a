// The requested-attributes list of a request, with the vendor names added.
#include "printer_app/requested_attributes.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// The names added to each requested array, shared by every call and replaced whole by
// SetVendorAttributeNames.
std::vector<std::string>& VendorNames() {
  static std::vector<std::string> s_vNames;
  return s_vNames;
}

// True when requested-attributes holds "all", "job-template" or "printer-description"; a request
// with no such attribute gives false, so its array stays as the library made it.
bool AsksForGroup(ipp_t* pRequest) {
  ipp_attribute_t* pAttr = ippFindAttribute(pRequest, "requested-attributes", IPP_TAG_KEYWORD);
  for (int i = 0; pAttr != nullptr && i < ippGetCount(pAttr); ++i) {
    const char* pszName = ippGetString(pAttr, i, nullptr);
    if (pszName != nullptr && (strcmp(pszName, "all") == 0 || strcmp(pszName, "job-template") == 0 ||
                               strcmp(pszName, "printer-description") == 0)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void SetVendorAttributeNames(std::vector<std::string> vNames) {
  VendorNames() = std::move(vNames);
}

// Only a Get-Printer-Attributes request asking for one of those groups gets the names; a null
// array is left alone.
void AddVendorAttributeNames(cups_array_t* pRequested, ipp_t* pRequest,
                             const std::vector<std::string>& vNames) {
  if (pRequested == nullptr || ippGetOperation(pRequest) != IPP_OP_GET_PRINTER_ATTRIBUTES ||
      !AsksForGroup(pRequest)) {
    return;
  }
  for (const std::string& sName : vNames) {
    // The find first keeps a name the request already lists from being added twice.
    if (cupsArrayFind(pRequested, const_cast<char*>(sName.c_str())) == nullptr) {
      cupsArrayAdd(pRequested, const_cast<char*>(sName.c_str()));
    }
  }
}

// Takes the place of libcups's function for PAPPL (the program's symbol is
// found first); the library's own does the work.
extern "C" cups_array_t* ippCreateRequestedArray(ipp_t* pRequest) {
  using CreateFn = cups_array_t* (*)(ipp_t*);
  // Looked up once, on the first call; RTLD_NEXT skips this program's definition and finds the
  // library's.
  static const CreateFn pfnLibrary =
      reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "ippCreateRequestedArray"));
  if (pfnLibrary == nullptr) return nullptr;  // every attribute
  cups_array_t* pRequested = pfnLibrary(pRequest);
  AddVendorAttributeNames(pRequested, pRequest, VendorNames());
  return pRequested;
}
