// The web page that adds a printer, in place of PAPPL's: PAPPL's lists
// every device, and its DNS-SD browse ends the server when avahi-daemon
// did not run as the server started. This page lists the local devices
// (USB, files) and takes a device URI typed in (socket://HOST, ...).
#pragma once

#include <pappl/pappl.h>

// Registers the page at /addprinter; before papplSystemRun, so that it
// replaces PAPPL's page of that path. The drivers are offered in the form.
void AddPrinterPage(pappl_system_t* pSystem, const pappl_pr_driver_t* pDrivers, int nDrivers);
