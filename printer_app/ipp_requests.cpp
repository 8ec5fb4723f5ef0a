// sides-default with Set-Printer-Attributes and the vendor attributes of a
// job request; see the header.
#include "printer_app/ipp_requests.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "printer_app/printer_models.h"

namespace {

// The value kept aside for the request a client thread handles.
struct PendingSides {
  pappl_client_t* pClient = nullptr;
  ipp_t* pRequest = nullptr;  // with its request-id: a later request on the
  int nRequestId = 0;         // same connection is not taken for this one
  pappl_printer_t* pPrinter = nullptr;
  pappl_sides_t nSides = 0;
};
thread_local PendingSides t_Pending;

template <typename Fn>
Fn LibraryFunction(const char* pszName) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, pszName));
}

bool IsJobRequest(ipp_op_t nOperation) {
  return nOperation == IPP_OP_PRINT_JOB || nOperation == IPP_OP_CREATE_JOB ||
         nOperation == IPP_OP_VALIDATE_JOB;
}

// Answers the vendor attributes of a job request the printer does not take;
// the request is otherwise a success.
void AnswerRefusedVendorValues(pappl_client_t* pClient) {
  pappl_printer_t* pPrinter = papplClientGetPrinter(pClient);
  if (pPrinter == nullptr) return;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(pPrinter, &data);
  const PrinterModel* pModel = static_cast<const PrinterModel*>(data.extension);
  if (pModel == nullptr) return;
  ipp_t* pRequest = papplClientGetRequest(pClient);
  ipp_t* pResponse = papplClientGetResponse(pClient);
  const bool bValidate = papplClientGetOperation(pClient) == IPP_OP_VALIDATE_JOB;
  for (const VendorOption& option : pModel->vVendor) {
    ipp_attribute_t* pAttr = ippFindAttribute(pRequest, option.sName.c_str(), IPP_TAG_ZERO);
    if (pAttr == nullptr || ippGetGroupTag(pAttr) != IPP_TAG_JOB) continue;
    char szValue[256];
    ippAttributeString(pAttr, szValue, sizeof szValue);
    if (ippGetCount(pAttr) == 1 && RefusedVendorValue(*pModel, option.sName.c_str(), szValue).empty()) {
      continue;
    }
    ipp_attribute_t* pDone = ippFindAttribute(pResponse, option.sName.c_str(), IPP_TAG_ZERO);
    if (pDone != nullptr && ippGetGroupTag(pDone) == IPP_TAG_UNSUPPORTED_GROUP) continue;
    if (bValidate) {
      papplClientRespondIPPUnsupported(pClient, pAttr);
    } else {
      papplClientRespondIPP(pClient, IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED,
                            "Ignoring unsupported %s value.", option.sName.c_str());
      ipp_attribute_t* pCopy = ippCopyAttribute(pResponse, pAttr, 0);
      ippSetGroupTag(pResponse, &pCopy, IPP_TAG_UNSUPPORTED_GROUP);
    }
  }
}

}  // namespace

pappl_sides_t SupportedSidesDefault(ipp_attribute_t* pAttr, pappl_sides_t nSupported) {
  const char* pszName = ippGetName(pAttr);
  if (pszName == nullptr || strcmp(pszName, "sides-default") != 0 ||
      ippGetGroupTag(pAttr) != IPP_TAG_PRINTER || ippGetValueTag(pAttr) != IPP_TAG_KEYWORD ||
      ippGetCount(pAttr) != 1) {
    return 0;
  }
  const char* pszValue = ippGetString(pAttr, 0, nullptr);
  if (pszValue == nullptr) return 0;
  pappl_sides_t nSides = 0;
  if (strcmp(pszValue, "one-sided") == 0) nSides = PAPPL_SIDES_ONE_SIDED;
  if (strcmp(pszValue, "two-sided-long-edge") == 0) nSides = PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
  if (strcmp(pszValue, "two-sided-short-edge") == 0) nSides = PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  return (nSides & nSupported) != 0 ? nSides : 0;
}

// PAPPL refuses an attribute: a supported sides-default of an authorised
// Set-Printer-Attributes (PAPPL checks the client before the attributes)
// is kept aside instead.
extern "C" void papplClientRespondIPPUnsupported(pappl_client_t* pClient, ipp_attribute_t* pAttr) {
  using RefuseFn = void (*)(pappl_client_t*, ipp_attribute_t*);
  static const RefuseFn pfnLibrary = LibraryFunction<RefuseFn>("papplClientRespondIPPUnsupported");
  pappl_printer_t* pPrinter = papplClientGetPrinter(pClient);
  if (pPrinter != nullptr && papplClientGetOperation(pClient) == IPP_OP_SET_PRINTER_ATTRIBUTES) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(pPrinter, &data);
    const pappl_sides_t nSides = SupportedSidesDefault(pAttr, data.sides_supported);
    if (nSides != 0) {
      ipp_t* pRequest = papplClientGetRequest(pClient);
      t_Pending = PendingSides{pClient, pRequest, ippGetRequestId(pRequest), pPrinter, nSides};
      return;
    }
  }
  if (pfnLibrary != nullptr) pfnLibrary(pClient, pAttr);
}

// PAPPL answers a request: a value kept aside for it is set when the
// answer is a success; a job request's vendor values are checked.
extern "C" ipp_t* papplClientRespondIPP(pappl_client_t* pClient, ipp_status_t nStatus,
                                        const char* pszMessage, ...) {
  using RespondFn = ipp_t* (*)(pappl_client_t*, ipp_status_t, const char*, ...);
  static const RespondFn pfnLibrary = LibraryFunction<RespondFn>("papplClientRespondIPP");
  if (t_Pending.pClient != nullptr) {
    const PendingSides pending = t_Pending;
    t_Pending = PendingSides{};
    ipp_t* pRequest = papplClientGetRequest(pClient);
    if (pending.pClient == pClient && pending.pRequest == pRequest &&
        pending.nRequestId == ippGetRequestId(pRequest) &&
        papplClientGetOperation(pClient) == IPP_OP_SET_PRINTER_ATTRIBUTES &&
        nStatus == IPP_STATUS_OK) {
      pappl_pr_driver_data_t data;
      papplPrinterGetDriverData(pending.pPrinter, &data);
      data.sides_default = pending.nSides;
      if (!papplPrinterSetDriverDefaults(pending.pPrinter, &data, 0, nullptr)) {
        nStatus = IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES;
        pszMessage = "The sides-default value was not taken.";
      }
    }
  }
  if (pfnLibrary == nullptr) return nullptr;
  if (nStatus == IPP_STATUS_OK && IsJobRequest(papplClientGetOperation(pClient))) {
    AnswerRefusedVendorValues(pClient);
  }
  if (pszMessage == nullptr) return pfnLibrary(pClient, nStatus, nullptr);
  char szMessage[1024];
  va_list args;
  va_start(args, pszMessage);
  vsnprintf(szMessage, sizeof szMessage, pszMessage, args);
  va_end(args);
  return pfnLibrary(pClient, nStatus, "%s", szMessage);
}

// PAPPL sets a printer's defaults (Set-Printer-Attributes, the web page of
// defaults): a vendor default the printer does not take is refused, as
// PAPPL refuses its own defaults that are not supported.
extern "C" bool papplPrinterSetDriverDefaults(pappl_printer_t* pPrinter, pappl_pr_driver_data_t* pData,
                                              int nVendor, cups_option_t* pVendor) {
  using SetFn = bool (*)(pappl_printer_t*, pappl_pr_driver_data_t*, int, cups_option_t*);
  static const SetFn pfnLibrary = LibraryFunction<SetFn>("papplPrinterSetDriverDefaults");
  const PrinterModel* pModel =
      pData != nullptr ? static_cast<const PrinterModel*>(pData->extension) : nullptr;
  for (int i = 0; pModel != nullptr && i < nVendor; ++i) {
    const std::string sRefused = RefusedVendorValue(*pModel, pVendor[i].name, pVendor[i].value);
    if (!sRefused.empty()) {
      papplLogPrinter(pPrinter, PAPPL_LOGLEVEL_ERROR, "Unsupported default %s", sRefused.c_str());
      return false;
    }
  }
  return pfnLibrary != nullptr && pfnLibrary(pPrinter, pData, nVendor, pVendor);
}
