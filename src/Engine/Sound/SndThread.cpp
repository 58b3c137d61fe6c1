// The sound decode thread and its tasks.
#include "Engine/Sound/SndThreadApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Engine/Sound/Mp3Api.h"
#include "Engine/Sound/SndFilterApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTaskKey = HandleKey("sdec");
// These three waits are what the tasks return from Wait; the decode thread sleeps for the smallest
// one among its unfinished tasks.
constexpr uint32_t kWholeFileWaitMs = 1;
constexpr uint32_t kStreamWaitMs = 166;
constexpr uint32_t kFadeWaitMs = 50;
// For example, 1152 samples in two channels of 16 bits take 1152 * 2 * 2 = 4608 bytes.
constexpr uint32_t kDecodeRoom = 4608;  // the largest frame's PCM
// Output reserved up front for a whole-file decode, relative to its data,
// and the most it may produce: data from outside must not grow the buffer
// without limit.
constexpr uint64_t kReserveFactor = 16;
constexpr uint64_t kMaxReserveBytes = 16u << 20;
// A decode that would pass this limit stops there, and what it has so far becomes the sound.
constexpr size_t kMaxDecodedBytes = 128u << 20;
// Four seconds of plug-in PCM, capped for formats from outside.
constexpr uint32_t kPluginRingMs = 4000;
// With a ring of 4000 ms, a hundredth is a refill unit of about 40 ms.
constexpr uint32_t kPluginRingUnits = 100;
constexpr uint32_t kMaxPluginRingBytes = 16u << 20;

enum class TaskKind { WholeFile, Mp3Stream, PluginStream, FadeOut };

// The list link without the virtual operations, so that SndDecodeRunTasks can put a bare node into
// the task list as its marker.
struct TaskNode {
  ListLink link;
};

class CDecodeTaskHandle;

// The task base; the virtual operations keep their fixed order.
class SndDecodeTask : public TaskNode {
 public:
  SndDecodeTask(TaskKind k, uint32_t f) : kind(k), flags(f), device(SndGetDevice()) {}
  virtual ~SndDecodeTask();
  // Non-zero keeps the task in the running list for another pass; 0 moves it to the done list.
  virtual int Run() = 0;  // 0 when finished
  virtual uint32_t Wait() const = 0;
  virtual int Step() { return 0; }  // whole-file step, or a stream refill
  virtual int Start() { return 0; }
  // False tells the refill that the data has ended; the region is filled up with silence even
  // then.
  virtual bool Fill(uint8_t*, uint32_t) { return false; }
  // Gives back the file contents once nothing reads them (game thread).
  virtual void ReleaseData() {}

  const TaskKind kind;
  uint32_t flags;
  // Taken once at creation, so that the voice is released on the device that made it.
  SndDevice* const device;
  SndVoice* voice = nullptr;
  // Stored with release order after voice, format and bufferBytes are written, and loaded with
  // acquire order by the poll, which may then read them without the lock. For a stream it means
  // that the start was tried, not that playing ended.
  std::atomic<bool> done{false};
  uint32_t bufferBytes = 0;
  SndWaveFormat format{};
  // Holds a reference of the task's own, so a count of 1 means that the caller's handle is closed.
  CDecodeTaskHandle* handle = nullptr;
  SndFilter* filter = nullptr;
  SndDecodeDoneProc doneProc = nullptr;
  uintptr_t doneUser = 0;
};

class CDecodeTaskHandle final : public CHandleObject {
 public:
  // Null once the task is destroyed; a handle that is still open then polls as finished without a
  // voice.
  SndDecodeTask* task = nullptr;
};

// The lock guards the two lists. The atomics are read across threads without it, and the reap
// times belong to SndDecodeReap and the test reset.
struct ThreadState {
  OsCritSec lock = OS_CRITSEC_STATIC_INIT;
  List<TaskNode> tasks{static_cast<uint32_t>(offsetof(TaskNode, link))};
  List<TaskNode> done{static_cast<uint32_t>(offsetof(TaskNode, link))};
  OsEvent* wake = OsEventCreate(false, false);
  HExeThread thread = nullptr;
  std::atomic<bool> running{false};
  SndDevice* threadDevice = nullptr;
  std::atomic<uint32_t> pendingDecodes{0};
  // False until the first reap, which therefore runs whatever the clock says.
  bool reapTimed = false;
  uint32_t lastReapMs = 0;
};

ThreadState& T() {
  static ThreadState s;
  return s;
}

SndMusicPluginHooks s_plugin{};

void Wake() { OsEventSet(T().wake); }

// Once the task is in the list the decode thread may run it at any moment, so its handle and
// fields must be set before this call.
void AddTask(SndDecodeTask* task) {
  ThreadState& t = T();
  {
    OsLockScope scope(&t.lock);
    t.tasks.AddTail(task);
  }
  Wake();
}

SndDecodeTask* TaskOf(HDecodeTask handle) {
  auto* obj = static_cast<CDecodeTaskHandle*>(HandleGetObject(handle, kTaskKey));
  EDASSERTMSG(obj, "HDecodeTask: null handle");
  return obj->task;
}

// Must come before AddTask, because a running stream reads its handle's reference count.
HDecodeTask MakeHandle(SndDecodeTask* task) {
  auto* obj = new CDecodeTaskHandle();
  obj->task = task;
  HDecodeTask h = HandleCreate(obj, "HDecodeTask", kTaskKey);
  obj->AddRef();  // the task's own, so that it can tell when the handle is closed
  task->handle = obj;
  return h;
}

// The file contents a task reads: its own lock on a duplicate of the
// caller's file handle, or the caller's bytes.
struct TaskData {
  HFile file = nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  // A file takes precedence over bytes. Bytes are not copied, so the caller must keep them until
  // the task gives them back or is destroyed. Null bytes count as size 0.
  void Take(HFile source, const void* bytes, uint32_t count) {
    if (source) {
      file = HandleDuplicate(source);
      data = static_cast<const uint8_t*>(FileLockData(file, &size));
    } else {
      data = static_cast<const uint8_t*>(bytes);
      size = bytes ? count : 0;
    }
  }
  // Unlocks before closing the file, and clears the fields so that the destructor's second call
  // does nothing after ReleaseData.
  void Release() {
    if (file) {
      if (data) FileUnlockData(file, data);
      HandleClose(file);
    }
    file = nullptr;
    data = nullptr;
    size = 0;
  }
  ~TaskData() { Release(); }
};

// Clears the handle's pointer before dropping the reference, since the caller may still hold the
// handle. A caller that polled the voice has its own reference and keeps it.
SndDecodeTask::~SndDecodeTask() {
  if (filter) SndFilterRelease(filter);
  if (voice) device->Release(voice);
  if (handle) {
    handle->task = nullptr;
    handle->Release();
  }
}

void CopyFormat(SndWaveFormat* out, const Mp3WaveFormat& in) {
  out->formatTag = in.formatTag;
  out->channels = in.channels;
  out->samplesPerSec = in.samplesPerSec;
  out->avgBytesPerSec = in.avgBytesPerSec;
  out->blockAlign = in.blockAlign;
  out->bitsPerSample = in.bitsPerSample;
  out->extraSize = in.extraSize;
}

// ---- Whole-file decode ------------------------------------------------------------------------

class WholeFileTask final : public SndDecodeTask {
 public:
  // Opens the data already here, on the creating thread, so that the filter can be set up with the
  // format before the decode starts. When opening fails, the task still runs once and finishes
  // without a voice.
  WholeFileTask(HFile file, const void* bytes, uint32_t size, uint32_t f, SndFilter* flt)
      : SndDecodeTask(TaskKind::WholeFile, f),
        stepsPerPass(SndGetQualitySettings()->decodeStepsPerPass) {
    data.Take(file, bytes, size);
    Mp3InitTables();
    Mp3WaveFormat mf{};
    opened = data.data && Mp3Open(&decoder, data.data, data.size, &mf) != 0;
    if (opened) CopyFormat(&format, mf);
    // Computed in 64 bits, as 16 times a 32-bit size can overflow. A 500,000-byte file reserves
    // 8,000,000 bytes; from 1 MB on the reserve stays at 16 MB and the buffer grows as needed.
    uint64_t reserve = uint64_t{data.size} * kReserveFactor;
    pcm.reserve(static_cast<size_t>(reserve < kMaxReserveBytes ? reserve : kMaxReserveBytes));
    amp = SndReadAmpHeader(data.data, data.size);
    if (flt) {
      filter = flt;
      SndFilterAddRef(flt);
      uint64_t most = reserve < kMaxDecodedBytes ? reserve : kMaxDecodedBytes;
      if (opened) flt->Init(&format, SndFilterRingSizeFor(&format, static_cast<uint32_t>(most)));
    }
    // Counted down in the destructor, so a decode stays pending until its task is reaped, not just
    // until its PCM is ready.
    T().pendingDecodes.fetch_add(1, std::memory_order_relaxed);
  }
  ~WholeFileTask() override { T().pendingDecodes.fetch_sub(1, std::memory_order_relaxed); }
  void ReleaseData() override { data.Release(); }

  int Run() override {
    if (opened) {
      // Several frames per pass, then back to the list, so that a long file does not hold up the
      // streams. A setting of 0 counts as 1, or the decode would never advance.
      uint32_t steps = stepsPerPass ? stepsPerPass : 1;
      for (uint32_t i = 0; i < steps; ++i) {
        // The end of the data, a decode error and the size limit all come back as 0, and each
        // finishes with the PCM decoded so far.
        if (Step() <= 0) return Finish();
      }
      return 1;
    }
    done.store(true, std::memory_order_release);
    return 0;
  }
  uint32_t Wait() const override { return kWholeFileWaitMs; }

  int Step() override {
    if (pcm.size() + kDecodeRoom > kMaxDecodedBytes) return 0;
    size_t kept = pcm.size();
    // Grows by a full frame, lets the decoder write into it, then cuts back to what was written:
    // if 2304 of the 4608 bytes of room are left, 2304 are kept.
    pcm.resize(kept + kDecodeRoom);
    uint8_t* out = pcm.data() + kept;
    uint32_t room = kDecodeRoom;
    int rc = Mp3Decode(&decoder, &out, &room);
    pcm.resize(kept + (rc > 0 ? kDecodeRoom - room : 0));
    return rc > 0 ? 1 : 0;
  }

 private:
  int Finish() {
    // Skip and drop count samples of one channel; whole sample frames are
    // kept so that a stereo sound never starts between its two channels.
    uint64_t decoded = pcm.size();
    uint64_t b = format.bitsPerSample / 8;
    uint64_t block = format.blockAlign ? format.blockAlign : 1;
    // For 16-bit stereo, b is 2 and block is 4. A skip of 1105 gives 2210 bytes, rounded down to
    // 2208. With a drop of 100 and 9216 bytes decoded, trimmed is 2410 and the length is 6806,
    // rounded down to 6804.
    uint64_t offset = uint64_t{amp.skip} * b / block * block;
    if (offset > decoded) offset = decoded;
    uint64_t trimmed = (uint64_t{amp.skip} + amp.drop) * b;
    // Trimming as much as was decoded, or more, gives length 0 instead of wrapping around.
    uint64_t length = trimmed >= decoded ? 0 : (decoded - trimmed) / block * block;
    if (length > decoded - offset) length = (decoded - offset) / block * block;
    const uint8_t* start = pcm.data() + offset;
    voice = device->CreateSound(flags, &format, static_cast<uint32_t>(length), start);
    bufferBytes = static_cast<uint32_t>(length);
    if (filter) {
      SndFilterChainProcess(filter, reinterpret_cast<const int16_t*>(start),
                            static_cast<uint32_t>(length));
    }
    // Frees the memory, which clear() would keep until the task is reaped. It must follow the
    // voice creation and the filter, since both are given a pointer into this buffer.
    std::vector<uint8_t>().swap(pcm);
    done.store(true, std::memory_order_release);
    return 0;
  }

  TaskData data;
  Mp3Decoder decoder;
  bool opened = false;
  SndAmpCounts amp{};
  std::vector<uint8_t> pcm;
  const uint32_t stepsPerPass;
};

// ---- Streams ----------------------------------------------------------------------------------

// A ring voice refilled behind the play cursor in whole units.
class StreamTask : public SndDecodeTask {
 public:
  using SndDecodeTask::SndDecodeTask;

  int Run() override {
    // The first pass creates the voice and later ones refill it. Done is set even when the start
    // fails, so that the poll reports a missing voice instead of waiting on.
    if (!started) {
      started = true;
      if (!Start()) {
        done.store(true, std::memory_order_release);
        return 0;
      }
      done.store(true, std::memory_order_release);
      return 1;
    }
    // Nobody can take the voice of a stream whose handle was closed; a
    // looping one would otherwise refill it forever.
    if (handle && handle->RefCount() == 1) return 0;
    return Step();
  }
  uint32_t Wait() const override { return kStreamWaitMs; }

  // Creates the voice and fills the whole ring.
  int StartRing() {
    flags |= SND_PLAY_STREAM;
    voice = device->CreateSound(flags, &format, bufferBytes, nullptr);
    if (!voice) return 0;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t s1 = 0, s2 = 0;
    // The device may hand out the locked range in two pieces, so each is filled separately and in
    // order.
    if (device->Lock(voice, 0, bufferBytes, &p1, &s1, &p2, &s2)) {
      WriteRegion(static_cast<uint8_t*>(p1), p1 ? s1 : 0);
      if (p2 && s2) WriteRegion(static_cast<uint8_t*>(p2), s2);
      device->Unlock(voice, p1, s1, p2, s2);
    }
    // The ring is full, so the next data goes to its beginning once the play cursor has moved on.
    writePos = 0;
    return 1;
  }

  // The refill.
  int Step() override {
    uint32_t cursor = 0;
    // Without a usable position nothing is written, and the next pass tries again.
    if (!device->GetPosition(voice, &cursor)) return 1;
    if (cursor >= bufferBytes) return 1;  // a device answer outside the ring
    // The bytes already played since the last write. With a ring of 1000, writePos 800 and cursor
    // 300, that is 1000 - 800 + 300 = 500. Equal positions give 0, which means that nothing has
    // been played yet.
    uint32_t free = cursor >= writePos ? cursor - writePos : bufferBytes - writePos + cursor;
    if (free <= SND_STREAM_CURSOR_GAP + unitBytes) return 1;
    // The gap keeps the write from catching up with the play cursor. With 10000 bytes past the gap
    // and units of 4608, two units or 9216 bytes are written.
    uint32_t c = (free - SND_STREAM_CURSOR_GAP) / unitBytes * unitBytes;
    if (c == 0 || c > bufferBytes) return 1;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t s1 = 0, s2 = 0;
    if (!device->Lock(voice, writePos, c, &p1, &s1, &p2, &s2)) return 1;
    if (!p1) s1 = 0;
    if (!p2) s2 = 0;
    // When the data ends in the first piece, the second gets silence, so that no PCM of the
    // previous lap is heard again.
    bool more = Fill(static_cast<uint8_t*>(p1), s1);
    if (more && s2) more = Fill(static_cast<uint8_t*>(p2), s2);
    else if (s2) std::memset(p2, 0, s2);
    device->Unlock(voice, p1, s1, p2, s2);
    uint32_t written = s1 + s2;
    // After the data ended, passes go on until a write reaches the end of the ring; stopping the
    // loop earlier would cut off the lap being played. In a ring of 1000, a write of 100 at 800
    // ends at 900, so the stream stays for another pass.
    if (more || writePos + written < bufferBytes) {
      writePos = static_cast<uint32_t>((uint64_t{writePos} + written) % bufferBytes);
      return 1;
    }
    device->StopLooping(voice);
    return 0;
  }

 protected:
  // Used for the first fill, where the result is not needed: if the data ends here already, a
  // later refill gets the same answer and ends the stream.
  void WriteRegion(uint8_t* out, uint32_t size) {
    if (!out || !size) return;
    Fill(out, size);  // a fill zeroes whatever it did not write
  }

  bool started = false;
  uint32_t unitBytes = 1;
  // The offset in the ring where the next refill begins.
  uint32_t writePos = 0;
};

class Mp3StreamTask final : public StreamTask {
 public:
  Mp3StreamTask(HFile file, const void* bytes, uint32_t size, uint32_t f, SndFilter* flt)
      : StreamTask(TaskKind::Mp3Stream, f) {
    data.Take(file, bytes, size);
    // The filter sees the format here, on the game thread that reads it.
    if (flt && Open()) {
      filter = flt;
      SndFilterAddRef(flt);
      uint32_t frame = Mp3FrameSamples(format.samplesPerSec, format.channels, 2);
      flt->Init(&format, SndFilterRingSizeFor(&format, frame * SND_STREAM_RING_FRAMES));
    }
  }

  int Start() override {
    // With a filter the data was opened in the constructor too; opening again starts the decode
    // from the beginning.
    if (!Open()) return 0;
    flags |= SND_PLAY_STREAM;
    unitBytes = Mp3FrameSamples(format.samplesPerSec, format.channels, format.bitsPerSample / 8);
    // The refill divides by the unit, so 0 must not get through, and a unit may not be larger than
    // the frame buffer.
    if (unitBytes == 0 || unitBytes > kDecodeRoom) return 0;
    bufferBytes = unitBytes * SND_STREAM_RING_FRAMES;
    return StartRing();
  }

  // Decodes into the region until it is full; a looping sound starts its
  // data again at the end, anything else ends with silence.
  bool Fill(uint8_t* out, uint32_t size) override {
    bool fresh = false;  // reopened with nothing decoded since
    while (size > 0) {
      // What is left of the last frame goes out first. A region of 6000 bytes takes a whole frame
      // of 4608 and 1392 of the next; the other 3216 wait for the next call.
      if (pendingBytes) {
        uint32_t n = pendingBytes < size ? pendingBytes : size;
        std::memcpy(out, frame + pendingAt, n);
        out += n;
        size -= n;
        pendingAt += n;
        pendingBytes -= n;
        continue;
      }
      uint8_t* dst = frame;
      uint32_t room = kDecodeRoom;
      if (Mp3Decode(&decoder, &dst, &room) > 0) {
        pendingAt = 0;
        pendingBytes = kDecodeRoom - room;
        fresh = false;
        continue;
      }
      // Without the check of fresh, a looping file that opens but decodes to nothing would keep
      // this loop running forever.
      if ((flags & (SND_PLAY_LOOP | SND_PLAY_TIMED)) && !fresh && Open()) {
        fresh = true;
        continue;
      }
      std::memset(out, 0, size);
      return false;
    }
    return true;
  }

 private:
  bool Open() {
    Mp3InitTables();
    Mp3WaveFormat mf{};
    // Drops leftover PCM, so that a restart does not begin with the tail of the previous run.
    pendingBytes = 0;
    if (!data.data || !Mp3Open(&decoder, data.data, data.size, &mf)) return false;
    CopyFormat(&format, mf);
    return true;
  }

  TaskData data;
  Mp3Decoder decoder;
  uint8_t frame[kDecodeRoom];
  uint32_t pendingAt = 0;
  uint32_t pendingBytes = 0;
};

class PluginStreamTask final : public StreamTask {
 public:
  explicit PluginStreamTask(uint32_t s) : StreamTask(TaskKind::PluginStream, 0), stream(s) {}
  // Stops the plug-in's stream however the task ended, even if it never started. The plug-in must
  // therefore still be loaded when tasks are destroyed.
  ~PluginStreamTask() override {
    if (s_plugin.stop) s_plugin.stop(stream);
  }

  int Start() override {
    if (!s_plugin.getFormat || !s_plugin.getFormat(stream, &format)) return 0;
    uint32_t block = format.blockAlign;
    if (block == 0) return 0;
    // For 44100 Hz, 16-bit stereo: 176400 bytes a second * 4000 / 1000 = 705600 bytes, in whole
    // blocks of 4. The refill unit is then 7056 bytes.
    uint64_t ring = uint64_t{format.avgBytesPerSec} * kPluginRingMs / 1000 / block * block;
    if (ring == 0 || ring > kMaxPluginRingBytes) return 0;
    bufferBytes = static_cast<uint32_t>(ring);
    // Whole sample frames, so that the write position never splits one.
    unitBytes = bufferBytes / kPluginRingUnits / block * block;
    // A ring of fewer than 100 blocks would give a unit of 0, by which the refill divides.
    if (unitBytes == 0) unitBytes = block;
    return StartRing();
  }

  // The plug-in never ends a stream; what it does not give is silence.
  bool Fill(uint8_t* out, uint32_t size) override {
    uint32_t got = s_plugin.read ? s_plugin.read(stream, out, size) : 0;
    // Keeps size - got from wrapping around in the memset below if the plug-in reports more than
    // was asked for.
    if (got > size) got = size;
    std::memset(out + got, 0, size - got);
    // As the data never counts as ended, closing the handle is what ends a running stream.
    return true;
  }

 private:
  const uint32_t stream;
};

// ---- Fade-out ---------------------------------------------------------------------------------

class FadeTask final : public SndDecodeTask {
 public:
  // Takes its own reference to the voice, so the caller may release its one while the fade goes
  // on. The time runs from here, not from the first pass.
  FadeTask(SndVoice* v, int32_t ms, int32_t mb)
      : SndDecodeTask(TaskKind::FadeOut, 0), fadeMs(ms), startMb(mb), startTick(ExeTimeGetMs()) {
    device->AddRef(v);
    voice = v;
  }

  int Run() override {
    // A fade time of 0 or less leaves the gain at 0, so the first pass silences and releases the
    // voice. Otherwise the gain falls in a straight line: 250 ms into a fade of 1000 ms it is
    // 0.75.
    float gain = 0.0f;
    if (fadeMs > 0) {
      // The unsigned difference stays right when the millisecond clock wraps around.
      uint32_t elapsed = ExeTimeGetMs() - startTick;
      gain = 1.0f - static_cast<float>(elapsed) / static_cast<float>(fadeMs);
      if (gain < 0.0f) gain = 0.0f;
      if (gain > 1.0f) gain = 1.0f;
    }
    // Millibels are logarithmic, so adding the start volume scales the fade by it.
    device->SetVolume(voice, SndGainToMillibels(gain) + startMb);
    if (gain > 0.0f) return 1;
    device->Release(voice);
    // Cleared so that the destructor does not release the voice a second time.
    voice = nullptr;
    done.store(true, std::memory_order_release);
    return 0;
  }
  uint32_t Wait() const override { return kFadeWaitMs; }

 private:
  const int32_t fadeMs;
  const int32_t startMb;
  const uint32_t startTick;
};

void DestroyTask(SndDecodeTask* task, bool threadRuns) {
  // Copied first, because the callback runs after the task is gone and its voice, data and filter
  // are released. When everything is torn down no callback is made.
  SndDecodeDoneProc proc = task->doneProc;
  uintptr_t user = task->doneUser;
  delete task;
  if (proc && threadRuns) proc(user);
}

// Takes every task of a list (the lock held) into `out`.
void TakeAll(List<TaskNode>& list, std::vector<SndDecodeTask*>& out) {
  while (TaskNode* n = list.First()) {
    list.Unlink(n);
    out.push_back(static_cast<SndDecodeTask*>(n));
  }
}

// The decode thread must not be running, as it could be inside one of these tasks. Destroying
// happens outside the lock, because the destructors call the device and the plug-in.
void DestroyAllTasks() {
  ThreadState& t = T();
  std::vector<SndDecodeTask*> all;
  {
    OsLockScope scope(&t.lock);
    TakeAll(t.tasks, all);
    TakeAll(t.done, all);
  }
  for (SndDecodeTask* task : all) DestroyTask(task, false);
}

uint32_t ThreadProc(ExeThreadRec*) {
  ThreadState& t = T();
  // With no task to run the thread sleeps until AddTask or the stop wakes it.
  uint32_t wait = SND_DECODE_WAIT_INFINITE;
  for (;;) {
    OsEventWait(t.wake, wait);
    wait = SndDecodeRunTasks();
    // Checked after the pass, so a stop request still lets one more pass over the tasks happen
    // before the thread ends.
    if (!t.running.load(std::memory_order_acquire)) break;
    if (t.threadDevice->HasFailed()) {
      // The sound update sees the failure and shuts sound down.
      t.running.store(false, std::memory_order_release);
      break;
    }
  }
  return 0;
}

}  // namespace

SndMusicPluginHooks* SndGetMusicPluginHooks() { return &s_plugin; }

SndAmpCounts SndReadAmpHeader(const void* data, uint32_t size) {
  SndAmpCounts counts{0, 0};
  // The header is 3 bytes of magic and two 32-bit counts, 11 bytes in all. Anything shorter or
  // without the magic gives counts of 0, which trims nothing.
  if (!data || size <= 10) return counts;
  ByteReader r(data, size);
  const uint8_t* magic = r.Take(3);
  if (!magic || std::memcmp(magic, "AMP", 3) != 0) return counts;
  uint32_t skip = 0, drop = 0;
  if (!r.U32(&skip) || !r.U32(&drop)) return counts;
  counts.skip = skip;
  counts.drop = drop;
  return counts;
}

// ---- Thread -----------------------------------------------------------------------------------

int SndDecodeThreadStart() {
  ThreadState& t = T();
  EDASSERTMSG(!t.thread, "SndDecodeThreadStart: the decode thread runs already");
  Mp3InitTables();
  if (s_plugin.load) s_plugin.load();
  // The device and the running flag must be set before the thread is created: it reads both, and
  // would end after its first pass if the flag were still false.
  t.threadDevice = SndGetDevice();
  t.running.store(true, std::memory_order_release);
  t.thread = ExeThreadCreate(ThreadProc, nullptr, u"DsDecodeThread");
  EDASSERTMSG(t.thread, "SndDecodeThreadStart: no thread");
  return 1;
}

// The order matters: clear the flag, wake the thread from a wait that may be endless, and join it
// before its tasks are destroyed. The plug-in is unloaded last, since destroying a plug-in stream
// calls its stop. A thread that ended by itself after a device failure is joined here too.
void SndDecodeThreadStop() {
  ThreadState& t = T();
  if (t.thread) {
    t.running.store(false, std::memory_order_release);
    Wake();
    ExeThreadWait(t.thread);
    t.thread = nullptr;
  }
  DestroyAllTasks();
  if (s_plugin.unload) s_plugin.unload();
}

bool SndDecodeThreadRunning() { return T().running.load(std::memory_order_acquire); }

// ---- Tasks ------------------------------------------------------------------------------------

HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags,
                                SndFilter* filter) {
  SndDecodeTask* task;
  if (flags & SND_PLAY_STREAM) {
    task = new Mp3StreamTask(file, data, size, flags, filter);
  } else {
    task = new WholeFileTask(file, data, size, flags, filter);
  }
  HDecodeTask h = MakeHandle(task);
  AddTask(task);
  return h;
}

HDecodeTask SndPluginStreamCreate(uint32_t stream) {
  SndDecodeTask* task = new PluginStreamTask(stream);
  HDecodeTask h = MakeHandle(task);
  AddTask(task);
  return h;
}

void SndFadeOut(SndVoice* voice, int32_t fadeMs, int32_t startMb) {
  EDASSERTMSG(voice, "SndFadeOut: no voice");
  AddTask(new FadeTask(voice, fadeMs, startMb));
}

// Returns 0 while the task is not done. A result of 1 comes with a voice, or with null when the
// decode failed or the task is already gone. The caller owns a reference to the voice it gets.
int SndDecodeTaskPoll(HDecodeTask* handle, SndVoice** voice, uint32_t* bytes,
                      SndWaveFormat* format) {
  EDASSERT(handle && *handle);
  SndDecodeTask* task = TaskOf(*handle);
  *voice = nullptr;
  if (!task) {
    HandleClose(*handle);
    *handle = nullptr;
    return 1;
  }
  if (!task->done.load(std::memory_order_acquire)) return 0;
  if (task->voice) {
    task->device->AddRef(task->voice);
    *voice = task->voice;
    if (bytes) *bytes = task->bufferBytes;
    if (format) *format = task->format;
  }
  // A stream that has a voice keeps its handle open, because closing it ends the stream. In the
  // other cases the handle has served its purpose.
  if (task->kind == TaskKind::WholeFile || !task->voice) {
    // Before the close, after which a reap may destroy the task.
    task->ReleaseData();  // a finished decode reads no more
    HandleClose(*handle);
    *handle = nullptr;
  }
  return 1;
}

void SndDecodeTaskSetDoneCallback(HDecodeTask handle, SndDecodeDoneProc proc, uintptr_t user) {
  SndDecodeTask* task = TaskOf(handle);
  if (!task) return;
  // With a callback set, the reap destroys the finished task even while its handle is open; the
  // handle then polls as finished without a voice.
  task->doneProc = proc;
  task->doneUser = user;
}

uint32_t SndDecodeRunTasks() {
  ThreadState& t = T();
  uint32_t wait = SND_DECODE_WAIT_INFINITE;
  // Marks the place in the list while the lock is open. It moves behind each task before that task
  // runs, so tasks added at the tail meanwhile are still reached in this pass.
  TaskNode marker;
  OsLockScope scope(&t.lock);
  t.tasks.AddHead(&marker);
  while (TaskNode* node = t.tasks.Next(&marker)) {
    t.tasks.Unlink(&marker);
    t.tasks.InsertAfter(&marker, node);
    auto* task = static_cast<SndDecodeTask*>(node);
    // A decode can take long, and AddTask must not wait for it. The task stays linked while it
    // runs.
    OsUnlock(&t.lock);
    int result = task->Run();
    OsLock(&t.lock);
    if (result == 0) {
      t.tasks.Unlink(node);
      t.done.AddTail(node);
    } else if (task->Wait() < wait) {
      // The shortest wait wins: a decode at 1 ms and a stream at 166 ms make the thread wake after
      // 1 ms.
      wait = task->Wait();
    }
  }
  // The marker lives on this stack, so it must leave the list before the function returns.
  t.tasks.Unlink(&marker);
  return wait;
}

void SndDecodeReap() {
  ThreadState& t = T();
  uint32_t now = SndGetNowMs();
  // The signed difference stays right when the clock wraps around.
  if (t.reapTimed && static_cast<int32_t>(now - t.lastReapMs) < int32_t{SND_DECODE_REAP_MS}) return;
  t.reapTimed = true;
  t.lastReapMs = now;
  std::vector<SndDecodeTask*> finished;
  {
    OsLockScope scope(&t.lock);
    while (TaskNode* node = t.done.First()) {
      auto* task = static_cast<SndDecodeTask*>(node);
      // A fade has no handle and counts as closed.
      bool handleClosed = !task->handle || task->handle->RefCount() == 1;
      // The first task still held by its handle ends the scan; those behind it wait for a later
      // reap.
      if (!handleClosed && !task->doneProc) break;
      t.done.Unlink(node);
      finished.push_back(task);
    }
  }
  bool runs = SndDecodeThreadRunning();
  // Outside the lock, since a callback may create a new task, which takes the lock itself.
  for (SndDecodeTask* task : finished) DestroyTask(task, runs);
}

uint32_t SndDecodePendingCount() { return T().pendingDecodes.load(std::memory_order_relaxed); }

uint32_t SndDecodeTaskCount(bool done) {
  ThreadState& t = T();
  OsLockScope scope(&t.lock);
  uint32_t n = 0;
  for (TaskNode* node = (done ? t.done : t.tasks).First(); node; node = (done ? t.done : t.tasks).Next(node)) ++n;
  return n;
}

void SndDecodeTestReset() {
  ThreadState& t = T();
  EDASSERTMSG(!t.thread, "SndDecodeTestReset: the decode thread runs");
  DestroyAllTasks();
  t.reapTimed = false;
  t.lastReapMs = 0;
}

namespace {

// Runs during static initialization and enters the decode functions into the sound hooks, through
// which they can be called.
const bool s_sndThreadFilled = [] {
  SndHooks* h = SndGetHooks();
  h->reapDecodes = SndDecodeReap;
  h->decodeThreadStart = SndDecodeThreadStart;
  h->decodeThreadStop = SndDecodeThreadStop;
  h->pendingDecodes = SndDecodePendingCount;
  return true;
}();

}  // namespace
