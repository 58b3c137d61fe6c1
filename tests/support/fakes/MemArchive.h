#pragma once
// An archive layer in memory, registered with FileSetArchiveLayer while it
// lives: streams by (file id, stream) that the test adds and removes, a ready
// switch per stream (FileIsReady answers it; FileLockData waits for it, as a
// download would be waited for), and read and write failures on request. It
// stands for one archive: every FileOpenArchive opens it.
#include "Base/rtl/FileApi.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class MemArchive {
 public:
  using Bytes = std::vector<uint8_t>;

  MemArchive();
  ~MemArchive();
  MemArchive(const MemArchive&) = delete;
  MemArchive& operator=(const MemArchive&) = delete;

  // Adds or replaces a stream; a stream that is not ready is found but its
  // contents wait for SetReady.
  void Add(uint32_t id, uint32_t stream, Bytes bytes, bool ready = true);
  bool Remove(uint32_t id, uint32_t stream);
  bool Has(uint32_t id, uint32_t stream) const;
  // The stream's bytes; empty when there is no such stream.
  Bytes Get(uint32_t id, uint32_t stream) const;
  void SetReady(uint32_t id, uint32_t stream, bool ready);
  // Reads of the stream give nothing (as a corrupt entry does); writes to it
  // fail (a stream that does not exist yet included).
  void FailReads(uint32_t id, uint32_t stream, bool fail);
  void FailWrites(uint32_t id, uint32_t stream, bool fail);
  // Opening the stream fails, for reading and for writing (a stream that
  // does not exist is listed, empty, from then on).
  void FailOpens(uint32_t id, uint32_t stream, bool fail);
  // The next FileOpenArchive fails with this error (0: opens).
  void FailOpen(uint32_t error);
  void SetTime(uint64_t fileTime);

  // What the file layer did with it.
  uint32_t OpenFlags() const;    // of the last archive open
  int OpenFiles() const;         // streams opened and not closed
  int Opens(uint32_t id, uint32_t stream) const;  // times the stream was opened
  int LockedData() const;        // contents handed out and not given back
  int WaitingReaders(uint32_t id, uint32_t stream) const;
  bool AutoCommit() const;
  bool Released() const;         // the archive's last handle went

  // Longest a read waits for a stream to become ready before it is reported.
  static constexpr int kReadyWaitSeconds = 10;

 private:
  struct Stream {
    Bytes bytes;
    bool ready = true;
    bool failRead = false;
    bool failWrite = false;
    bool failOpen = false;
    int waiting = 0;
    int opens = 0;
  };
  using Key = std::pair<uint32_t, uint32_t>;
  friend struct MemArchiveLayer;

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<Key, Stream> m_streams;
  uint32_t m_openError = 0;
  uint32_t m_openFlags = 0;
  uint64_t m_time = 0;
  int m_openFiles = 0;
  int m_lockedData = 0;
  bool m_autoCommit = true;
  bool m_released = false;
  std::u16string m_path;  // the full path while open
  const FileArchiveLayer* m_previousLayer = nullptr;
};
