/*
 * Serves the program's archive calls from streams held in memory, keyed by file id and stream
 * number. The constructor installs kLayer, whose slots reach the instance through the handle that
 * Open gave out, or through s_archive where they get no handle. The slots and the test's own
 * methods share one mutex, and m_changed announces changes to the streams, so that a ReadFile
 * blocked on one thread goes on when another makes its stream ready. Counts of open files,
 * unreleased read buffers and waiting readers let a test check how the program behaved.
 */
#include "support/fakes/MemArchive.h"

#include "Base/rtl/StrApi.h"

#include "support/fakes/FakeClock.h"
#include "support/fakes/SupportFail.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::atomic<MemArchive*> s_archive{nullptr};
}  // namespace

struct MemArchiveLayer {
  using Lock = std::unique_lock<std::mutex>;
  static MemArchive* Of(void* archive) { return static_cast<MemArchive*>(archive); }

  static void* Open(const wchar* fullPath, uint32_t flags, uint32_t* error, FileProgressProc) {
    MemArchive* a = s_archive.load();
    Lock hold(a->m_lock);
    // A set error fails one open only: it is cleared here and the next open succeeds.
    if (a->m_openError) {
      *error = a->m_openError;
      a->m_openError = 0;
      return nullptr;
    }
    a->m_openFlags = flags;
    a->m_released = false;
    a->m_path = fullPath;
    // The handle is the MemArchive itself, so Release frees nothing and the streams are still
    // there for the test or for another open.
    return a;
  }
  static void Release(void* archive) {
    Lock hold(Of(archive)->m_lock);
    Of(archive)->m_released = true;
    Of(archive)->m_path.clear();
  }
  static bool IsPathOpen(const wchar* fullPath) {
    MemArchive* a = s_archive.load();
    if (!a) return false;
    Lock hold(a->m_lock);
    // An empty path means that nothing is open, so it never matches.
    return !a->m_path.empty() && StrCmpNameW(a->m_path.c_str(), fullPath) == 0;
  }
  static bool OpenFile(void* archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* opened) {
    MemArchive* a = Of(archive);
    Lock hold(a->m_lock);
    const auto it = a->m_streams.find({id, stream});
    if (it != a->m_streams.end() && it->second.failOpen) return false;
    // Opening for writing may name a stream that does not exist yet. That makes no entry and
    // counts no open in Opens; the entry comes with WriteFile.
    if (!(flags & FILE_OPEN_WRITE) && it == a->m_streams.end()) return false;
    *opened = 1;
    ++a->m_openFiles;
    if (it != a->m_streams.end()) ++it->second.opens;
    return true;
  }
  static void CloseFile(void* archive, uint32_t, uint32_t, uint32_t* opened) {
    Lock hold(Of(archive)->m_lock);
    // The opened mark guards the count: a second close finds 0 and changes nothing.
    if (*opened) --Of(archive)->m_openFiles;
    *opened = 0;
  }
  static bool IsFileReady(void* archive, uint32_t id, uint32_t stream) {
    Lock hold(Of(archive)->m_lock);
    auto it = Of(archive)->m_streams.find({id, stream});
    return it != Of(archive)->m_streams.end() && it->second.ready;
  }
  // Waits (bounded) for the stream to be ready, as a read of an entry still
  // being downloaded waits.
  static const void* ReadFile(void* archive, uint32_t id, uint32_t stream, uint32_t* size) {
    MemArchive* a = Of(archive);
    *size = 0;
    Lock hold(a->m_lock);
    auto it = a->m_streams.find({id, stream});
    if (it == a->m_streams.end()) return nullptr;
    ++it->second.waiting;
    a->m_changed.notify_all();
    // The wait lets go of the lock, so the stream may be removed or added again meanwhile. The
    // iterator is therefore looked up anew at each check, and a stream that is gone ends the wait
    // as well.
    bool ready = a->m_changed.wait_for(hold, std::chrono::seconds(MemArchive::kReadyWaitSeconds), [&] {
      it = a->m_streams.find({id, stream});
      return it == a->m_streams.end() || it->second.ready;
    });
    // If the entry was removed, its waiting count went with it.
    if (it != a->m_streams.end()) --it->second.waiting;
    if (!ready) {
      std::string text = "MemArchive: stream " + std::to_string(id) + "/" + std::to_string(stream) +
                         " never became ready";
      // Released first so that the failure is not reported under the archive's lock.
      hold.unlock();
      SupportFail(__FILE__, __LINE__, text.c_str());
      return nullptr;
    }
    if (it == a->m_streams.end() || it->second.failRead) return nullptr;
    const MemArchive::Bytes& bytes = it->second.bytes;
    // Two zero bytes follow the data and are not part of the size: a stream of 5 bytes takes 7 and
    // reports 5. An empty stream still gets a buffer, which tells it from a failed read's null.
    auto* copy = static_cast<uint8_t*>(std::calloc(bytes.size() + 2, 1));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    ++a->m_lockedData;
    return copy;
  }
  static void FreeData(const void* data) {
    std::free(const_cast<void*>(data));
    // No handle comes with the data, so the count is found through s_archive; buffers have to be
    // freed while the archive is installed.
    MemArchive* a = s_archive.load();
    Lock hold(a->m_lock);
    --a->m_lockedData;
  }
  static bool WriteFile(void* archive, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                        uint32_t*) {
    MemArchive* a = Of(archive);
    Lock hold(a->m_lock);
    MemArchive::Stream& s = a->m_streams[{id, stream}];
    // Leaves before the bytes are touched, so a failed write keeps the old contents. A good one
    // replaces them whole.
    if (s.failWrite) return false;
    auto* bytes = static_cast<const uint8_t*>(data);
    s.bytes.assign(bytes, bytes + size);
    s.ready = true;
    a->m_changed.notify_all();
    return true;
  }
  static bool DeleteFile(void* archive, uint32_t id) {
    MemArchive* a = Of(archive);
    Lock hold(a->m_lock);
    bool found = false;
    for (auto it = a->m_streams.begin(); it != a->m_streams.end();) {
      if (it->first.first == id) {
        it = a->m_streams.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    // Readers waiting for a deleted stream wake, find it gone and return null.
    a->m_changed.notify_all();
    return found;
  }
  static bool HasStream(void* archive, uint32_t id, uint32_t stream) {
    // Has takes the lock itself; holding it here too would deadlock, as the mutex is not
    // recursive.
    return Of(archive)->Has(id, stream);
  }
  // Every id names a file of its own.
  static void GetIdRange(void* archive, uint32_t id, uint32_t* first, uint32_t* last) {
    MemArchive* a = Of(archive);
    Lock hold(a->m_lock);
    // Finds the first stream of the id or, failing that, of a later id. With streams 5/1 and 9/0,
    // id 5 lands on 5/1 and answers 5 to 5, while id 6 lands on 9/0 and answers 0 to 0.
    auto it = a->m_streams.lower_bound({id, 0});
    bool has = it != a->m_streams.end() && it->first.first == id;
    *first = *last = has ? id : 0;
  }
  static void SetAutoCommit(void* archive, bool on) {
    Lock hold(Of(archive)->m_lock);
    Of(archive)->m_autoCommit = on;
  }
  static uint64_t GetTime(void* archive) {
    Lock hold(Of(archive)->m_lock);
    return Of(archive)->m_time;
  }
  // For id 0, the archive's size: the bytes of all its streams.
  static uint64_t GetSize(void* archive, uint32_t id, uint32_t stream) {
    MemArchive* a = Of(archive);
    Lock hold(a->m_lock);
    if (id) {
      auto it = a->m_streams.find({id, stream});
      // A stream that is not ready yet already tells its size.
      return it == a->m_streams.end() ? 0 : it->second.bytes.size();
    }
    uint64_t total = 0;
    for (const auto& [key, s] : a->m_streams) total += s.bytes.size();
    return total;
  }
};

namespace {
// The entries go by position and have to keep the order of FileArchiveLayer's members, so
// IsPathOpen comes last although it is defined near Open.
const FileArchiveLayer kLayer = {
    MemArchiveLayer::Open,        MemArchiveLayer::Release,     MemArchiveLayer::OpenFile,
    MemArchiveLayer::CloseFile,   MemArchiveLayer::IsFileReady, MemArchiveLayer::ReadFile,
    MemArchiveLayer::FreeData,    MemArchiveLayer::WriteFile,   MemArchiveLayer::DeleteFile,
    MemArchiveLayer::HasStream,   MemArchiveLayer::GetIdRange,  MemArchiveLayer::SetAutoCommit,
    MemArchiveLayer::GetTime,     MemArchiveLayer::GetSize,     MemArchiveLayer::IsPathOpen,
};
}  // namespace

// The time begins where FakeClock's file time does but is a value of its own: moving the clock
// does not move it.
MemArchive::MemArchive() : m_time(FakeClock::kStartFileTime) {
  MemArchive* none = nullptr;
  if (!s_archive.compare_exchange_strong(none, this)) {
    SupportFail(__FILE__, __LINE__, "MemArchive: another archive layer is installed");
    return;
  }
  m_previousLayer = FileGetArchiveLayer();
  FileSetArchiveLayer(&kLayer);
}

MemArchive::~MemArchive() {
  // An instance that was refused in the constructor installed nothing and must not take down the
  // one in place.
  if (s_archive.load() != this) return;
  // The layer goes back before s_archive is cleared, because Open and FreeData use that pointer
  // without a null check.
  FileSetArchiveLayer(m_previousLayer);  // the program's own layer, where the binary has one
  s_archive.store(nullptr);
}

void MemArchive::Add(uint32_t id, uint32_t stream, Bytes bytes, bool ready) {
  std::lock_guard<std::mutex> hold(m_lock);
  // An entry that exists keeps its failure settings and counts; only the bytes and the ready state
  // change.
  Stream& s = m_streams[{id, stream}];
  s.bytes = std::move(bytes);
  s.ready = ready;
  m_changed.notify_all();
}

bool MemArchive::Remove(uint32_t id, uint32_t stream) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Notifying before the erase is fine: a woken reader cannot look until the lock is released.
  m_changed.notify_all();
  return m_streams.erase({id, stream}) != 0;
}

bool MemArchive::Has(uint32_t id, uint32_t stream) const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_streams.count({id, stream}) != 0;
}

MemArchive::Bytes MemArchive::Get(uint32_t id, uint32_t stream) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_streams.find({id, stream});
  return it == m_streams.end() ? Bytes() : it->second.bytes;
}

void MemArchive::SetReady(uint32_t id, uint32_t stream, bool ready) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_streams.find({id, stream});
  // An unknown stream is ignored here and in FailReads.
  if (it != m_streams.end()) it->second.ready = ready;
  m_changed.notify_all();
}

void MemArchive::FailReads(uint32_t id, uint32_t stream, bool fail) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_streams.find({id, stream});
  if (it != m_streams.end()) it->second.failRead = fail;
}

void MemArchive::FailWrites(uint32_t id, uint32_t stream, bool fail) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Makes the entry if there is none, so that even a first write can fail; Has then answers true
  // for it. FailOpens does the same.
  m_streams[{id, stream}].failWrite = fail;
}

void MemArchive::FailOpens(uint32_t id, uint32_t stream, bool fail) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_streams[{id, stream}].failOpen = fail;
}

void MemArchive::FailOpen(uint32_t error) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_openError = error;
}

void MemArchive::SetTime(uint64_t fileTime) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_time = fileTime;
}

uint32_t MemArchive::OpenFlags() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_openFlags;
}
int MemArchive::OpenFiles() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_openFiles;
}
int MemArchive::Opens(uint32_t id, uint32_t stream) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = m_streams.find({id, stream});
  // The count belongs to the entry, so removing the stream starts it again from 0.
  return it == m_streams.end() ? 0 : it->second.opens;
}
int MemArchive::LockedData() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Back at 0 once every successful read has had its FreeData.
  return m_lockedData;
}
int MemArchive::WaitingReaders(uint32_t id, uint32_t stream) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_streams.find({id, stream});
  // A reader of a ready stream raises and lowers this count under one hold of the lock, so a value
  // above 0 means a reader really is blocked, and a test can wait for that before it calls
  // SetReady.
  return it == m_streams.end() ? 0 : it->second.waiting;
}
bool MemArchive::AutoCommit() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_autoCommit;
}
bool MemArchive::Released() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_released;
}
