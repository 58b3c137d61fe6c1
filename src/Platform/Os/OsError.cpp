// The thread's last error and the system's texts for error numbers.
#include "Platform/Os/OsErrorApi.h"

#include "Base/rtl/AssertApi.h"

#include <cerrno>

namespace {

// Kept per thread, so a failure on one thread cannot overwrite the code another thread is about to
// read. Each thread starts at OS_ERROR_SUCCESS.
thread_local uint32_t t_lastError = OS_ERROR_SUCCESS;

struct ErrorText {
  uint32_t error;
  const char* text;
};

// OsFormatError searches this by number and stops at the first match, so row order does not matter
// while the numbers stay unique. Each result of OsErrorFromErrno has a row here; a new result
// there needs one too, or its text comes out empty.
const ErrorText kErrorTexts[] = {
    {OS_ERROR_SUCCESS, "The operation completed successfully."},
    {OS_ERROR_INVALID_FUNCTION, "Incorrect function."},
    {OS_ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {OS_ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {OS_ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {OS_ERROR_ACCESS_DENIED, "Access is denied."},
    {OS_ERROR_INVALID_HANDLE, "The handle is invalid."},
    {OS_ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {OS_ERROR_NO_MORE_FILES, "There are no more files."},
    {OS_ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {OS_ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {OS_ERROR_FILE_EXISTS, "The file exists."},
    {OS_ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {OS_ERROR_DISK_FULL, "There is not enough space on the disk."},
    {OS_ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {OS_ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {OS_ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {OS_ERROR_BUSY, "The requested resource is in use."},
    {OS_ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {OS_ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {OS_ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {OS_ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

}  // namespace

uint32_t OsGetLastError() {
  return t_lastError;
}

// A plain store: the value stays until the thread's next call, so a code read after a successful
// operation may belong to an earlier failure.
void OsSetLastError(uint32_t error) {
  t_lastError = error;
}

// Several errno values share one result, so the original errno cannot be recovered from it.
uint32_t OsErrorFromErrno(int err) {
  switch (err) {
    case 0: return OS_ERROR_SUCCESS;
    case ENOENT: return OS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return OS_ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: return OS_ERROR_ACCESS_DENIED;
    // Gives the "already exists" number, not OS_ERROR_FILE_EXISTS, which has its own row in the
    // text table; callers must compare with the former.
    case EEXIST: return OS_ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return OS_ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return OS_ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: case EDQUOT: return OS_ERROR_DISK_FULL;
    case EBUSY: case ETXTBSY: return OS_ERROR_SHARING_VIOLATION;
    case EMFILE: case ENFILE: return OS_ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return OS_ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return OS_ERROR_INVALID_PARAMETER;
    case EBADF: return OS_ERROR_INVALID_HANDLE;
    case ELOOP: return OS_ERROR_CANT_RESOLVE_FILENAME;
    case EILSEQ: return OS_ERROR_INVALID_NAME;
    // An errno without a case still becomes a failure code, never OS_ERROR_SUCCESS.
    default: return OS_ERROR_GEN_FAILURE;
  }
}

// A text that does not fit is cut, and the result is the length copied, not the length needed:
// with size 4, "The file exists." gives "The" and 3.
int OsFormatError(uint32_t error, int size, wchar* buffer) {
  EDASSERT(buffer);
  EDASSERT(size > 0);
  buffer[0] = 0;
  for (const ErrorText& e : kErrorTexts) {
    if (e.error != error) continue;
    int n = 0;
    // One element stays reserved for the terminator. With size 1 nothing is copied and the result
    // is 0, the same as for an unknown code.
    for (const char* p = e.text; *p && n < size - 1; ++p)
      buffer[n++] = (*p == '\r' || *p == '\n') ? u' ' : wchar(*p);
    buffer[n] = 0;
    return n;
  }
  return 0;
}
