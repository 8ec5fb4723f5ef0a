// The server's access rules: its local socket, its listeners, the login for
// administration, and the folders of file:// printers.
#include "printer_app/server_security.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// kMaxUserName and kMaxPassword bound ParseBasicAuthorization. Decoding stops with false once the
// text passes their sum (1280 bytes), and a colon at index 256 or later refuses the user name.
constexpr size_t kMaxUserName = 256;
constexpr size_t kMaxPassword = 1024;
// JobFileName cuts the job name to this many bytes before it adds "." and the extension. With an
// ?ext= value of at most 16 characters, a file name stays within 217 bytes.
constexpr size_t kMaxJobFileName = 200;

std::vector<std::string> g_vOutputDirs;  // canonical folders, set before the server runs
// The sockets SecureServerSockets collects. SecureSocketsTimer restricts each of them to 0600.
std::vector<std::string> g_vServerSockets;
std::string g_sSocketPath;  // PAPPL's socket, as PrepareSocketDirectory set it
// The PAM service name CheckPassword passes to pam_start. SetUpAuthentication sets it before it
// installs AuthCallback.
std::string g_sPamService;

// strerror(errno) is read at the moment of the call, so callers build the text right after the
// failing call, before another call can change errno.
std::string ErrnoText(const std::string& sWhat) { return sWhat + ": " + strerror(errno); }

// ---- the local socket -------------------------------------------------------

// Checks a socket folder: a folder (not a link), owned by this user or by
// root, nobody else may write in it; a folder of our own is made 0700.
int CheckSocketDirectory(const std::string& sDir, uid_t nUid, bool bAnyOwner, std::string* psError) {
  // lstat, not stat: a link at sDir is seen as a link and fails the S_ISDIR test instead of being
  // judged by its target.
  struct stat info;
  if (lstat(sDir.c_str(), &info) != 0) {
    *psError = ErrnoText(sDir);
    return -1;
  }
  if (!S_ISDIR(info.st_mode)) {
    *psError = sDir + " is not a folder";
    return -1;
  }
  // A folder of our own is tightened instead of refused: mode 0755 becomes 0700. Only a failing
  // chmod makes it an error.
  if (info.st_uid == nUid) {
    if ((info.st_mode & 077) != 0 && chmod(sDir.c_str(), 0700) != 0) {
      *psError = ErrnoText(sDir);
      return -1;
    }
    return 0;
  }
  // A folder of another owner passes only when that owner is root or bAnyOwner is set, and when
  // neither group nor others may write in it. For example, root-owned 0755 passes and root-owned
  // 0775 fails.
  if ((info.st_uid != 0 && !bAnyOwner) || (info.st_mode & 022) != 0) {
    *psError = sDir + " belongs to another user or others may write in it";
    return -1;
  }
  return 0;
}

// Returning false leaves the timer unscheduled, so the callback runs once.
bool SecureSocketsTimer(pappl_system_t* pSystem, void* /*pData*/) {
  for (const std::string& sPath : g_vServerSockets) {
    struct stat info;
    // Only a path that is a socket at this moment is changed; a missing path or another kind of
    // file is skipped without a log line. lstat keeps a link at the path from being followed.
    if (lstat(sPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && chmod(sPath.c_str(), 0600) != 0) {
      papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "Cannot restrict the socket %s: %s", sPath.c_str(),
               strerror(errno));
    }
  }
  return false;
}

// ---- authentication ---------------------------------------------------------

struct PamCredentials {
  // Borrowed from the caller's std::string, so it is valid only while CheckPassword runs.
  const char* pszPassword;
};

// Every echo-on or echo-off prompt is answered with the same password, and other message styles
// get a null response. The count must lie between 1 and PAM_MAX_NUM_MSG, or the conversation fails
// with PAM_CONV_ERR.
int PamConversation(int nMessages, const struct pam_message** ppMessages, struct pam_response** ppReplies,
                    void* pData) {
  if (nMessages <= 0 || nMessages > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  // calloc zeroes the array, so an entry that gets no answer keeps a null resp and a zero
  // resp_retcode. The array and each strdup copy are malloc-allocated because PAM frees them with
  // free.
  auto* pReplies = static_cast<pam_response*>(calloc(static_cast<size_t>(nMessages), sizeof(pam_response)));
  if (pReplies == nullptr) return PAM_BUF_ERR;
  const auto* pCredentials = static_cast<const PamCredentials*>(pData);
  for (int i = 0; i < nMessages; ++i) {
    const int nStyle = ppMessages[i]->msg_style;
    if (nStyle == PAM_PROMPT_ECHO_OFF || nStyle == PAM_PROMPT_ECHO_ON) {
      pReplies[i].resp = strdup(pCredentials->pszPassword);
      if (pReplies[i].resp == nullptr) {
        // When a copy fails, the earlier copies and the array are freed and *ppReplies stays
        // unset, so PAM receives nothing it would have to free.
        for (int j = 0; j < i; ++j) free(pReplies[j].resp);
        free(pReplies);
        return PAM_BUF_ERR;
      }
    }
  }
  *ppReplies = pReplies;
  return PAM_SUCCESS;
}

// Checks a user's password and account with PAM.
bool CheckPassword(const std::string& sUser, const std::string& sPassword, const char* pszHost) {
  // The credentials and the conversation live in this frame, which covers the whole span from
  // pam_start to pam_end during which PAM may call back.
  PamCredentials credentials{sPassword.c_str()};
  struct pam_conv conversation {
    PamConversation, &credentials
  };
  pam_handle_t* pPam = nullptr;
  int nStatus = pam_start(g_sPamService.c_str(), sUser.c_str(), &conversation, &pPam);
  // When pam_start fails, the function returns false with no handle to end.
  if (nStatus != PAM_SUCCESS) return false;
  // PAM_RHOST passes the client's host name to the PAM modules. It is left unset when the host is
  // unknown.
  if (pszHost != nullptr) pam_set_item(pPam, PAM_RHOST, pszHost);
  nStatus = pam_authenticate(pPam, PAM_SILENT);
  // The account check runs only after the password is accepted. The last status goes to pam_end,
  // and only PAM_SUCCESS from both steps lets the user in.
  if (nStatus == PAM_SUCCESS) nStatus = pam_acct_mgmt(pPam, PAM_SILENT);
  pam_end(pPam, nStatus);
  return nStatus == PAM_SUCCESS;
}

// The user and password of an "Authorization: Basic" field. False when the
// field is not of that form.
bool ParseBasicAuthorization(std::string_view sField, std::string* psUser, std::string* psPassword) {
  constexpr std::string_view kBasic = "Basic ";
  // The scheme is matched case-sensitively as "Basic" followed by one space; any further spaces
  // are skipped next.
  if (sField.substr(0, kBasic.size()) != kBasic) return false;
  sField.remove_prefix(kBasic.size());
  while (!sField.empty() && sField.front() == ' ') sField.remove_prefix(1);
  // Base64 is decoded by hand. Each character adds 6 bits, and when 8 or more bits are pending the
  // top 8 become a byte, so four characters yield 24 bits, which is three bytes. '=' or a space
  // ends the data, and any other character refuses the field.
  std::string sDecoded;
  uint32_t nBits = 0;
  int nHave = 0;
  for (const char c : sField) {
    int nValue;
    if (c >= 'A' && c <= 'Z') nValue = c - 'A';
    else if (c >= 'a' && c <= 'z') nValue = c - 'a' + 26;
    else if (c >= '0' && c <= '9') nValue = c - '0' + 52;
    else if (c == '+') nValue = 62;
    else if (c == '/') nValue = 63;
    else if (c == '=' || c == ' ') break;
    else return false;
    // Older bits shift out of the 32-bit value without harm. After each output byte fewer than 8
    // bits remain pending, and the 0xff mask takes only the byte due.
    nBits = (nBits << 6) | static_cast<uint32_t>(nValue);
    nHave += 6;
    if (nHave >= 8) {
      nHave -= 8;
      sDecoded.push_back(static_cast<char>((nBits >> nHave) & 0xff));
    }
    // The check runs on every character, so a long field is abandoned once it passes 1280 decoded
    // bytes instead of being decoded whole.
    if (sDecoded.size() > kMaxUserName + kMaxPassword) return false;
  }
  // The user is the text before the first colon, so a password may contain colons. An empty user
  // name (colon at index 0), a missing colon, or a colon at index 256 or later refuses the field.
  const size_t nColon = sDecoded.find(':');
  if (nColon == std::string::npos || nColon == 0 || nColon >= kMaxUserName) return false;
  // A NUL byte is refused because the user and password reach PAM as C strings, where a NUL would
  // cut them short.
  if (sDecoded.find('\0') != std::string::npos) return false;
  *psUser = sDecoded.substr(0, nColon);
  *psPassword = sDecoded.substr(nColon + 1);
  return true;
}

// Whether a user is in a group, as primary or supplementary group.
bool UserInGroup(const std::string& sUser, const char* pszGroup) {
  // A null or empty group proves no membership. This is how an emptied admin group refuses every
  // user in AuthCallback.
  if (pszGroup == nullptr || pszGroup[0] == '\0') return false;
  struct group groupEntry;
  struct group* pGroup = nullptr;
  // A group entry too large for 16384 bytes makes getgrnam_r fail, and that counts as not in the
  // group. The user lookup below works the same way.
  std::vector<char> vBuffer(16384);
  if (getgrnam_r(pszGroup, &groupEntry, vBuffer.data(), vBuffer.size(), &pGroup) != 0 || pGroup == nullptr) {
    return false;
  }
  const gid_t nGroup = pGroup->gr_gid;
  struct passwd userEntry;
  struct passwd* pUser = nullptr;
  std::vector<char> vUserBuffer(16384);
  if (getpwnam_r(sUser.c_str(), &userEntry, vUserBuffer.data(), vUserBuffer.size(), &pUser) != 0 ||
      pUser == nullptr) {
    return false;
  }
  // The primary group is accepted without reading the supplementary list.
  if (pUser->pw_gid == nGroup) return true;
  std::vector<gid_t> vGroups(64);
  int nGroups = static_cast<int>(vGroups.size());
  // A first try uses 64 slots. When getgrouplist returns -1 it reports the number needed in
  // nGroups, and one retry follows with that size, capped at 65536.
  if (getgrouplist(sUser.c_str(), pUser->pw_gid, vGroups.data(), &nGroups) < 0) {
    if (nGroups <= 0 || nGroups > 65536) return false;
    vGroups.resize(static_cast<size_t>(nGroups));
    if (getgrouplist(sUser.c_str(), pUser->pw_gid, vGroups.data(), &nGroups) < 0) return false;
  }
  // After success, nGroups holds the number of entries filled, which may be fewer than the
  // vector's size.
  for (int i = 0; i < nGroups; ++i) {
    if (vGroups[static_cast<size_t>(i)] == nGroup) return true;
  }
  return false;
}

// The IPP operations anyone may ask for on a printer or a job of their own.
bool IsOpenRequest(pappl_client_t* pClient) {
  // A client with no IPP request is asking for a web page, and web pages are never open here.
  if (papplClientGetRequest(pClient) == nullptr) return false;  // a web page
  switch (papplClientGetOperation(pClient)) {
    case IPP_OP_PRINT_JOB:
    case IPP_OP_PRINT_URI:
    case IPP_OP_VALIDATE_JOB:
    case IPP_OP_CREATE_JOB:
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_SEND_URI:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_CANCEL_MY_JOBS:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_GET_JOBS:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_PRINTER_SUPPORTED_VALUES:
    case IPP_OP_CUPS_GET_DEFAULT:
    case IPP_OP_IDENTIFY_PRINTER:
    case IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS:
    case IPP_OP_CREATE_JOB_SUBSCRIPTIONS:
    case IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES:
    case IPP_OP_GET_SUBSCRIPTIONS:
    case IPP_OP_RENEW_SUBSCRIPTION:
    case IPP_OP_CANCEL_SUBSCRIPTION:
    case IPP_OP_GET_NOTIFICATIONS:
      break;
    default:
      return false;
  }
  // Apart from the operation code, the owner decides. A client with no job, or a job without an
  // owner, is open. Otherwise the client's user name must equal the job's owner exactly.
  pappl_job_t* pJob = papplClientGetJob(pClient);
  const char* pszOwner = pJob != nullptr ? papplJobGetUsername(pJob) : nullptr;
  const char* pszUser = papplClientGetUsername(pClient);
  // A job with an owner and a client with no user name is not open.
  return pszOwner == nullptr || (pszUser != nullptr && strcmp(pszOwner, pszUser) == 0);
}

// The IPP operations that only read: open to all, whoever's job they name.
bool IsReadOnlyRequest(pappl_client_t* pClient) {
  // These operations are a subset of IsOpenRequest's but skip the owner check. AuthCallback lets
  // them through even when PAPPL asks for the admin group.
  if (papplClientGetRequest(pClient) == nullptr) return false;
  switch (papplClientGetOperation(pClient)) {
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_GET_JOBS:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_PRINTER_SUPPORTED_VALUES:
    case IPP_OP_CUPS_GET_DEFAULT:
    case IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES:
    case IPP_OP_GET_SUBSCRIPTIONS:
    case IPP_OP_GET_NOTIFICATIONS:
      return true;
    default:
      return false;
  }
}

// PAPPL asks with the admin group for administration, else with the
// printer's print group (none: anyone may print). Credentials that are
// given are always checked; the user they prove owns the request, else the
// request's requesting-user-name does (as a CUPS server trusts it): a job
// of someone else needs the login of an administrator. Should
// the admin group have been emptied (the security web page), PAPPL asks
// with no group for both: the request then decides, and administration
// is refused to all.
http_status_t AuthCallback(pappl_client_t* pClient, const char* pszGroup, gid_t /*nGroupId*/, void* /*pData*/) {
  // Credentials of another scheme than Basic count as none.
  const char* pszField = httpGetField(papplClientGetHTTP(pClient), HTTP_FIELD_AUTHORIZATION);
  std::string sUser, sPassword;
  // Only a well-formed Basic field counts. A malformed Basic field, like another scheme, is
  // treated as no credentials at all.
  const bool bCredentials = pszField != nullptr && ParseBasicAuthorization(pszField, &sUser, &sPassword);
  if (bCredentials) {
    // A wrong password gets 401 even for an operation anyone may use, because given credentials
    // are always checked.
    if (!CheckPassword(sUser, sPassword, papplClientGetHostName(pClient))) {
      papplLogClient(pClient, PAPPL_LOGLEVEL_WARN, "Login of \"%s\" refused.", sUser.c_str());
      return HTTP_STATUS_UNAUTHORIZED;
    }
    papplLogClient(pClient, PAPPL_LOGLEVEL_INFO, "Authenticated as \"%s\".", sUser.c_str());
    // The proven login becomes the client's user name, which IsOpenRequest then compares with a
    // job's owner.
    papplClientSetUsername(pClient, sUser.c_str());
  } else {
    ipp_t* pRequest = papplClientGetRequest(pClient);
    ipp_attribute_t* pName =
        pRequest != nullptr ? ippFindAttribute(pRequest, "requesting-user-name", IPP_TAG_NAME) : nullptr;
    const char* pszName = pName != nullptr ? ippGetString(pName, 0, nullptr) : nullptr;
    // Without credentials, the request's requesting-user-name (name syntax only) is taken at its
    // word. An absent or empty name leaves the user unset, which fails the owner check for any
    // owned job.
    papplClientSetUsername(pClient, pszName != nullptr && pszName[0] != '\0' ? pszName : nullptr);
  }

  char szAdmin[256] = "";
  // The group is read on each request, so a change made on the security page applies to the next
  // request.
  papplSystemGetAdminGroup(papplClientGetSystem(pClient), szAdmin, sizeof szAdmin);
  const bool bNoGroup = pszGroup == nullptr || pszGroup[0] == '\0';
  bool bAdmin;
  // With an admin group, a request is administration only when PAPPL passed exactly that group.
  // With none, PAPPL passes no group at all, so every operation that is not open counts as
  // administration.
  if (szAdmin[0] == '\0') bAdmin = bNoGroup && !IsOpenRequest(pClient);
  else bAdmin = !bNoGroup && strcmp(pszGroup, szAdmin) == 0;
  // Two cases pass without a login. The first is non-admin work with no print group; for example,
  // Print-Job on a printer without a print group continues. The second is a read-only operation
  // asked with the admin group, such as Get-Jobs.
  if ((!bAdmin && bNoGroup) || (bAdmin && IsReadOnlyRequest(pClient))) return HTTP_STATUS_CONTINUE;
  // Everything else needs Basic credentials, and 401 makes the client ask for them.
  if (!bCredentials) return HTTP_STATUS_UNAUTHORIZED;
  const char* pszNeeded = bAdmin ? szAdmin : pszGroup;  // empty: no one
  // With the admin group emptied, pszNeeded is empty and UserInGroup refuses everyone. For
  // example, Cancel-Job on another user's job then ends in 403 even with a valid login.
  if (!UserInGroup(sUser, pszNeeded)) {
    papplLogClient(pClient, PAPPL_LOGLEVEL_WARN, "\"%s\" is not in the group \"%s\".", sUser.c_str(), pszNeeded);
    return HTTP_STATUS_FORBIDDEN;
  }
  return HTTP_STATUS_CONTINUE;
}

// ---- the file device --------------------------------------------------------

struct OutputPath {
  std::string sFolder;               // the path the URI names
  std::string sExtension = "prn";    // ?ext=
};

// The folder and extension of a file:// URI.
int ParseFileUri(const char* pszUri, OutputPath* pPath, std::string* psError) {
  char szScheme[32], szUser[256], szHost[256], szResource[1024];
  int nPort = 0;
  // HTTP_URI_CODING_ALL decodes the parts, so the folder is the unescaped path, and the scheme
  // must be exactly "file".
  if (httpSeparateURI(HTTP_URI_CODING_ALL, pszUri, szScheme, sizeof szScheme, szUser, sizeof szUser, szHost,
                      sizeof szHost, &nPort, szResource, sizeof szResource) < HTTP_URI_STATUS_OK ||
      strcmp(szScheme, "file") != 0) {
    *psError = std::string("bad file URI ") + pszUri;
    return -1;
  }
  if (szHost[0] != '\0' && strcmp(szHost, "localhost") != 0) {
    *psError = std::string("a file URI names a local folder: ") + pszUri;
    return -1;
  }
  std::string_view sResource = szResource;
  // The query is recognised only when it begins with "ext=". "?ext=pdf" gives "pdf", while an
  // empty value, a value over 16 characters or a non-alphanumeric one such as "p.d" keeps "prn"
  // without an error.
  const size_t nQuery = sResource.find('?');
  if (nQuery != std::string_view::npos) {
    std::string_view sQuery = sResource.substr(nQuery + 1);
    sResource = sResource.substr(0, nQuery);
    constexpr std::string_view kExt = "ext=";
    if (sQuery.substr(0, kExt.size()) == kExt) {
      std::string_view sExt = sQuery.substr(kExt.size());
      bool bValid = !sExt.empty() && sExt.size() <= 16;
      for (const char c : sExt) bValid = bValid && (isalnum(static_cast<unsigned char>(c)) != 0);
      if (bValid) pPath->sExtension = std::string(sExt);
    }
  }
  while (sResource.size() > 1 && sResource.back() == '/') sResource.remove_suffix(1);
  // Trailing slashes are stripped but a lone "/" is kept, so "/srv/out//" becomes "/srv/out" and
  // can equal a canonical allowed folder in OpenOutputFolder.
  pPath->sFolder = std::string(sResource);
  return 0;
}

// Opens the folder a URI names, one part at a time without following a
// link, from the allowed folder it lies in. The folder's descriptor, or -1
// with *psError.
int OpenOutputFolder(const std::string& sFolder, std::string* psError) {
  // Relative paths are refused outright.
  if (sFolder.empty() || sFolder.front() != '/') {
    *psError = "the output folder must be an absolute path: " + sFolder;
    return -1;
  }
  for (const std::string& sAllowed : g_vOutputDirs) {
    std::string_view sRest;
    // A match is either equality or the allowed folder followed by '/', so "/srv/out" admits
    // "/srv/out/a" but not "/srv/outside". An allowed "/" admits every absolute path, and the rest
    // then starts after the leading slash.
    if (sFolder == sAllowed) {
      sRest = std::string_view();
    } else if (sFolder.size() > sAllowed.size() && sFolder.compare(0, sAllowed.size(), sAllowed) == 0 &&
               (sFolder[sAllowed.size()] == '/' || sAllowed == "/")) {
      sRest = std::string_view(sFolder).substr(sAllowed == "/" ? 1 : sAllowed.size() + 1);
    } else {
      continue;
    }
    // The allowed folder itself is opened with O_NOFOLLOW, so a link put in its place since
    // SetOutputDirectories fails instead of being followed.
    int fd = open(sAllowed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      *psError = ErrnoText(sAllowed);
      return -1;
    }
    // The rest is walked one part at a time with openat relative to the previous descriptor.
    // O_NOFOLLOW makes a link at any level fail with ELOOP, and O_DIRECTORY makes a file fail with
    // ENOTDIR.
    while (!sRest.empty()) {
      const size_t nSlash = sRest.find('/');
      const std::string sPart(sRest.substr(0, nSlash));
      sRest = nSlash == std::string_view::npos ? std::string_view() : sRest.substr(nSlash + 1);
      // Empty parts (from "//"), "." and ".." are refused rather than normalised, so the walk
      // cannot climb out of the allowed folder.
      if (sPart.empty() || sPart == "." || sPart == "..") {
        close(fd);
        *psError = "the output folder's path has an empty, \".\" or \"..\" part: " + sFolder;
        return -1;
      }
      const int fdNext = openat(fd, sPart.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // Each descriptor is closed as soon as the next one is opened, so at most one folder stays
      // open at a time.
      close(fd);
      if (fdNext < 0) {
        *psError = errno == ELOOP || errno == ENOTDIR
                       ? sFolder + " is not a folder (a link or a file on its path)"
                       : ErrnoText(sFolder);
        return -1;
      }
      fd = fdNext;
    }
    // The caller owns and must close the descriptor. The first allowed folder that matches
    // decides; later ones are not tried even if this walk fails.
    return fd;
  }
  *psError = sFolder + " is not in a folder the server may write to (output-directory)";
  return -1;
}

// A job's file name: the job name with '/', control and non-ASCII bytes as
// '_', bounded in length, and the extension.
std::string JobFileName(const char* pszName, const std::string& sExtension) {
  std::string sName = pszName != nullptr ? pszName : "";
  // The name is cut before bytes are replaced, so a multibyte character split by the cut becomes
  // '_' like any other byte of 0x7f or above. For example, "a/b\tc" gives "a_b_c.prn".
  if (sName.size() > kMaxJobFileName) sName.resize(kMaxJobFileName);
  for (char& c : sName) {
    const auto b = static_cast<unsigned char>(c);
    if (b < ' ' || b >= 0x7f || c == '/') c = '_';
  }
  // A null or empty job name becomes "job", as in "job.prn".
  if (sName.empty()) sName = "job";
  return sName + "." + sExtension;
}

// Per-device state: FileDeviceOpen creates it and FileDeviceClose frees it, and the write callback
// finds the descriptor through it.
struct FileDevice {
  int fd = -1;
};

bool FileDeviceOpen(pappl_device_t* pDevice, const char* pszUri, const char* pszName) {
  OutputPath path;
  std::string sError;
  int fdFolder = -1;
  // The folder is opened only when the URI parses, and either failure goes to the device's error
  // report.
  if (ParseFileUri(pszUri, &path, &sError) != 0 || (fdFolder = OpenOutputFolder(path.sFolder, &sError)) < 0) {
    papplDeviceError(pDevice, "%s", sError.c_str());
    return false;
  }
  const std::string sFile = JobFileName(pszName, path.sExtension);
  // A new file: whatever had the name (a link, a hard link to a file
  // elsewhere, an old output) is not written through.
  if (unlinkat(fdFolder, sFile.c_str(), 0) != 0 && errno != ENOENT) {
    papplDeviceError(pDevice, "Cannot replace %s/%s: %s", path.sFolder.c_str(), sFile.c_str(), strerror(errno));
    close(fdFolder);
    return false;
  }
  // O_CREAT | O_EXCL after the unlink fails rather than reusing a name that reappeared in between.
  // Mode 0640 is further reduced by the process umask.
  const int fd = openat(fdFolder, sFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  // errno is saved before close(fdFolder) can overwrite it.
  const int nErrno = errno;
  close(fdFolder);
  if (fd < 0) {
    papplDeviceError(pDevice, "Cannot create %s/%s: %s", path.sFolder.c_str(), sFile.c_str(), strerror(nErrno));
    return false;
  }
  // The state is allocated only once the file is open, so no earlier failure leaves anything to
  // free.
  auto* pData = new FileDevice;
  pData->fd = fd;
  papplDeviceSetData(pDevice, pData);
  return true;
}

// Close tolerates a device without data and clears the pointer, so a second close does nothing.
void FileDeviceClose(pappl_device_t* pDevice) {
  auto* pData = static_cast<FileDevice*>(papplDeviceGetData(pDevice));
  if (pData == nullptr) return;
  if (pData->fd >= 0) close(pData->fd);
  delete pData;
  papplDeviceSetData(pDevice, nullptr);
}

// A file gives no data back, so every read reports 0 bytes.
ssize_t FileDeviceRead(pappl_device_t* /*pDevice*/, void* /*pBuffer*/, size_t /*nBytes*/) { return 0; }

ssize_t FileDeviceWrite(pappl_device_t* pDevice, const void* pBuffer, size_t nBytes) {
  auto* pData = static_cast<FileDevice*>(papplDeviceGetData(pDevice));
  if (pData == nullptr || pData->fd < 0) return -1;
  const auto* pBytes = static_cast<const char*>(pBuffer);
  size_t nDone = 0;
  // Short writes are continued until every byte is written and EINTR is retried, so success always
  // returns nBytes.
  while (nDone < nBytes) {
    const ssize_t nWritten = write(pData->fd, pBytes + nDone, nBytes - nDone);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      // The job reports the cause: errno outlives the device's own log line.
      const int nError = errno;
      papplDeviceError(pDevice, "Cannot write the output: %s", strerror(nError));
      errno = nError;
      return -1;
    }
    nDone += static_cast<size_t>(nWritten);
  }
  return static_cast<ssize_t>(nDone);
}

// A file device never reports a printer state reason.
pappl_preason_t FileDeviceStatus(pappl_device_t* /*pDevice*/) { return PAPPL_PREASON_NONE; }

}  // namespace

// Examples: root without TMPDIR gets "/run/app"; uid 1000 without TMPDIR gets "/tmp/app-1000"; uid
// 1000 with TMPDIR=/tmp/app-1000 gets that folder unchanged.
std::string SocketDirectory(std::string_view sApp, uid_t nUid) {
  const char* pszTemp = getenv("TMPDIR");
  const bool bTemp = pszTemp != nullptr && pszTemp[0] != '\0';
  if (nUid == 0) return (bTemp ? std::string(pszTemp) : std::string("/run")) + "/" + std::string(sApp);
  const std::string sBase = bTemp ? std::string(pszTemp) : std::string("/tmp");
  const std::string sLeaf = std::string(sApp) + "-" + std::to_string(nUid);
  // TMPDIR is the folder already: a server a sub-command starts inherits it.
  if (sBase.size() > sLeaf.size() && sBase[sBase.size() - sLeaf.size() - 1] == '/' &&
      sBase.compare(sBase.size() - sLeaf.size(), sLeaf.size(), sLeaf) == 0) {
    return sBase;
  }
  return sBase + "/" + sLeaf;
}

// The file name carries the uid only for other users: "app.sock" for root and "app1000.sock" for
// uid 1000, inside SocketDirectory's folder.
std::string SocketPath(std::string_view sApp, uid_t nUid) {
  std::string sFile(sApp);
  if (nUid != 0) sFile += std::to_string(nUid);
  return SocketDirectory(sApp, nUid) + "/" + sFile + ".sock";
}

int PrepareSocketDirectory(std::string_view sApp, std::string* psError) {
  const uid_t nUid = getuid();
  const char* pszTemp = getenv("TMPDIR");
  // Only root without TMPDIR uses /run/<app>, and there a folder of any owner is accepted if no
  // one else may write in it.
  const bool bRunFolder = nUid == 0 && (pszTemp == nullptr || pszTemp[0] == '\0');
  const std::string sDir = SocketDirectory(sApp, nUid);
  // An existing folder (EEXIST) is not an error; it is checked just below like a new one.
  if (mkdir(sDir.c_str(), 0700) != 0 && errno != EEXIST) {
    *psError = ErrnoText(sDir);
    return -1;
  }
  // /run/<app> may be the service's folder (only root makes folders there).
  if (CheckSocketDirectory(sDir, nUid, bRunFolder, psError) != 0) return -1;
  // PAPPL's socket: SNAP_COMMON/<app>.sock for root, TMPDIR/<app><uid>.sock
  // for the others, who try root's socket next.
  g_sSocketPath = SocketPath(sApp, nUid);
  // The variables are overwritten (third argument 1), so later reads in this process and in the
  // processes it starts see the folder just checked.
  if (nUid == 0) {
    setenv("SNAP_COMMON", sDir.c_str(), 1);
  } else {
    setenv("TMPDIR", sDir.c_str(), 1);
    setenv("SNAP_COMMON", SocketDirectory(sApp, 0).c_str(), 1);
  }
  return 0;
}

void SecureServerSockets(pappl_system_t* pSystem, std::string_view sApp) {
  const uid_t nUid = getuid();
  // PAPPL's own socket is included only when PrepareSocketDirectory set its path.
  if (!g_sSocketPath.empty()) g_vServerSockets.push_back(g_sSocketPath);
  if (nUid != 0) {
    const std::string sRunDir = "/run/" + std::string(sApp);
    struct stat info;
    // /run/<app> is used only when it is a real folder owned by this uid; otherwise it is skipped
    // without a message. Group and other bits are stripped first.
    if (lstat(sRunDir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == nUid) {
      if ((info.st_mode & 077) != 0) chmod(sRunDir.c_str(), 0700);
      const std::string sPath = sRunDir + "/" + std::string(sApp) + ".sock";
      if (papplSystemAddListeners(pSystem, sPath.c_str())) {
        // The new socket is restricted at once and again by the timer, and it is recorded only
        // when PAPPL accepted it.
        chmod(sPath.c_str(), 0600);
        g_vServerSockets.push_back(sPath);
      }
    }
  }
  // The timer is due at the current time with interval 0, so it runs on the first timer pass of
  // the main loop.
  papplSystemAddTimerCallback(pSystem, time(nullptr), 0, SecureSocketsTimer, nullptr);
}

int AddServerListeners(pappl_system_t* pSystem, const char* pszHost, bool bPrivate) {
  if (bPrivate) {
    papplLog(pSystem, PAPPL_LOGLEVEL_INFO, "Private server: the local socket only.");
    return 0;
  }
  if (pszHost == nullptr || pszHost[0] == '\0' || strcmp(pszHost, "localhost") == 0) {
    if (!papplSystemAddListeners(pSystem, "127.0.0.1")) return -1;
    if (!papplSystemAddListeners(pSystem, "[::1]")) {
      papplLog(pSystem, PAPPL_LOGLEVEL_WARN, "No IPv6 loopback: listening on 127.0.0.1 only.");
    }
    return 0;
  }
  // Any other name, "*" included, is passed to PAPPL unchanged.
  return papplSystemAddListeners(pSystem, pszHost) ? 0 : -1;
}

int SetUpAuthentication(pappl_system_t* pSystem, const char* pszService, const char* pszAdminGroup,
                        std::string* psError) {
  g_sPamService = pszService != nullptr && pszService[0] != '\0' ? pszService : "qx-printer-app";
  // The option, else the group the saved state names, else lpadmin.
  char szSaved[256] = "";
  papplSystemGetAdminGroup(pSystem, szSaved, sizeof szSaved);
  // The saved group is used only while it still exists on the system; otherwise the choice falls
  // through silently to lpadmin.
  const char* pszGroup = pszAdminGroup != nullptr && pszAdminGroup[0] != '\0' ? pszAdminGroup
                         : szSaved[0] != '\0' && getgrnam(szSaved) != nullptr ? szSaved
                                                                             : "lpadmin";
  // Whatever the choice, the group must exist. An option naming a missing group, or a system
  // without lpadmin, fails here.
  if (getgrnam(pszGroup) == nullptr) {
    *psError = std::string("the admin group \"") + pszGroup + "\" does not exist";
    return -1;
  }
  papplSystemSetAdminGroup(pSystem, pszGroup);
  // Only the Basic scheme is announced, and AuthCallback then receives the group PAPPL asks for on
  // each request.
  papplSystemSetAuthCallback(pSystem, "Basic", AuthCallback, nullptr);
  return 0;
}

// Entries are split on ':', and empty ones such as in "::" or after a trailing ':' are skipped.
// The global list is replaced only when every entry passes, so an error keeps the previous list.
int SetOutputDirectories(std::string_view sList, std::string* psError) {
  std::vector<std::string> vDirs;
  while (!sList.empty()) {
    const size_t nColon = sList.find(':');
    const std::string sDir(sList.substr(0, nColon));
    sList = nColon == std::string_view::npos ? std::string_view() : sList.substr(nColon + 1);
    if (sDir.empty()) continue;
    if (sDir.front() != '/') {
      *psError = "output-directory must be an absolute path: " + sDir;
      return -1;
    }
    char szReal[PATH_MAX];
    struct stat info;
    // realpath resolves links, "." and "..", so the stored form is the canonical one
    // OpenOutputFolder compares against. A link given here is allowed and stored as its target.
    if (realpath(sDir.c_str(), szReal) == nullptr || stat(szReal, &info) != 0) {
      *psError = ErrnoText(sDir);
      return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
      *psError = "output-directory is not a folder: " + sDir;
      return -1;
    }
    vDirs.emplace_back(szReal);
  }
  g_vOutputDirs = std::move(vDirs);
  return 0;
}

const std::vector<std::string>& OutputDirectories() { return g_vOutputDirs; }

int CheckFileDeviceUri(const char* pszUri, std::string* psError) {
  // Only URIs starting with "file:" are checked. Opening and closing the folder runs the same walk
  // FileDeviceOpen repeats for each job, so a folder changed later is caught then.
  if (pszUri == nullptr || strncmp(pszUri, "file:", 5) != 0) return 0;
  OutputPath path;
  if (ParseFileUri(pszUri, &path, psError) != 0) return -1;
  const int fd = OpenOutputFolder(path.sFolder, psError);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

void RegisterFileDevice() {
  papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, FileDeviceOpen, FileDeviceClose, FileDeviceRead,
                       FileDeviceWrite, FileDeviceStatus, nullptr);
}
