// A question the caller answers between two complete writes: has the job
// been cancelled? Lower layers take it as a value and never know who asks.
#pragma once

struct CancelCheck {
  bool (*pfnIsCancelled)(void* pContext) = nullptr;
  void* pContext = nullptr;
};

// True once the check says the job is cancelled; a check without a function
// never cancels.
inline bool IsCancelled(const CancelCheck* pCheck) {
  return pCheck != nullptr && pCheck->pfnIsCancelled != nullptr &&
         pCheck->pfnIsCancelled(pCheck->pContext);
}
