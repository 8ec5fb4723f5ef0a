// What the server lets whom do: where its local socket is and who can reach
// it, which addresses it listens on, who must log in for what, and which
// folders a file:// printer may write to.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>
#include <vector>

// The folder of the local socket, private to the server's user (0700):
//   root:        $TMPDIR/<app> when TMPDIR is set, else /run/<app>
//   other users: ${TMPDIR:-/tmp}/<app>-<uid> (TMPDIR itself when it is that
//                folder: the sub-commands point TMPDIR there)
// The socket in it: <app>.sock for root, <app><uid>.sock for the others.
std::string SocketDirectory(std::string_view sApp, uid_t nUid);
std::string SocketPath(std::string_view sApp, uid_t nUid);

// Makes the folder (or checks it: a real folder, no link, owned by this user
// or root, nobody else may write in it) and points PAPPL's socket at it, for
// the server and the sub-commands alike. Call before papplMainloop. 0 ok,
// -1 with *psError.
int PrepareSocketDirectory(std::string_view sApp, std::string* psError);

// The service's socket: a server not run as root also listens on
// /run/<app>/<app>.sock when that folder is its own (the unit's runtime
// folder), the socket root's sub-commands find. Every socket of the server
// gets mode 0600 once the server runs. Call from the system callback.
void SecureServerSockets(pappl_system_t* pSystem, std::string_view sApp);

// The TCP listeners: none for a private server; loopback (127.0.0.1, ::1)
// when pszHost is null or empty; else the named host, "*" every address.
// 0 ok, -1 when nothing listens.
int AddServerListeners(pappl_system_t* pSystem, const char* pszHost, bool bPrivate);

// Authentication: printing and reading status are open; the administration
// (printers, defaults, system settings, other users' jobs, the web pages of
// settings) needs a system user in the admin group, checked by PAM with the
// service pszService (default qx-printer-app). The group: pszAdminGroup,
// else the one the loaded state names, else lpadmin. Call after the state
// is loaded. 0 ok, -1 with *psError when the group does not exist (the
// server would have no administrator but through its socket).
int SetUpAuthentication(pappl_system_t* pSystem, const char* pszService,
                        const char* pszAdminGroup, std::string* psError);

// The folders file:// printers may write to: a ':'-separated list of
// existing absolute folders, none by default. 0 ok, -1 with *psError.
int SetOutputDirectories(std::string_view sList, std::string* psError);
const std::vector<std::string>& OutputDirectories();

// Checks a file:// device URI: it must name an allowed folder or a folder
// under one, by an absolute path without "." or ".." parts, no part of it a
// link. 0 ok, -1 with *psError. Other schemes are not checked (0).
int CheckFileDeviceUri(const char* pszUri, std::string* psError);

// Replaces PAPPL's "file" device by one that writes one file per job in an
// allowed folder, opened without following links. Call before papplMainloop.
void RegisterFileDevice();
