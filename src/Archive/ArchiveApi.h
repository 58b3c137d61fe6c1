#pragma once
// The data archive core: one file holds every logical file of the game's
// content, named by nonzero 32-bit ids, each with up to 256 streams. The core
// keeps the header, the file table, the directory of ids and the free space,
// and commits changes so that the file on disk always describes one complete
// state: data is never overwritten in place, every commit writes a new table,
// and space freed by a change is reused only after a later commit is on disk.
//
// The core has no lock: the file-system layer calls every entry point under
// its own lock. It reaches the disk only through the procedures given at open.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "stored records are little-endian");

// ---- Stored records ----------------------------------------------------------

constexpr uint32_t ARCHIVE_MAGIC = 0x1A425133;      // "3QB" 0x1A
constexpr uint32_t ARCHIVE_MFT_MAGIC = 0x1A74664D;  // "Mft" 0x1A
constexpr uint32_t ARCHIVE_HEADER_SIZE = 32;
constexpr uint32_t ARCHIVE_BLOCK_SIZE = 512;       // of every archive this program creates
constexpr uint32_t ARCHIVE_MAX_BLOCK_SIZE = 65536;
constexpr uint32_t ARCHIVE_RESERVED_ENTRIES = 16;  // entries 0-15; files from 16 up
constexpr uint32_t ARCHIVE_ENTRY_HEADER = 1;
constexpr uint32_t ARCHIVE_ENTRY_DIR = 2;
constexpr uint32_t ARCHIVE_ENTRY_MFT = 3;

constexpr uint32_t ARCHIVE_FLAG_CHANGING = 1;  // header: changes under way
constexpr uint32_t ARCHIVE_FLAG_REPAIR = 2;    // header: the next open repairs

constexpr uint8_t MFT_FLAG_USED = 1;
constexpr uint8_t MFT_FLAG_HEAD = 2;

struct ArchiveHeader {
  uint32_t magic;
  uint32_t headerSize;
  uint32_t blockSize;
  uint32_t headerCrc;  // Crc32 of bytes 0-11; bytes 16-31 are rewritten in place
  uint64_t tableOffset;
  uint32_t tableSize;
  uint32_t flags;
};
static_assert(sizeof(ArchiveHeader) == 32);
static_assert(offsetof(ArchiveHeader, tableOffset) == 16);

struct MftEntry {
  uint64_t offset;  // block-aligned start of the extent; meaningless when size is 0
  uint32_t size;    // stored bytes, trailer included
  uint16_t trailerLength;
  uint8_t flags;    // MFT_FLAG_*
  uint8_t stream;
  uint32_t next;    // next entry of the same file; 0 ends the chain
  uint32_t crc;     // Crc32 of the stored bytes
};
static_assert(sizeof(MftEntry) == 24);
static_assert(offsetof(MftEntry, next) == 16);

struct ArchiveDirSlot {
  uint32_t fileId;  // 0: a free slot
  uint32_t entry;   // head entry of the file
};
static_assert(sizeof(ArchiveDirSlot) == 8);

// ---- Disk procedures ------------------------------------------------------------

// Completion notices of queued operations (ArchiveOnFileEvent).
constexpr uint32_t ARCHIVE_NOTICE_FLUSH = 0;
constexpr uint32_t ARCHIVE_NOTICE_READ = 1;
constexpr uint32_t ARCHIVE_NOTICE_MARKER = 2;
constexpr uint32_t ARCHIVE_NOTICE_WRITE = 3;

// The six procedures through which the core reaches its disk file. The
// immediate ones return 0 or the platform code of the failure (a short read
// is a failure). The queued ones complete later, in the order queued, with a
// notice to ArchiveOnFileEvent; the queued write copies the bytes it needs
// (the core may change them as soon as it returns). A read-only file has no
// writeNow, write, flush or marker.
struct ArchiveProcs {
  void* user;
  uint32_t (*readNow)(void* user, uint64_t offset, void* buffer, uint32_t size);
  uint32_t (*writeNow)(void* user, uint64_t offset, const void* data, uint32_t size);
  void (*readStream)(void* user, uint32_t entry, uint64_t offset, uint32_t size, void* buffer);
  void (*write)(void* user, uint64_t offset, const void* data, uint32_t size);
  void (*flush)(void* user);
  void (*marker)(void* user);
};

// Reports the progress of a repair: units done of a total (a unit is a MiB
// of the file scanned or its share of the streams read back).
using ArchiveProgressFn = void (*)(uint32_t done, uint32_t total);

// ---- Entry points ------------------------------------------------------------------

struct ArchiveCore;

// Loads the archive in the file (`diskSize` bytes long). When the recorded
// table cannot be used or a repair was asked for, the archive is rebuilt from
// the newest table found in the file, every file with a damaged stream is
// dropped, and a writable archive commits the result at once; a damaged
// header is such a case too (a writable archive writes it anew). A file too
// short for a header, or holding no usable table, gets a new empty archive
// when `writable`, else the result is null with *error 0. A failed disk operation
// gives null with *error set to its platform code and leaves the file as it
// was; it is never taken for damage.
ArchiveCore* ArchiveOpen(bool writable, const ArchiveProcs* procs, uint64_t diskSize,
                         ArchiveProgressFn progress, uint32_t* error);
// Frees the core and returns the end of used space, where the caller sets the
// file's end when anything was changed. Every commit begun must have completed
// (or failed) first.
uint64_t ArchiveClose(ArchiveCore* core);

// The entry index of the stream, or 0 when the id is unknown or has no such stream.
uint32_t ArchiveLookupStream(const ArchiveCore* core, uint32_t fileId, uint8_t stream);
// False when absent; else the entry, its stored size (trailer included) and trailer length.
bool ArchiveStreamInfo(const ArchiveCore* core, uint32_t fileId, uint8_t stream, uint32_t* entry,
                       uint32_t* size, uint32_t* trailerLength);
// Queues a read of the entry's stored bytes into `buffer` (at least size bytes).
void ArchiveReadStream(ArchiveCore* core, uint32_t entry, void* buffer);
// Stores `size` bytes (the last `trailerLength` of them the trailer) as the
// stream's new contents; returns its entry, or 0 when the core has failed.
uint32_t ArchiveWriteStream(ArchiveCore* core, uint32_t fileId, uint8_t stream, const void* data,
                            uint32_t size, uint32_t trailerLength);
// 1 when the id was known and is removed (its file goes with its last id,
// or once no entry of it is held), else 0.
int ArchiveDeleteId(ArchiveCore* core, uint32_t fileId);
// Holds of the file-system layer on the entries of the streams it has open:
// a file whose last id goes while one of its entries is held keeps its
// entries and space, named by no id, until the last hold is released, so
// that no read of it meets reused space and no new stream takes its entry.
void ArchiveHoldEntry(ArchiveCore* core, uint32_t entry);
void ArchiveReleaseEntry(ArchiveCore* core, uint32_t entry);
// Makes `newId` name the file of `existingId`: 1, or 0 when that id is unknown.
int ArchiveLinkId(ArchiveCore* core, uint32_t newId, uint32_t existingId);
// The smallest and largest ids naming the id's file; false (0 and 0) when unknown.
bool ArchiveIdRange(const ArchiveCore* core, uint32_t fileId, uint32_t* minId, uint32_t* maxId);

struct ArchiveFileInfo {
  uint64_t offset;
  uint32_t size;  // stored size, trailer included
  uint8_t stream;
  uint8_t marks;  // 0 when listed
  uint32_t minId;
  uint32_t maxId;
};
// Appends one row per stream of every file (head first), files in the order
// of the directory's hash index.
void ArchiveListFiles(const ArchiveCore* core, Array<ArchiveFileInfo>* rows);

// While off, changes accumulate; turning it on commits pending changes.
void ArchiveSetAutoCommit(ArchiveCore* core, bool on);
// Marks the archive for repair at its next open.
void ArchiveRequestRepair(ArchiveCore* core);
// Every completion notice of the archive's disk file, with the operation's
// result (0 or the platform code of its failure).
void ArchiveOnFileEvent(ArchiveCore* core, uint32_t notice, uint32_t result);
// 0, or the platform code of the disk failure that stopped the core. A failed
// core refuses writes, deletes and links (they return 0 and change nothing).
uint32_t ArchiveGetError(const ArchiveCore* core);
