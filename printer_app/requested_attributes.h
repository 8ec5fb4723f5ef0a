// Get-Printer-Attributes with "all": libcups turns "all" (when asked with
// other names, as CUPS does: "all,media-col-database") into the list of
// registered attribute names, and PAPPL 1.3 filters its printers'
// attributes through that list, so that the vendor attributes are left out.
// The application's copy of the list function adds the vendor names.
#pragma once

#include <cups/cups.h>

#include <string>
#include <vector>

// The vendor attribute names ("toner-save-supported", "toner-save-default",
// ...) of every model; set once at start, before the server runs.
void SetVendorAttributeNames(std::vector<std::string> vNames);

// Adds the vendor names to a requested-attributes array of a
// Get-Printer-Attributes request that asks for "all", "job-template" or
// "printer-description". The names must outlive the array.
void AddVendorAttributeNames(cups_array_t* pRequested, ipp_t* pRequest,
                             const std::vector<std::string>& vNames);
