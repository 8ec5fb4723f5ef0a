// The lines of a job's pages on their way from the job's thread, which
// places the document's lines on the printer's raster, to the job's pipeline
// thread, which codes them: a few groups of lines, no more. The producer
// waits while every group is full, the consumer while none is; either side
// may close the queue, and a wait also ends when the job is cancelled.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "raster/cancel_check.h"

// What a call of the queue came to.
constexpr int kQueueOk = 0;
constexpr int kQueueClosed = 1;     // the other side closed the queue
constexpr int kQueueCancelled = 2;  // the job was cancelled while waiting

class LineQueue {
 public:
  // Lines of nLineBytes bytes, in nGroups groups of nGroupLines lines.
  LineQueue(size_t nLineBytes, int nGroupLines, int nGroups);
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  size_t LineBytes() const { return m_nLineBytes; }

  // Producer. The next line of the page to fill, or null with *pnStatus
  // set: the queue was closed, or the job cancelled while every group was
  // full. A line filled is passed on with CommitLine.
  uint8_t* NextLine(const CancelCheck* pCancel, int* pnStatus);
  void CommitLine();
  // The page has ended: its last lines go to the consumer. kQueueOk, or the
  // cause it could not.
  int EndPage(const CancelCheck* pCancel);
  // No more pages: the consumer reads what is queued, then the end of the
  // job (a page left open ends with the lines it has). With bAbort a page
  // left open is cut off: the consumer does not begin it, or, inside it,
  // reads no more of it and IsAborted is true, so it ends the job as a
  // cancelled one. The pages ended before are read whole. Never waits.
  void Finish(bool bAbort);

  // Consumer. 1: a page follows; 0: no more pages (the producer finished,
  // or the job was cancelled). Lines of the page before that were not read
  // are skipped.
  int NextPage(const CancelCheck* pCancel);
  // Copies up to nLines lines of the page, nStride bytes apart, into pData;
  // returns the lines copied: fewer when the page ended, the producer
  // finished or the job was cancelled.
  int ReadLines(uint8_t* pData, size_t nStride, int nLines, const CancelCheck* pCancel);
  // The consumer stops: the producer's waits end with kQueueClosed.
  void Close();

  // The consumer is inside a page that the producer cut off.
  bool IsAborted() const;

 private:
  struct Group {
    std::vector<uint8_t> vLines;
    int nLines = 0;
    bool bPageEnd = false;
  };
  // Waits until bReady() holds (the lock held); false when the job was
  // cancelled first. The check is asked between short waits.
  template <typename Ready>
  bool WaitFor(std::unique_lock<std::mutex>* pLock, const CancelCheck* pCancel, Ready bReady);
  void Publish(std::unique_lock<std::mutex>* pLock);
  // The consumer is done with the group at the head.
  void ReleaseHead(std::unique_lock<std::mutex>* pLock);
  bool AbortedHere() const;  // IsAborted, the lock held

  const size_t m_nLineBytes;
  const int m_nGroupLines;
  mutable std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Group> m_vGroups;  // a ring: m_nHead onward, m_nQueued of them
  int m_nHead = 0;
  int m_nQueued = 0;             // groups the consumer may read
  bool m_bFilling = false;       // the producer holds the group after the queued ones
  bool m_bFinished = false;
  bool m_bClosed = false;
  // The producer's pages: those ended, and whether one is begun and not.
  int m_nPagesEnded = 0;
  bool m_bPageOpen = false;
  bool m_bAbortOpenPage = false;  // the producer failed within that page
  // The consumer's place: pages begun, in a page, lines into the head group.
  int m_nPagesRead = 0;
  bool m_bInPage = false;
  int m_nHeadLine = 0;
};
