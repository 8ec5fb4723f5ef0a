// The job loop's messages. Their texts stay exactly as they are, odd
// spellings and spacing included: spoolers and administrators' scripts
// match these lines to tell a finished job from a failed one.
#include "pipeline/job_messages.h"

#include <array>
#include <cstdio>

namespace {

struct MessageForm {
  JobMessageLevel eLevel;
  bool bBare;             // on standard error without the level's prefix
  const char* pszText;    // without prefix and newline; "%s" stands for the cause
};

// In JobMessage order.
constexpr std::array<MessageForm, 12> kForms = {{
    {JobMessageLevel::Info, false, "The printer is ready to print."},
    {JobMessageLevel::Error, false, "No pages found!"},
    {JobMessageLevel::Error, false, "Initializing printer for new job failed."},
    {JobMessageLevel::Error, false, "Initializing the printer for new page failed."},
    {JobMessageLevel::Error, false, "  Reading pixels failed"},
    {JobMessageLevel::Error, false, "Unable to create a temporay file"},
    {JobMessageLevel::Error, false,
     "Writing raster data to temporary file failed,just ONE copy will be printed!"},
    {JobMessageLevel::Error, false, "Reading raster data from temporary file failed!"},
    {JobMessageLevel::Error, false, "The printer stream could not be written: %s"},
    {JobMessageLevel::Error, false, "A raster line could not be coded."},
    {JobMessageLevel::Error, true, "Invalid Parameter(s)."},
    {JobMessageLevel::Error, false, "Insufficient memory!"},
}};

const char* LevelPrefix(JobMessageLevel eLevel) {
  switch (eLevel) {
    case JobMessageLevel::Error:
      return "ERROR: ";
    case JobMessageLevel::Warning:
      return "WARNING: ";
    case JobMessageLevel::Info:
      return "INFO: ";
  }
  return "";
}

void SendLine(const JobMessageOut* pOut, JobMessageLevel eLevel, bool bBare, const char* pszText) {
  if (pOut != nullptr && pOut->pfnMessage != nullptr) {
    pOut->pfnMessage(pOut->pContext, eLevel, pszText);
    return;
  }
  fprintf(stderr, "%s%s\n", bBare ? "" : LevelPrefix(eLevel), pszText);
}

}  // namespace

void SendJobMessage(const JobMessageOut* pOut, JobMessageLevel eLevel, const char* pszText) {
  SendLine(pOut, eLevel, false, pszText);
}

void ReportJobMessage(const JobMessageOut* pOut, JobMessage eMessage, const char* pszCause) {
  const size_t nIndex = static_cast<size_t>(eMessage);
  if (nIndex >= kForms.size()) return;
  const MessageForm& form = kForms[nIndex];
  char szText[512];
  snprintf(szText, sizeof szText, form.pszText, pszCause != nullptr ? pszCause : "");
  SendLine(pOut, form.eLevel, form.bBare, szText);
}

void ReportPageEndedEarly(const JobMessageOut* pOut, int nPage, size_t nMissing, size_t nLines) {
  char szText[160];
  snprintf(szText, sizeof szText,
           "Page %d ended early: %zu of its %zu lines were missing and print white.", nPage,
           nMissing, nLines);
  SendJobMessage(pOut, JobMessageLevel::Warning, szText);
}
