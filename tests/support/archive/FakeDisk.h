#pragma once
// A disk file in memory for the archive layers: the file as bytes, queued
// operations carried out in order when the test steps them, a record of every
// operation, failure of any operation on request, and the images the file
// would hold after a crash.
//
// Two faces: the archive core's six procedures (Procs), and the file slots of
// the platform procedure table (FakeDiskPlatform, for the file-system layer).
// Free of GoogleTest, so fuzz targets and tools can use it too.
#include "Archive/ArchiveApi.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

enum class FakeDiskOpKind : uint8_t {
  Flush = ARCHIVE_NOTICE_FLUSH,
  Read = ARCHIVE_NOTICE_READ,
  Marker = ARCHIVE_NOTICE_MARKER,
  Write = ARCHIVE_NOTICE_WRITE,
  ReadNow,   // immediate: completes when issued
  WriteNow,  // immediate
  SetEnd,    // immediate: the file's end moves to `offset`
};

struct FakeDiskOp {
  FakeDiskOpKind kind = FakeDiskOpKind::Flush;
  uint64_t offset = 0;
  uint32_t size = 0;
  std::vector<uint8_t> data;  // what a write carries
  void* buffer = nullptr;     // where a queued read goes
  uint32_t entry = 0;         // the entry a stream read was asked for
  uint32_t tag = 0;           // from FakeDisk::tagger when issued
  bool setsEnd = false;       // a flush that also moves the file's end to `offset`
  void* requestData = nullptr;  // the platform face's caller pointer
  uint32_t requestId = 0;       // the platform face's request id
  uint32_t notifyFlag = 0;      // the platform face: completion procedure wanted
  uint32_t result = 0;        // 0 or the platform code of its failure
  bool done = false;
};

bool FakeDiskIsWrite(const FakeDiskOp& op);

// The result of a short read (the platform's end-of-file code).
constexpr uint32_t FAKE_DISK_SHORT_READ = 38;
constexpr uint32_t FAKE_DISK_SECTOR = 512;

class FakeDisk {
 public:
  FakeDisk() = default;
  explicit FakeDisk(std::vector<uint8_t> bytes) : file(bytes), base_(std::move(bytes)) {}
  FakeDisk(const FakeDisk&) = delete;
  FakeDisk& operator=(const FakeDisk&) = delete;

  std::vector<uint8_t> file;       // the contents as of the completed operations
  std::vector<FakeDiskOp> ops;     // every operation, in the order issued
  std::vector<size_t> completed;   // indices into ops, in the order completed
  bool readOnly = false;           // Procs() then leaves out the writing procedures
  // Whether the platform's reads from the system's cache (EXE_FILE_CACHED)
  // succeed, as on a warm disk; when false they would wait, as on a cold one.
  bool cached = false;

  // Called for an operation about to be carried out (its index in ops): the
  // failure code to give it, or 0. A failed write changes nothing.
  std::function<uint32_t(const FakeDiskOp&, size_t)> fail;
  // Gives each operation its tag when issued (e.g. the archive's generation).
  std::function<uint32_t()> tagger;
  // Completion notice of a queued operation (e.g. ArchiveOnFileEvent).
  std::function<void(uint32_t notice, uint32_t result)> notify;
  // Called with the index of each queued operation as it completes, before notify.
  std::function<void(size_t index)> onCompleted;

  ArchiveProcs Procs();
  size_t Pending() const { return queue_.size(); }
  // Carries out the oldest queued operation; false when none is queued.
  bool Step();
  // Steps until nothing is queued, including what notices queue meanwhile.
  void RunAll();
  void SetEnd(uint64_t end);
  // The file as it was before the first recorded operation.
  const std::vector<uint8_t>& Base() const { return base_; }

  // Immediate and queued operations as the procedures issue them.
  uint32_t ReadNow(uint64_t offset, void* buffer, uint32_t size);
  uint32_t WriteNow(uint64_t offset, const void* data, uint32_t size);
  size_t Queue(FakeDiskOp op);

 private:
  size_t Record(FakeDiskOp op);
  uint32_t Carry(size_t index);

  std::vector<uint8_t> base_;
  std::deque<size_t> queue_;
};

// Applies one completed operation to an image (failed writes change nothing).
void FakeDiskApply(std::vector<uint8_t>* image, const FakeDiskOp& op);
// Applies a write to only the 512-byte sectors of the file chosen by `keep`.
void FakeDiskApplySectors(std::vector<uint8_t>* image, const FakeDiskOp& op,
                          const std::function<bool(uint64_t sector)>& keep);

// Crash images. `prefix` counts completed operations (FakeDisk::completed).
std::vector<uint8_t> FakeDiskImageAfter(const FakeDisk& disk, size_t prefix);
// What the file might hold after a crash following `prefix` completed
// operations when writes that no completed flush covers are lost: each such
// write lands whole, is dropped, or lands torn (some of its sectors only).
// `applied`, when given, receives for each completed operation in the prefix
// whether it landed whole.
std::vector<uint8_t> FakeDiskTornImage(const FakeDisk& disk, size_t prefix, std::mt19937& rng,
                                       std::vector<bool>* applied = nullptr);
