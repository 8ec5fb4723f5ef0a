// The worker threads: each waits for an item, runs it, marks it done.
#include "raster/worker_pool.h"

#include <system_error>

namespace {

// Holds the mutex except while an item runs; the wait predicate wakes on stop or work, so a
// stopping pool still drains every queued item before this thread returns, and nWorker is the
// index StartWorkers gave the thread.
void WorkerMain(WorkerPool* pPool, int nWorker) {
  std::unique_lock<std::mutex> lock(pPool->mutex);
  for (;;) {
    pPool->cvWork.wait(lock, [pPool] { return pPool->bStopping || !pPool->qItems.empty(); });
    if (pPool->qItems.empty()) return;  // stopping, and nothing left
    WorkItem* pItem = pPool->qItems.front();
    pPool->qItems.pop_front();
    // Running unlocked lets other workers take items and submitters queue or wait meanwhile.
    lock.unlock();
    pItem->pfnRun(pItem, nWorker);
    lock.lock();
    // Set under the mutex and announced to all waiters, as callers waiting on different items
    // share cvDone.
    pItem->bDone = true;
    pPool->cvDone.notify_all();
  }
}

}  // namespace

WorkerPool::~WorkerPool() { StopWorkers(this); }

int StartWorkers(WorkerPool* pPool, int nThreads) {
  for (int i = 0; i < nThreads; ++i) {
    try {
      pPool->aThreads.emplace_back(WorkerMain, pPool, i);
    } catch (const std::system_error&) {
      // Threads started before the failure keep running; the returned size counts only them.
      break;  // the system has no more threads for us: go on with fewer
    }
  }
  return static_cast<int>(pPool->aThreads.size());
}

void SubmitWork(WorkerPool* pPool, WorkItem* pItem) {
  {
    std::lock_guard<std::mutex> lock(pPool->mutex);
    // Cleared under the lock before queueing, so a wait begun after this call cannot see the true
    // left by construction or a previous run.
    pItem->bDone = false;
    pPool->qItems.push_back(pItem);
  }
  pPool->cvWork.notify_one();
}

void WaitForWork(WorkerPool* pPool, WorkItem* pItem) {
  std::unique_lock<std::mutex> lock(pPool->mutex);
  pPool->cvDone.wait(lock, [pItem] { return pItem->bDone; });
}

void WaitForAnyWork(WorkerPool* pPool, WorkItem* const* apItems, size_t nItems) {
  std::unique_lock<std::mutex> lock(pPool->mutex);
  pPool->cvDone.wait(lock, [apItems, nItems] {
    for (size_t i = 0; i < nItems; ++i) {
      if (apItems[i]->bDone) return true;
    }
    // With no items there is nothing to wait for, so it returns at once.
    return nItems == 0;
  });
}

// Same take, run, mark-done steps as a worker, but for one item on the caller's thread, under the
// number the caller chooses.
bool RunQueuedWork(WorkerPool* pPool, int nWorker) {
  WorkItem* pItem = nullptr;
  {
    std::lock_guard<std::mutex> lock(pPool->mutex);
    if (pPool->qItems.empty()) return false;
    pItem = pPool->qItems.front();
    pPool->qItems.pop_front();
  }
  pItem->pfnRun(pItem, nWorker);
  {
    std::lock_guard<std::mutex> lock(pPool->mutex);
    pItem->bDone = true;
  }
  pPool->cvDone.notify_all();
  return true;
}

bool IsWorkDone(WorkerPool* pPool, WorkItem* pItem) {
  std::lock_guard<std::mutex> lock(pPool->mutex);
  return pItem->bDone;
}

void StopWorkers(WorkerPool* pPool) {
  {
    std::lock_guard<std::mutex> lock(pPool->mutex);
    pPool->bStopping = true;
  }
  pPool->cvWork.notify_all();
  for (std::thread& thread : pPool->aThreads) {
    if (thread.joinable()) thread.join();
  }
  pPool->aThreads.clear();
  std::lock_guard<std::mutex> lock(pPool->mutex);
  // Reset after the joins so StartWorkers can run the pool again.
  pPool->bStopping = false;
}
