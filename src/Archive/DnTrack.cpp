// Download progress: a smooth value in 1/4096 steps, a rate and a status from
// the file client's counts of files and bytes, measured from a baseline.
#include "Archive/DnTrackInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Platform/Exe/ExeTimeApi.h"

namespace {

constexpr uint32_t kHold = 1;
constexpr uint32_t kExclusive = 2;
constexpr uint32_t kFirstFileSize = 15360;
constexpr uint32_t kBlendFiles = 32;
constexpr uint32_t kUnknownFileAllowance = 131072;
constexpr uint32_t kCommitMs = 4999;
constexpr uint32_t kRingSize = 8;

struct Sample {
  uint32_t bytes;
  uint32_t ms;
};

struct Tracker {
  uint32_t flags = 0;
  // Counts at DnTrackBegin; progress, rate and bytes are differences from them.
  FcStats base{};
  uint32_t lastFinished = 0;
  uint32_t lastMs = 0;
  uint32_t allowance = 0;
  // Bytes already paid for by the steps in progress.
  uint64_t consumed = 0;
  uint32_t progress = 0;
  Sample ring[kRingSize]{};
  uint32_t newest = kRingSize - 1;
  uint32_t next = 0;
  uint32_t lastCommitMs = 0;
};

Tracker t;

// While this holds, EstimatorStep returns the old value. FcGetStats sets waiting until the base
// file id is known and every group is expanded.
bool Idle(const FcStats& st) { return (t.flags & kHold) || st.waiting; }

uint32_t EstimatorStep(const FcStats& st, uint32_t now) {
  if (Idle(st)) return t.progress;
  if (st.created == st.released) return t.progress = DN_PROGRESS_FULL;
  if (t.progress == DN_PROGRESS_FULL) {
    // Files asked for after all before them had finished: the value starts
    // again from the share of the whole download that is done.
    t.progress = 0;
    t.consumed = 0;
  }

  uint64_t bytes = uint32_t(st.totalBytes - t.base.totalBytes);
  uint32_t downloaded =
      (st.settled - st.notFromServer) - (t.base.settled - t.base.notFromServer);
  uint64_t average = kFirstFileSize;
  if (downloaded) {
    // Leaves out the bytes of the file still arriving, which is not among the downloaded ones.
    uint64_t measured = bytes > st.fileReceived ? bytes - st.fileReceived : 0;
    average = measured / downloaded;
    if (downloaded < kBlendFiles) {
      // Weighs the measured average by the number of files until 32 have come: 8 files averaging
      // 31744 give (16384 * 8 + 15360 * 32) >> 5 = 19456. The sum stays positive because
      // downloaded is below 32 here.
      int64_t blended = (int64_t(average) - kFirstFileSize) * downloaded +
                        int64_t(kFirstFileSize) * kBlendFiles;
      average = uint64_t(blended) >> 5;
    }
  }
  // The file now arriving has a known size, so its real rest is counted and not the average.
  uint32_t inFile = (st.settled != st.created && st.fileCount) ? 1 : 0;
  EDASSERTMSG(uint64_t(st.created) >= uint64_t(st.settled) + inFile,
              "DnTrack: more files received than requested");
  int64_t remaining = int64_t(st.created - st.settled - inFile) * int64_t(average) +
                      (st.settled + inFile != st.created ? kUnknownFileAllowance : 0) +
                      int64_t(st.fileCount) - int64_t(st.fileReceived);
  if (remaining < 0) remaining = 0;

  // Files finishing faster than one per 10 ms (already present) are taken
  // out of the count, so that they do not make the file bound jump.
  uint32_t ticks = (now - t.lastMs) / 10;
  // With 30 ms gone and 10 files released, ticks is 3 and the allowance grows by 7.
  uint32_t newly = st.released - t.lastFinished;
  if (ticks < newly) t.allowance += newly - ticks;
  t.lastMs = now;
  t.lastFinished = st.released;

  // The bound is the share of files released, plus one, in 4096ths: 24 of 100 released allow (25 *
  // 4096 + 50) / 100 = 1024.
  uint32_t span = st.created - (t.allowance + t.base.released);
  uint64_t bound = DN_PROGRESS_FULL;
  if (span)
    bound = (uint64_t(uint32_t(st.released - t.allowance - t.base.released + 1)) * 4096 +
             span / 2) / span;

  while (t.progress != DN_PROGRESS_FULL - 1) {
    // The unpaid bytes divided by the steps left below 4095, rounded up. With 409500 bytes
    // expected in all, a step costs 100, so 1000 received bytes pay for 10 steps if the file bound
    // allows them. The last step to full is left to the created == released case above.
    uint64_t step = (bytes + uint64_t(remaining) - t.consumed - t.progress + 4094) /
                    (DN_PROGRESS_FULL - 1 - t.progress);
    if (bytes - t.consumed < step || t.progress >= bound) break;
    ++t.progress;
    t.consumed += step;
  }
  return t.progress;
}

// Bytes per second over the samples in the ring; two are needed. 1000 bytes at 0 ms and 3000 at
// 500 ms give 4000 when asked at 1000 ms.
uint32_t RateStep(const FcStats& st, uint32_t now) {
  uint32_t sample = st.totalBytes - t.base.totalBytes;
  if (t.ring[t.newest].bytes < sample) {
    t.newest = t.next;
    t.next = (t.next + 1) % kRingSize;
    t.ring[t.newest] = {sample, now};
  }
  if (t.next == t.newest) return 0;
  uint64_t ms = 0, bytes = 0, intervals = 0;
  for (uint32_t i = t.next; i != t.newest; i = (i + 1) % kRingSize) {
    const Sample& a = t.ring[i];
    const Sample& b = t.ring[(i + 1) % kRingSize];
    // A slot not filled yet has zero bytes; samples are stored only for a count above zero.
    if (!a.bytes) continue;
    ++intervals;
    ms += uint32_t(b.ms - a.ms);
    bytes += uint32_t(b.bytes - a.bytes);
  }
  if (!intervals) return 0;
  // A pause longer than twice the mean interval counts as time spent.
  uint64_t twiceMean = 2 * ms / intervals;
  uint64_t since = uint32_t(now - t.ring[t.newest].ms);
  // Asked at 2500 ms, the same two samples are followed by a pause of 2000 ms; twice the mean is
  // 1000, so ms becomes 1500 and the rate falls to 1333.
  if (since > twiceMean) ms += since - twiceMean;
  if (!ms) return 0;
  return uint32_t((ms / 2 + bytes * 1000) / ms);
}

}  // namespace

void DnTrackBegin(int hold, int exclusive) {
  DnSubmitBatch();
  const DnFcOps& ops = DnOps();
  ops.setAutoCommit(false);
  t = Tracker();
  t.flags = (hold ? kHold : 0) | (exclusive ? kExclusive : 0);
  // Comes before the baseline is read, so that whatever it finishes is not counted as progress.
  ops.archiveStep();
  ops.getStats(&t.base);
  uint32_t now = ExeTimeGetMs();
  // Starting from zero would make the first poll take every earlier release as new and raise the
  // allowance.
  t.lastFinished = t.base.released;
  t.lastMs = now;
  t.lastCommitMs = now;
}

void DnTrackEnd() {
  DnOps().setAutoCommit(true);
  t.flags = 0;
}

void DnTrackRelease() { t.flags &= ~kHold; }

bool DnIsExclusive() { return t.flags & kExclusive; }

// The token adds percent, status, bytes, rate and files left into one word, so it can show that
// something changed but cannot be taken apart again. While downloads are disabled it is just the
// percentage.
void DnTrackPoll(uint32_t state, const FcStats& st, uint32_t* token, uint32_t* percent,
                 uint32_t* progress, uint32_t* status, uint32_t* bytes, uint32_t* rate,
                 int32_t* filesLeft) {
  EDASSERTMSG(state <= FC_STATE_FAILED, "DnTrackPoll: unknown file-client state");
  *bytes = 0;
  *filesLeft = -1;
  *rate = 0;
  uint32_t prog, pct;
  if (!DnEnabledFlag()) {
    prog = (t.flags & kHold) ? 0 : DN_PROGRESS_FULL;
    pct = prog ? 100 : 0;
    *status = DN_STATUS_LOADING;
    *token = pct;
  } else {
    uint32_t now = ExeTimeGetMs();
    if (now - t.lastCommitMs > kCommitMs) {
      t.lastCommitMs = now;
      DnOps().setAutoCommit(false);  // commits what is pending
    }
    prog = EstimatorStep(st, now);
    pct = prog * 100 / DN_PROGRESS_FULL;
    *rate = RateStep(st, now);
    if (state <= 1) {
      *status = DN_STATUS_CONNECTING;
    } else if (state == FC_STATE_FAILED) {
      *status = DN_STATUS_FAILED;
    } else {
      *bytes = st.totalBytes - t.base.totalBytes;
      *status = st.settled != st.created    ? DN_STATUS_DOWNLOADING
                : st.released != st.created ? DN_STATUS_DECOMPRESSING
                : prog == DN_PROGRESS_FULL  ? DN_STATUS_LOADING
                                            : DN_STATUS_CONNECTING;
      *filesLeft = Idle(st) ? -1 : int32_t(st.created - st.released);
    }
    *token = ((prog * 819200u) & 0xFE000000u) + *status * 0x400000u + *bytes + *rate +
             uint32_t(*filesLeft);
  }
  if (percent) *percent = pct;
  if (progress) *progress = prog;
}

void DnTrackBytes(uint32_t state, const FcStats& st, uint32_t* bytes) {
  *bytes = (state == 2 || state == 3) ? st.totalBytes - t.base.totalBytes : 0;
}

void DnTrackTestReset() { t = Tracker(); }
