// A small pool of worker threads for the image lines. Work items are taken
// in the order they were handed in; the one who handed an item in waits for
// it with WaitForWork, or runs queued items itself meanwhile. Every item is
// run exactly once, by a worker or by that caller, which passes its own
// number so that the item can use that thread's buffers.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct WorkItem {
  void (*pfnRun)(WorkItem* pItem, int nWorker) = nullptr;
  bool bDone = true;   // guarded by the pool's mutex once handed in
};

struct WorkerPool {
  std::vector<std::thread> aThreads;
  std::mutex mutex;
  std::condition_variable cvWork;   // an item was handed in, or the pool stops
  std::condition_variable cvDone;   // an item is done
  std::deque<WorkItem*> qItems;
  bool bStopping = false;

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();
};

// Starts up to nThreads workers; returns how many run (0 when no thread
// could be started at all).
int StartWorkers(WorkerPool* pPool, int nThreads);

// Hands an item in; it must stay alive until WaitForWork returns for it.
void SubmitWork(WorkerPool* pPool, WorkItem* pItem);

// Waits until the item is done.
void WaitForWork(WorkerPool* pPool, WorkItem* pItem);

// Waits until one of the nItems items in apItems is done.
void WaitForAnyWork(WorkerPool* pPool, WorkItem* const* apItems, size_t nItems);
// True when the item is done (it does not wait).
bool IsWorkDone(WorkerPool* pPool, WorkItem* pItem);

// Runs the oldest item no worker has taken yet on the caller's thread, as
// worker nWorker; false when there was none.
bool RunQueuedWork(WorkerPool* pPool, int nWorker);

// Lets the workers finish what was handed in, then joins them.
void StopWorkers(WorkerPool* pPool);
