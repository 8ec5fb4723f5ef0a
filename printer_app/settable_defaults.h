// Set-Printer-Attributes with sides-default: PAPPL 1.3 leaves it out of the
// attributes it lets a client set (its web page sets it), so that a default
// the printer lists in sides-supported is refused. The application's copies
// of PAPPL's two IPP response functions take it instead: a supported value
// is kept aside while PAPPL checks the request, and set once PAPPL answers
// the request successfully (after its own defaults), never when it fails.
#pragma once

#include <pappl/pappl.h>

// The sides value of a "sides-default" attribute the printer supports;
// PAPPL_SIDES_ONE_SIDED... bits, or 0 when it is not one (wrong name,
// syntax, count or an unsupported value).
pappl_sides_t SupportedSidesDefault(ipp_attribute_t* pAttr, pappl_sides_t nSupported);
