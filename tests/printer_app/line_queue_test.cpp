// The queue of lines between a job's thread and its pipeline thread: pages
// pass whole and in order, the producer stays a few groups ahead at most,
// and a close, a finish or a cancel on either side never leaves the other
// waiting.
#include "printer_app/line_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kLineBytes = 12;

// The bytes of a page's line: its page and line numbers, so a line lost,
// repeated or moved to another page shows.
void MakeLine(int nPage, int nLine, uint8_t* pOut) {
  for (size_t i = 0; i < kLineBytes; ++i) {
    pOut[i] = static_cast<uint8_t>((nPage * 31 + nLine * 7 + static_cast<int>(i)) & 0xFF);
  }
}

bool FlagCancelled(void* pContext) {
  return static_cast<std::atomic<bool>*>(pContext)->load();
}

// Queues the pages' lines; the status of the first call that failed.
int Produce(LineQueue* pQueue, const std::vector<int>& vPageLines, const CancelCheck* pCancel) {
  for (size_t nPage = 0; nPage < vPageLines.size(); ++nPage) {
    for (int nLine = 0; nLine < vPageLines[nPage]; ++nLine) {
      int nStatus = kQueueOk;
      uint8_t* pOut = pQueue->NextLine(pCancel, &nStatus);
      if (pOut == nullptr) return nStatus;
      MakeLine(static_cast<int>(nPage), nLine, pOut);
      pQueue->CommitLine();
    }
    const int nStatus = pQueue->EndPage(pCancel);
    if (nStatus != kQueueOk) return nStatus;
  }
  pQueue->Finish(false);
  return kQueueOk;
}

struct PassCase {
  int nGroupLines;
  int nGroups;
  std::vector<int> vPageLines;
  int nReadLines;   // lines the reader asks for at once
  int nReadPages;   // pages the reader reads whole; the rest it skips
};

TEST(LineQueue, PagesPassWholeAndInOrder) {
  const PassCase aCases[] = {
      {4, 2, {10, 8, 3}, 3, 3},      // groups end inside pages and at their end
      {64, 4, {1, 200, 64}, 64, 3},  // one line; reads of a group's size
      {1, 1, {5, 5}, 2, 2},          // one line in flight at a time
      {8, 3, {0, 20}, 5, 2},         // a page without lines
      {4, 2, {30, 9, 12}, 7, 1},     // pages left unread are skipped
  };
  for (const PassCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << "groups " << c.nGroups << " x " << c.nGroupLines << ", reads of "
                                    << c.nReadLines);
    LineQueue queue(kLineBytes, c.nGroupLines, c.nGroups);
    int nProduced = -1;
    std::thread producer([&] { nProduced = Produce(&queue, c.vPageLines, nullptr); });
    std::vector<uint8_t> vBuf(static_cast<size_t>(c.nReadLines) * (kLineBytes + 4), 0);
    std::vector<uint8_t> vWant(kLineBytes);
    int nPages = 0;
    while (queue.NextPage(nullptr) == 1) {
      if (nPages < c.nReadPages) {
        const int nPageLines = c.vPageLines[static_cast<size_t>(nPages)];
        int nLine = 0;
        for (;;) {
          const int nGot = queue.ReadLines(vBuf.data(), kLineBytes + 4, c.nReadLines, nullptr);
          for (int i = 0; i < nGot; ++i, ++nLine) {
            MakeLine(nPages, nLine, vWant.data());
            ASSERT_EQ(0, memcmp(vWant.data(), vBuf.data() + static_cast<size_t>(i) * (kLineBytes + 4), kLineBytes))
                << "page " << nPages << " line " << nLine;
          }
          if (nGot < c.nReadLines) break;
        }
        EXPECT_EQ(nLine, nPageLines) << "page " << nPages;
        // At the end of the page: nothing more of it.
        EXPECT_EQ(queue.ReadLines(vBuf.data(), kLineBytes, 1, nullptr), 0);
      }
      ++nPages;
    }
    producer.join();
    EXPECT_EQ(nProduced, kQueueOk);
    EXPECT_EQ(nPages, static_cast<int>(c.vPageLines.size()));
    EXPECT_FALSE(queue.IsAborted());
  }
}

// A consumer that reads nothing: the producer fills every group, waits, and
// its wait ends when the consumer closes the queue (a pipeline that
// stopped) or when the job is cancelled.
TEST(LineQueue, ProducerWaitsAtMostAFewGroupsAheadUntilClosedOrCancelled) {
  for (const bool bCancel : {false, true}) {
    SCOPED_TRACE(bCancel ? "cancelled" : "closed");
    LineQueue queue(kLineBytes, 5, 3);
    std::atomic<bool> bCancelled{false};
    CancelCheck cancel;
    cancel.pfnIsCancelled = FlagCancelled;
    cancel.pContext = &bCancelled;
    std::atomic<int> nCommitted{0};
    int nStatus = kQueueOk;
    std::thread producer([&] {
      for (;;) {
        uint8_t* pOut = queue.NextLine(&cancel, &nStatus);
        if (pOut == nullptr) return;
        MakeLine(0, nCommitted, pOut);
        queue.CommitLine();
        ++nCommitted;
      }
    });
    // Three groups of five lines fill the queue.
    for (int i = 0; i < 200 && nCommitted < 15; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nCommitted.load(), 15);
    if (bCancel) {
      bCancelled = true;
    } else {
      queue.Close();
    }
    producer.join();
    EXPECT_EQ(nStatus, bCancel ? kQueueCancelled : kQueueClosed);
    EXPECT_EQ(nCommitted.load(), 15);
  }
}

// A producer that finishes within a page: the consumer gets the lines that
// came, then the end of the page and of the job; after an abort it stops at
// once and says so. A cancel ends a consumer's wait on an empty queue.
TEST(LineQueue, ConsumerWaitEndsOnFinishAbortOrCancel) {
  enum class End { Finish, Abort, Cancel };
  for (const End eEnd : {End::Finish, End::Abort, End::Cancel}) {
    SCOPED_TRACE(static_cast<int>(eEnd));
    LineQueue queue(kLineBytes, 4, 2);
    std::atomic<bool> bCancelled{false};
    CancelCheck cancel;
    cancel.pfnIsCancelled = FlagCancelled;
    cancel.pContext = &bCancelled;
    std::atomic<bool> bSixQueued{false};
    std::thread producer([&] {
      for (int nLine = 0; nLine < 6; ++nLine) {
        int nStatus = kQueueOk;
        uint8_t* pOut = queue.NextLine(nullptr, &nStatus);
        ASSERT_NE(pOut, nullptr);
        MakeLine(0, nLine, pOut);
        queue.CommitLine();
      }
      bSixQueued = true;
      // Waits with the page open until the test ends it.
      while (!bCancelled && eEnd == End::Cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(queue.NextPage(&cancel), 1);
    std::vector<uint8_t> vBuf(kLineBytes * 10);
    // The first full group can be read at once.
    ASSERT_EQ(queue.ReadLines(vBuf.data(), kLineBytes, 4, &cancel), 4);
    while (!bSixQueued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread ender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (eEnd == End::Cancel) {
        bCancelled = true;
      } else {
        queue.Finish(eEnd == End::Abort);
      }
    });
    const int nGot = queue.ReadLines(vBuf.data(), kLineBytes, 10, &cancel);
    ender.join();
    producer.join();
    if (eEnd == End::Finish) {
      // Lines 4 and 5, then the page and the job end.
      ASSERT_EQ(nGot, 2);
      std::vector<uint8_t> vWant(kLineBytes);
      MakeLine(0, 5, vWant.data());
      EXPECT_EQ(0, memcmp(vWant.data(), vBuf.data() + kLineBytes, kLineBytes));
    } else {
      EXPECT_EQ(nGot, 0);
    }
    EXPECT_EQ(queue.IsAborted(), eEnd == End::Abort);
    EXPECT_EQ(queue.NextPage(&cancel), 0);
  }
}

}  // namespace

// A producer that fails within its second page: the first page, ended and
// still queued, is read whole; the second is not begun, and nothing reads
// as cut off, so the consumer ends its job as after the last page.
TEST(LineQueue, AnAbortCutsOffOnlyThePageLeftOpen) {
  LineQueue open(kLineBytes, 4, 4);
  for (int nPage = 0; nPage < 2; ++nPage) {
    for (int nLine = 0; nLine < (nPage == 0 ? 6 : 3); ++nLine) {
      int nStatus = kQueueOk;
      uint8_t* pOut = open.NextLine(nullptr, &nStatus);
      ASSERT_NE(pOut, nullptr);
      MakeLine(nPage, nLine, pOut);
      open.CommitLine();
    }
    if (nPage == 0) {
      ASSERT_EQ(open.EndPage(nullptr), kQueueOk);
    }
  }
  open.Finish(true);
  std::vector<uint8_t> vBuf(kLineBytes * 10);
  std::vector<uint8_t> vWant(kLineBytes);
  ASSERT_EQ(open.NextPage(nullptr), 1);
  ASSERT_EQ(open.ReadLines(vBuf.data(), kLineBytes, 10, nullptr), 6);
  MakeLine(0, 5, vWant.data());
  EXPECT_EQ(0, memcmp(vWant.data(), vBuf.data() + 5 * kLineBytes, kLineBytes));
  EXPECT_FALSE(open.IsAborted());
  EXPECT_EQ(open.NextPage(nullptr), 0);
  EXPECT_FALSE(open.IsAborted());
}
