// A small pool of worker threads for the image lines. Work items are taken
// in the order they were handed in; the one who handed an item in waits for
// it with WaitForWork. Every item is run by exactly one worker, which passes
// its own number (0 .. threads - 1) so that the item can use that worker's
// buffers.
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

// True when the item is done (it does not wait).
bool IsWorkDone(WorkerPool* pPool, WorkItem* pItem);

// Lets the workers finish what was handed in, then joins them.
void StopWorkers(WorkerPool* pPool);
