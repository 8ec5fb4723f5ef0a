// The printer's CUPS queues that set a setting themselves. A queue takes
// every setting of the rc file that it has not chosen itself (its PPD's
// default PrinterDefault); its own choice (lpadmin -o, the CUPS web page)
// goes over the rc file. After qxprintconf changes a setting, the queues on
// which that change does not show are named, so that neither tool
// overrides the other unseen.
#pragma once

#include <cups/cups.h>

#include <string>
#include <string_view>
#include <vector>

// A setting a queue sets itself.
struct QueueOverride {
  std::string sQueue;
  std::string sSetting;  // rc name ("QXResolution")
  std::string sOption;   // the queue's option that sets it ("Duplex" for QXDuplex)
  std::string sValue;    // the queue's value
  bool bPageSize = false;  // the page size: a CUPS queue takes it from each job
};

// Of the parameters vIds, those that the queue named sQueue sets itself,
// from its PPD text and its default options (lpadmin -o, whose options
// reach every job); nothing when the PPD is not one of pszPrinter.
std::vector<QueueOverride> QueueOverridesOf(std::string_view sQueue, std::string_view sPpd,
                                            const char* pszPrinter, int nOptions,
                                            const cups_option_t* pOptions,
                                            const std::vector<int>& vIds);

// Asks the CUPS server (CUPS_SERVER, else the local one; at most two
// seconds to connect) for the queues of pszPrinter that set one of vIds
// themselves. 0, or -1 when no server answers (nothing found).
int FindQueueOverrides(const char* pszPrinter, const std::vector<int>& vIds,
                       std::vector<QueueOverride>* pvFound);

// The note lines for what was found ("" when nothing), for standard output.
std::string QueueOverrideNote(const std::vector<QueueOverride>& vFound);
