#pragma once
// The file-system layer of the data archive: opens archive files through the
// platform file procedures, shares each open archive among its users, keeps
// stream contents in reference-counted data buffers, reads them verified and
// decompressed, compresses what is written, and bounds the bytes in flight.
// Every entry point runs under one process-wide lock, the file-system lock;
// completions of queued operations take it on the worker threads.
//
// The file interface (Base/rtl/FileApi.h) reaches this layer through the
// table this module registers at start-up; other modules use the interface.
#include "Archive/ArchiveApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/BaseTypesApi.h"

struct ExeArchiveFile;

// Open flags of ExeArchiveOpen.
constexpr uint32_t EXE_ARCHIVE_WRITABLE = 2;  // create, commit repairs, request repairs
constexpr uint32_t EXE_ARCHIVE_READ_ONLY = 8;

// Error codes beyond the platform's.
constexpr uint32_t EXE_ERROR_NO_ARCHIVE = 6;  // the file opened but holds no usable archive

// Stream open flags of ExeArchiveOpenFile.
constexpr uint32_t EXE_STREAM_READ = 1;
constexpr uint32_t EXE_STREAM_WRITE = 2;

// Write flag: store the bytes as they are, without compression.
constexpr uint32_t EXE_STREAM_PLAIN = 1;

// Trailer record of a compressed stream: u16 length 8, u16 type, u32 size.
constexpr uint16_t EXE_TRAILER_SIZE_TYPE = 0x8001;
constexpr uint32_t EXE_TRAILER_SIZE_LENGTH = 8;
// Largest decompressed size accepted from a stored trailer.
constexpr uint32_t EXE_STREAM_MAX_SIZE = 256u << 20;
// The in-flight limit while archives are copied.
constexpr uint64_t EXE_COPY_PENDING_LIMIT = 64u << 20;

// Null with *error set on failure (5 when the path is open as a disk file,
// 6 when the file holds no usable archive, else the platform open's code;
// asking to write an archive that is open read-only gives its open code).
ExeArchiveFile* ExeArchiveOpen(const wchar* fullPath, uint32_t flags, uint32_t* error,
                               ArchiveProgressFn progress);
// Drops one reference; the last one closes the archive once its queued
// operations are done. Closing with streams open is a programming error.
void ExeFileRelease(ExeArchiveFile* archive);

bool ExeArchiveHasStream(ExeArchiveFile* archive, uint32_t id, uint32_t stream);
// Flags 0: whether the stream exists; EXE_STREAM_READ: opens it and starts
// reading its stored bytes (sets *opened); EXE_STREAM_WRITE: succeeds whether
// or not it exists. *opened must be 0.
bool ExeArchiveOpenFile(ExeArchiveFile* archive, uint32_t id, uint32_t stream, uint32_t flags,
                        uint32_t* opened);
// Releases what ExeArchiveOpenFile or ExeArchiveWriteFile opened when *opened is set.
// The flag names the stream object opened, so the close releases that object
// even when its id has since been deleted and written anew.
void ExeArchiveCloseFile(ExeArchiveFile* archive, uint32_t id, uint32_t stream, uint32_t* opened);
// True when the open stream's contents are not being read.
bool ExeArchiveIsFileReady(ExeArchiveFile* archive, uint32_t id, uint32_t stream);
// The contents of an open stream, verified and decompressed, followed by two
// zero bytes; waits for its read. Size 0 when the stored bytes are corrupt
// (the archive is then marked for repair when writable) or could not be
// read. Given back with ExeFileFreeData. Null when the stream is not open.
const void* ExeArchiveReadFile(ExeArchiveFile* archive, uint32_t id, uint32_t stream, uint32_t* size);
// The raw stored bytes of an open stream (trailer included) and their
// trailer length; as ExeArchiveReadFile otherwise.
const void* ExeArchiveReadRaw(ExeArchiveFile* archive, uint32_t id, uint32_t stream, uint32_t* size,
                              uint32_t* trailerLength);
void ExeFileFreeData(const void* data);
// Stores the data as the stream (compressed unless EXE_STREAM_PLAIN); opens
// the stream for the caller when *opened is 0. False when the archive is
// read-only or its disk has failed.
bool ExeArchiveWriteFile(ExeArchiveFile* archive, uint32_t id, uint32_t stream, const void* data,
                         uint32_t size, uint32_t flags, uint32_t* opened);
// Stores bytes already in stored form (a trailer of `trailerLength` bytes at
// the end) as the stream, as they are.
bool ExeArchiveWriteRaw(ExeArchiveFile* archive, uint32_t id, uint32_t stream, const void* data,
                        uint32_t size, uint32_t trailerLength);
// 1 when the id existed and is removed; 0 when absent or the archive cannot change.
int ExeArchiveDeleteFile(ExeArchiveFile* archive, uint32_t id);
int ExeArchiveLinkFile(ExeArchiveFile* archive, uint32_t newId, uint32_t existingId);
void ExeArchiveGetIdRange(ExeArchiveFile* archive, uint32_t id, uint32_t* first, uint32_t* last);
void ExeArchiveSetAutoCommit(ExeArchiveFile* archive, bool on);
void ExeArchiveListFiles(ExeArchiveFile* archive, Array<ArchiveFileInfo>* rows);
// The archive file's last-write time when it was opened.
uint64_t ExeArchiveGetTime(ExeArchiveFile* archive);
// The contents size of (id, stream); for id 0 the size of the archive file at open.
uint64_t ExeArchiveGetSize(ExeArchiveFile* archive, uint32_t id, uint32_t stream);
// 0, or the platform code of the disk failure that stopped the archive.
uint32_t ExeArchiveGetError(ExeArchiveFile* archive);
// True while an archive is open at the full path (ASCII case ignored).
bool ExeArchiveIsPathOpen(const wchar* fullPath);

// Waits (lock released, sleeping) while the bytes in flight are at or above `limit`.
void ExeFileWaitPending(uint64_t limit);
// 0: no limit.
void ExeFileSetPendingLimit(uint64_t limit);
uint64_t ExeFileGetPending();

// Checks a stream trailer: false when invalid; else *size is the decompressed
// size its 0x8001 record names (0: none, the bytes are stored as they are).
bool ExeArchiveCheckTrailer(const uint8_t* trailer, uint32_t length, uint32_t* size);

// Copies from `source` the files the destination lacks (whole files, under
// their ids). `progress` gets (user, bytes done, bytes total) after each
// stream and stops the copy when it returns 0 (*cancelled set). 0, or the
// error of the first write the destination refused.
using ExeCopyProgressFn = int (*)(uintptr_t user, uint64_t done, uint64_t total);
uint32_t ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                             ExeCopyProgressFn progress, uintptr_t user, bool* cancelled);
