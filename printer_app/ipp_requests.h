// What PAPPL 1.3 leaves out of its IPP requests, done in the application's
// copies of PAPPL's two IPP response functions (the program's symbols are
// found first, also by PAPPL's own calls):
//   - Set-Printer-Attributes with sides-default: PAPPL leaves it out of the
//     attributes a client may set (its web page sets it), so that a default
//     the printer lists in sides-supported is refused. A supported value is
//     kept aside while PAPPL checks the request, and set once PAPPL answers
//     the request successfully (after its own defaults), never when it fails.
//   - The vendor attributes of Print-Job, Create-Job and Validate-Job: PAPPL
//     takes any value. A value the printer does not take is answered as
//     PAPPL answers its own attributes: Validate-Job refuses it
//     (client-error-attributes-or-values-not-supported), Print-Job and
//     Create-Job ignore it (successful-ok-ignored-or-substituted-attributes,
//     the job prints with the printer's default); either way the attribute
//     is returned in the unsupported group.
//   - The vendor defaults set with Set-Printer-Attributes or on the web
//     page: PAPPL takes any value; one the printer does not take is refused
//     as PAPPL refuses its own defaults.
// The application's copy of papplPrinterSetDriverDefaults checks them.
#pragma once

#include <pappl/pappl.h>

// The sides value of a "sides-default" attribute the printer supports;
// PAPPL_SIDES_ONE_SIDED... bits, or 0 when it is not one (wrong name,
// syntax, count or an unsupported value).
pappl_sides_t SupportedSidesDefault(ipp_attribute_t* pAttr, pappl_sides_t nSupported);
