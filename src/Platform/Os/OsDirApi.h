#pragma once
// Files and folders by system path: the program's own path, full paths, the
// current, temporary and documents folders, listing, creating and removing
// folders, and free disk space. Failures set the thread's last error
// (OsErrorApi.h) with the system's error numbers.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsPathApi.h"

// File attributes as the system stores and compares them.
constexpr uint32_t OS_FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t OS_FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t OS_FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t OS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t OS_FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t OS_FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t OS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t OS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// -- Thin calls with 16-bit arguments (results as the system call's) ---------

// The full path of a module's file (null: the program's own). Returns the
// length, or 0 and an empty buffer on failure or when it does not fit.
int OsGetModuleFileName(void* module, wchar* buffer, int size);
// The absolute form of a path ("." and ".." resolved, '\' separators; a path
// without drive is taken from the current folder). Returns the length; when
// the buffer is too small, the size needed (terminator included) and the
// buffer is untouched; 0 on failure. *filePart (when given) receives the last
// component in the buffer, or null when the path ends in a separator.
int OsGetFullPathName(const wchar* name, int size, wchar* buffer, wchar** filePart);
// The temporary folder with a trailing separator; length, or needed size.
int OsGetTempPath(int size, wchar* buffer);
// The user's documents folder, created when missing. A size below 260 is a
// programming error; returns the length, or 0 and an empty buffer.
int OsGetPersonalFolder(int size, wchar* buffer);
// The current folder; length, or needed size when the buffer is too small.
int OsGetCurrentDirectory(int size, wchar* buffer);
bool OsSetCurrentDirectory(const wchar* path);
bool OsCreateDirectory(const wchar* path);
bool OsRemoveDirectory(const wchar* path);
uint32_t OsGetFileAttributes(const wchar* path);
// Only the read-only attribute changes anything here.
bool OsSetFileAttributes(const wchar* path, uint32_t attributes);
bool OsDeleteFile(const wchar* path);
// Fails with "already exists" when the target exists.
bool OsMoveFile(const wchar* from, const wchar* to);
// Moves `from` over `to` in one step, for writing a file whole beside it and
// then putting it in place: `to` names the old file or the new one at every
// moment, never neither. `from` takes the permission bits of the file it
// replaces (when there is one) and, where the caller may give them, its owner
// and group; the folder is flushed so that the move outlasts a crash. A `to`
// that is a folder, a symbolic link or a file with other (hard) links is
// refused ("access denied"): the move would put the new file in place of the
// link, or part it from its other names. On failure `from` stays where it was.
bool OsReplaceFile(const wchar* from, const wchar* to);

// Opening files. Access bits and dispositions as the system numbers them;
// the sharing word is accepted for callers but POSIX has no sharing modes.
constexpr uint32_t OS_GENERIC_READ = 0x80000000;
constexpr uint32_t OS_GENERIC_WRITE = 0x40000000;
constexpr uint32_t OS_CREATE_NEW = 1;
constexpr uint32_t OS_CREATE_ALWAYS = 2;
constexpr uint32_t OS_OPEN_EXISTING = 3;
constexpr uint32_t OS_OPEN_ALWAYS = 4;
constexpr uint32_t OS_TRUNCATE_EXISTING = 5;
// A file descriptor, or -1 with the last error set.
int OsCreateFile(const wchar* path, uint32_t access, uint32_t sharing, uint32_t disposition,
                 uint32_t flags);

// Times are counts of 100 ns since 1 January 1601 (the stored file-time form).
struct OsFindData {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint64_t size;
  wchar name[OS_MAX_PATH];
};
struct OsFindState;
using OsFindHandle = OsFindState*;
// The entries of a folder that match a pattern ('*' and '?', ignoring case;
// "*.*" matches every name), "." and ".." included, in order of their names
// ignoring case. Null with "file not found" when nothing matches and "path
// not found" when the folder does not exist.
OsFindHandle OsFindFirstFile(const wchar* pattern, OsFindData* data);
bool OsFindNextFile(OsFindHandle handle, OsFindData* data);  // false: "no more files"
void OsFindClose(OsFindHandle handle);

// -- Paths, folders and disk space -------------------------------------------

// The full path of a module's file (null: the program's own). A null buffer
// or a size of 0 is a programming error; on failure the buffer is emptied and
// the failure logged.
void GetModuleName(void* module, wchar* buffer, int size);
void OsGetExePath(wchar* buffer, int size);

// The absolute form of a path: 1, or 0 with an empty output when the result
// is empty or does not fit. The output may be the input.
int OsGetFullPath(wchar* out, const wchar* path, int size);
// As OsGetFullPath with a relative path taken inside the given folder; 0 and
// an empty output when that folder cannot be entered.
int OsGetFullPathFrom(wchar* out, const wchar* path, int size, const wchar* directory);
inline int OsPathResolveIn(wchar* out, const wchar* path, int size, const wchar* directory) {
  return OsGetFullPathFrom(out, path, size, directory);
}

// The current folder; emptied and logged on failure or when it does not fit.
void GetDir(wchar* buffer, int size);
// The temporary folder's length; on failure "C:\temp\" and 0.
int OsGetTempDir(wchar* buffer, int size);
// The user's documents folder (created when missing); emptied and logged on failure.
void GetPersonalDir(wchar* buffer, int size);
int OsSetCurrentDir(const wchar* path);
int OsSetCurrentDirToExe();

// One entry found by PathFindFiles.
constexpr uint32_t OS_FOUND_FILE = 1;
constexpr uint32_t OS_FOUND_DIR = 2;
constexpr uint32_t OS_FOUND_HIDDEN = 4;
constexpr uint32_t OS_FOUND_SYSTEM = 8;
struct OsFoundFile {
  uint32_t kind;           // OS_FOUND_FILE or OS_FOUND_DIR, plus HIDDEN and SYSTEM
  uint64_t size;
  uint64_t lastWriteTime;  // 100 ns since 1601
  wchar path[OS_MAX_PATH];
};
// Flags of PathFindFiles.
constexpr uint32_t PATH_FIND_FILES = 1;
constexpr uint32_t PATH_FIND_DIRS = 2;  // never "." and ".."
constexpr uint32_t PATH_FIND_HIDDEN = 4;
constexpr uint32_t PATH_FIND_SYSTEM = 8;
constexpr uint32_t PATH_FIND_RECURSE = 16;  // also when the pattern holds "**"
// Calls `found` for every entry that matches the pattern, depth first when
// recursing (symbolic links to folders are listed, never entered).
using PathFoundProc = void (*)(const OsFoundFile& entry, void* user);
void PathFindFilesEach(const wchar* pattern, uint32_t flags, PathFoundProc found, void* user);
// Appends the entries to the list; a growth step below 64 is raised to 64.
void PathFindFiles(Array<OsFoundFile>& list, const wchar* pattern, uint32_t flags);

// Flags of OsPathCreateDirs and OsPathRemoveDirs.
constexpr uint32_t OS_DIRS_ALL_LEVELS = 1;    // create every missing level / remove empty parents
constexpr uint32_t OS_DIRS_MUST_BE_NEW = 2;   // the folder must not exist yet
constexpr uint32_t OS_DIRS_SYSTEM_ERRORS = 4; // return the system's error numbers
constexpr uint32_t OS_DIRS_HAS_FILE_NAME = 8; // the path ends in a file name, removed first
// 0 on success. Without OS_DIRS_SYSTEM_ERRORS: 1 failure, 2 access denied,
// 3 a file of that name exists, 4 the folder exists (with OS_DIRS_MUST_BE_NEW).
uint32_t OsPathCreateDirs(const wchar* path, uint32_t flags);
void OsPathRemoveDirs(const wchar* path, uint32_t flags);

// 1 when the path exists and is not a folder.
int OsFileExists(const wchar* path);
// 1 when the file was deleted.
int OsFileDelete(const wchar* path);

// 1 and the bytes free for the caller, or 0 and 0.
int OsGetDiskFree(const wchar* path, uint64_t* freeBytes);
