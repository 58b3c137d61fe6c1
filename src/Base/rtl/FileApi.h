#pragma once
// One file interface over two stores: files on disk, named by paths, and
// files in the data archive, named by numeric file ids. A file id (with a
// stream number) is encoded as a short 16-bit name whose characters all lie
// at 0x100 and above, so every operation that takes a path also takes an
// archive file. Open files are HFile handles; an opened archive is an
// HArchive. One archive is the default archive for file ids.
//
// Failures that come from outside (missing files, bad paths, access and
// sharing problems, no default archive) are returned as null or 0 with an
// error code; misuse by the caller is a fatal assertion.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"

using HFile = HandleRec*;
using HArchive = HandleRec*;

// Error codes written to the caller's error out-parameter (untouched on
// success): 1 bad argument or no default archive; 2 no such file id, stream
// or disk file; 3 no full path can be formed, or a path error; 4 access
// denied or the file already exists; 5 the disk file is open; 6 the file
// holds no usable archive and may not be made anew.
constexpr uint32_t FILE_ERROR_NONE = 0;
constexpr uint32_t FILE_ERROR_ARGUMENT = 1;
constexpr uint32_t FILE_ERROR_NOT_FOUND = 2;
constexpr uint32_t FILE_ERROR_BAD_PATH = 3;
constexpr uint32_t FILE_ERROR_ACCESS = 4;
constexpr uint32_t FILE_ERROR_SHARING = 5;
constexpr uint32_t FILE_ERROR_NO_ARCHIVE = 6;

// Open flags. READ: the contents may be locked. WRITE: FileWrite allowed, a
// disk file is created when missing. REPLACE (disk files): a write replaces
// the whole file, which keeps its permissions; it is written beside the file
// and moved over it once on the disk, so a failed write leaves the old file
// (a link, or a folder that refuses new files, is written in place). Without
// it the write goes over the old bytes and a shorter one keeps the old tail.
// SHARED_READ (disk files): reading only, shared with other readers.
// SECRET (disk files): the contents hold a secret (a password): the copy
// kept of them is wiped before the heap gets it back.
constexpr uint32_t FILE_OPEN_READ = 1;
constexpr uint32_t FILE_OPEN_WRITE = 2;
constexpr uint32_t FILE_OPEN_REPLACE = 4;
constexpr uint32_t FILE_OPEN_SHARED_READ = 8;
constexpr uint32_t FILE_OPEN_SECRET = 0x10;

// ---- File ids as names -------------------------------------------------------

constexpr uint32_t FILE_ID_MAX = 0xFE010000;
constexpr uint32_t FILE_STREAM_MAX = 255;
constexpr int FILE_NAME_CHARS = 4;  // buffer of an encoded name, terminator included

// Encodes (id, stream 0): characters (id-1) mod 0xFF00 + 0x100 and
// (id-1) div 0xFF00 + 0x100, then the terminator. Id 0 or above FILE_ID_MAX
// is a programming error.
void FileIdToName(uint32_t id, wchar name[FILE_NAME_CHARS]);
// As FileIdToName; a stream other than 0 adds the character stream + 0x100.
void FileIdStreamToName(uint32_t id, uint32_t stream, wchar name[FILE_NAME_CHARS]);
// The id and stream of an encoded name; 0 and stream 0 for any other text
// (every ordinary path). A null name is a programming error.
uint32_t FileNameToId(const wchar* name, uint32_t* stream = nullptr);
inline uint32_t FileNameGetId(const wchar* name) { return FileNameToId(name); }

// ---- Opening ------------------------------------------------------------------

// A path or an encoded name. An encoded name opens (id, stream) in the
// default archive: error 1 without one, 2 when the archive has no such file.
// A path is made a full path of at most 260 characters (error 3 when that
// fails) and opened as a disk file (2 missing, 4 access denied, 5 open
// elsewhere in a conflicting way). A null path is a programming error.
HFile FileOpen(const wchar* path, uint32_t flags, uint32_t* error);
// (id, stream 0) in the default archive; errors 1 and 2.
HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error);
// (id, stream) in `archive`, or in the default archive when it is null.
// Asking for access the archive was not opened with is a programming error.
HFile FileOpenInArchive(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags,
                        uint32_t* error);

// Progress of an archive repair: (units done, total units).
using FileProgressProc = void (*)(uint32_t done, uint32_t total);
// Opens a data archive file on disk through the archive layer. An encoded
// name is a programming error; error 1 for a null path or when no archive
// layer is registered, 3 when no full path can be formed, else the layer's.
HArchive FileOpenArchive(const wchar* path, uint32_t flags, uint32_t* error,
                         FileProgressProc progress);
// Makes the archive the default for file ids. Only outside any event
// context (at start-up). The default is cleared when its object is
// destroyed, which must also happen outside any context.
void FileSetDefaultArchive(HArchive archive);
// Whether a default archive is set.
bool FileHasDefaultArchive();

// Closing is HandleClose: the object goes with its last handle, and its
// contents must not be locked then.

// ---- Contents -------------------------------------------------------------------

// Whether the contents are available without waiting. Requires FILE_OPEN_READ.
bool FileIsReady(HFile file);
// The whole contents (decompressed for archive files), followed by two zero
// bytes, and their size in bytes; each lock is undone by FileUnlockData.
// Null and size 0 when they cannot be read (logged; nothing is locked then).
// Requires FILE_OPEN_READ.
const void* FileLockData(HFile file, uint32_t* size);
// The contents as 16-bit text starting with the byte-order mark U+FEFF:
// text with the mark is handed out as it is, text with the byte-swapped mark
// is swapped, anything else is converted from the ANSI code page behind a
// new mark. `length` (optional) receives the 16-bit units, mark included; the
// text is terminated. Undone by FileUnlockData. Null when unreadable.
const wchar* FileLockTextW(HFile file, uint32_t* length);
// Decodes file contents as 16-bit text behind its byte-order mark: little-endian
// text with its mark is `data` itself (terminated when, as locked contents are,
// it is followed by two zero bytes); byte-swapped text is swapped, an odd last
// byte dropped; anything else is converted from the ANSI code page behind a new
// mark. *units counts 16-bit units, the mark included. *made is set when the
// text is a new terminated block, to be given back with ExeFileFreeText. Null
// when the text is too large to convert.
const wchar* ExeFileDecodeText(const void* data, uint32_t size, uint32_t* units, bool* made);
void ExeFileFreeText(const wchar* text);
// Gives back what FileLockData or FileLockTextW handed out.
void FileUnlockData(HFile file, const void* data);
// Replaces the whole contents. Requires FILE_OPEN_WRITE; null data (even
// with size 0) is a programming error. False (logged) when the write failed.
bool FileWrite(HFile file, const void* data, uint32_t size);
// The last-write time recorded when the file was opened (for a file in the
// archive, that of the archive file), in 100 ns units since 1601.
uint64_t FileGetTime(HandleRec* fileOrArchive);
// The size of the contents in bytes: of a disk file as last written or
// opened, of an archive file's stream, of an archive's disk file.
uint64_t FileGetSize(HandleRec* fileOrArchive);
// The archive layer's object behind the handle (archive or disk file).
void* FileGetObject(HandleRec* fileOrArchive);

// ---- Archive maintenance (null archive: the default archive) --------------------
// Without a default archive FileDeleteId and FileArchiveHasStream (as opening)
// find nothing and answer 0; the others' use of it is a programming error.

// 1 when deleted. An encoded name deletes the id from the default archive
// (error 1 without one, 2 when absent). A path is made a full path (error 3)
// and deleted on disk: 5 while it is open through this interface, 2 when it
// does not exist, 4 when the system refuses.
int FileDelete(const wchar* path, uint32_t* error);
int FileDeleteId(HArchive archive, uint32_t id);
bool FileArchiveHasStream(HArchive archive, uint32_t id, uint32_t stream);
bool FileArchiveHasName(HArchive archive, const wchar* name);
// The smallest and largest ids naming the same archive file as `id` (0 and 0
// when it has none).
void FileArchiveGetIdRange(HArchive archive, uint32_t id, uint32_t* first, uint32_t* last);
void FileArchiveSetAutoCommit(HArchive archive, bool on);

// Names other modules use for the same operations.
inline int FileArchiveDeleteId(HArchive archive, uint32_t id) { return FileDeleteId(archive, id); }
inline void FileArchiveSetWriteThrough(HArchive archive, bool on) {
  FileArchiveSetAutoCommit(archive, on);
}

// ---- The archive layer -----------------------------------------------------------

// The data archive module registers these procedures at start-up; until it
// does, archive ids find no default archive (error 1) and FileOpenArchive
// fails with error 1. `archive` is the layer's own object. Data handed out
// by readFile is given back with freeData.
struct FileArchiveLayer {
  // Opens the archive at a full path; null with *error on failure.
  void* (*open)(const wchar* fullPath, uint32_t flags, uint32_t* error, FileProgressProc progress);
  void (*release)(void* archive);
  // Opens (id, stream) for the FILE_OPEN_READ / FILE_OPEN_WRITE flags;
  // sets *opened when it opens the stream. False when not found.
  bool (*openFile)(void* archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* opened);
  // Releases what openFile or writeFile opened when *opened is set; clears it.
  void (*closeFile)(void* archive, uint32_t id, uint32_t stream, uint32_t* opened);
  bool (*isFileReady)(void* archive, uint32_t id, uint32_t stream);
  // The decompressed contents followed by two zero bytes; size 0 when corrupt.
  const void* (*readFile)(void* archive, uint32_t id, uint32_t stream, uint32_t* size);
  void (*freeData)(const void* data);
  bool (*writeFile)(void* archive, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                    uint32_t* opened);
  bool (*deleteFile)(void* archive, uint32_t id);
  bool (*hasStream)(void* archive, uint32_t id, uint32_t stream);
  void (*getIdRange)(void* archive, uint32_t id, uint32_t* first, uint32_t* last);
  void (*setAutoCommit)(void* archive, bool on);
  uint64_t (*getTime)(void* archive);
  // The contents size of (id, stream); for id 0, the size of the archive file.
  uint64_t (*getSize)(void* archive, uint32_t id, uint32_t stream);
  // True while the archive at a full path is open: the path is then refused
  // as a disk file, for opening and for deleting (FILE_ERROR_SHARING).
  bool (*isPathOpen)(const wchar* fullPath);
};
// Null removes the layer (tests). Registering while files are open through
// the previous layer is a programming error of the caller.
void FileSetArchiveLayer(const FileArchiveLayer* layer);
// The layer set now (null: none), so a test that stands in its own can put it back.
const FileArchiveLayer* FileGetArchiveLayer();
