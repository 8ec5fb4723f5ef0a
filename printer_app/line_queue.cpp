#include "printer_app/line_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// How long a wait goes before it asks whether the job was cancelled.
constexpr std::chrono::milliseconds kCancelPoll{20};

}  // namespace

LineQueue::LineQueue(size_t nLineBytes, int nGroupLines, int nGroups)
    : m_nLineBytes(nLineBytes), m_nGroupLines(std::max(nGroupLines, 1)) {
  m_vGroups.resize(static_cast<size_t>(std::max(nGroups, 1)));
  for (Group& group : m_vGroups) group.vLines.resize(m_nLineBytes * static_cast<size_t>(m_nGroupLines));
}

template <typename Ready>
bool LineQueue::WaitFor(std::unique_lock<std::mutex>* pLock, const CancelCheck* pCancel,
                        Ready bReady) {
  while (!bReady()) {
    m_Changed.wait_for(*pLock, kCancelPoll);
    if (bReady()) return true;
    // The check may take locks of its own: it is asked with ours released.
    pLock->unlock();
    const bool bCancelled = IsCancelled(pCancel);
    pLock->lock();
    if (bCancelled) return false;
  }
  return true;
}

void LineQueue::Publish(std::unique_lock<std::mutex>* /*pLock*/) {
  ++m_nQueued;
  m_bFilling = false;
  m_Changed.notify_all();
}

void LineQueue::ReleaseHead(std::unique_lock<std::mutex>* /*pLock*/) {
  m_nHead = (m_nHead + 1) % static_cast<int>(m_vGroups.size());
  --m_nQueued;
  m_nHeadLine = 0;
  m_Changed.notify_all();
}

uint8_t* LineQueue::NextLine(const CancelCheck* pCancel, int* pnStatus) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_bClosed) {
    *pnStatus = kQueueClosed;
    return nullptr;
  }
  if (!m_bFilling) {
    const int nGroups = static_cast<int>(m_vGroups.size());
    if (!WaitFor(&lock, pCancel, [&] { return m_bClosed || m_nQueued < nGroups; })) {
      *pnStatus = kQueueCancelled;
      return nullptr;
    }
    if (m_bClosed) {
      *pnStatus = kQueueClosed;
      return nullptr;
    }
    Group& group = m_vGroups[static_cast<size_t>((m_nHead + m_nQueued) % nGroups)];
    group.nLines = 0;
    group.bPageEnd = false;
    m_bFilling = true;
    m_bPageOpen = true;
  }
  // The group after the queued ones is the producer's alone until published.
  Group& group = m_vGroups[static_cast<size_t>((m_nHead + m_nQueued) % static_cast<int>(m_vGroups.size()))];
  *pnStatus = kQueueOk;
  return group.vLines.data() + static_cast<size_t>(group.nLines) * m_nLineBytes;
}

void LineQueue::CommitLine() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (!m_bFilling) return;
  Group& group = m_vGroups[static_cast<size_t>((m_nHead + m_nQueued) % static_cast<int>(m_vGroups.size()))];
  if (++group.nLines == m_nGroupLines) Publish(&lock);
}

int LineQueue::EndPage(const CancelCheck* pCancel) {
  int nStatus = kQueueOk;
  // A group to carry the end of the page, when none is being filled.
  if (NextLine(pCancel, &nStatus) == nullptr) return nStatus;
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_vGroups[static_cast<size_t>((m_nHead + m_nQueued) % static_cast<int>(m_vGroups.size()))]
      .bPageEnd = true;
  Publish(&lock);
  m_bPageOpen = false;
  ++m_nPagesEnded;
  return kQueueOk;
}

void LineQueue::Finish(bool bAbort) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (m_bFilling) {
    m_vGroups[static_cast<size_t>((m_nHead + m_nQueued) % static_cast<int>(m_vGroups.size()))]
        .bPageEnd = true;
    Publish(&lock);
  }
  m_bFinished = true;
  // Only a page the producer left open is cut off; the pages it ended are
  // read whole.
  if (bAbort && m_bPageOpen) m_bAbortOpenPage = true;
  m_Changed.notify_all();
}

int LineQueue::NextPage(const CancelCheck* pCancel) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  const auto bReadable = [&] { return m_nQueued > 0 || m_bFinished; };
  // What the reader left of the page before.
  while (m_bInPage) {
    if (!WaitFor(&lock, pCancel, bReadable) || AbortedHere() || m_nQueued == 0) {
      m_bInPage = false;
      return 0;
    }
    const bool bPageEnd = m_vGroups[static_cast<size_t>(m_nHead)].bPageEnd;
    ReleaseHead(&lock);
    if (bPageEnd) m_bInPage = false;
  }
  if (!WaitFor(&lock, pCancel, bReadable) || m_nQueued == 0) return 0;
  // The page left open by a producer that failed is not begun.
  if (m_bAbortOpenPage && m_nPagesRead >= m_nPagesEnded) return 0;
  ++m_nPagesRead;
  m_bInPage = true;
  m_nHeadLine = 0;
  return 1;
}

int LineQueue::ReadLines(uint8_t* pData, size_t nStride, int nLines, const CancelCheck* pCancel) {
  int nDone = 0;
  std::unique_lock<std::mutex> lock(m_Mutex);
  while (nDone < nLines && m_bInPage) {
    if (!WaitFor(&lock, pCancel, [&] { return m_nQueued > 0 || m_bFinished; }) || AbortedHere() ||
        m_nQueued == 0) {
      m_bInPage = false;
      break;
    }
    const Group& head = m_vGroups[static_cast<size_t>(m_nHead)];
    if (m_nHeadLine >= head.nLines) {
      const bool bPageEnd = head.bPageEnd;
      ReleaseHead(&lock);
      if (bPageEnd) m_bInPage = false;
      continue;
    }
    const int nCopy = std::min(nLines - nDone, head.nLines - m_nHeadLine);
    const uint8_t* pFrom = head.vLines.data() + static_cast<size_t>(m_nHeadLine) * m_nLineBytes;
    // A queued group is not written until the reader releases it: the
    // copy needs no lock.
    lock.unlock();
    for (int i = 0; i < nCopy; ++i) {
      memcpy(pData + static_cast<size_t>(nDone + i) * nStride, pFrom + static_cast<size_t>(i) * m_nLineBytes,
             m_nLineBytes);
    }
    lock.lock();
    m_nHeadLine += nCopy;
    nDone += nCopy;
    // The page's last line read: the reader is at the end of the page.
    if (m_nHeadLine >= head.nLines && head.bPageEnd) {
      ReleaseHead(&lock);
      m_bInPage = false;
    }
  }
  return nDone;
}

void LineQueue::Close() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_bClosed = true;
  m_Changed.notify_all();
}

bool LineQueue::AbortedHere() const {
  return m_bAbortOpenPage && m_nPagesRead > m_nPagesEnded;
}

bool LineQueue::IsAborted() const {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return AbortedHere();
}
