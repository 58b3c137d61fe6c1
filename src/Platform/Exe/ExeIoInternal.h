#pragma once
// Shared between the portable entry points and the platform layer that fills
// the procedure table.
#include "Platform/Exe/ExeIoApi.h"

// Fills the table; a second fill is a fatal assertion.
void ExeIoFillProcs(const ExeIoProcs& procs);

// Whether a system path is already in its full form (equal, ignoring case and
// the kind of separator, to what OsGetFullPath makes of it).
bool ExeIoIsFullPath(const wchar* path);
// Whether a path names nothing this system reaches: a server share
// (\\server\share), or a path longer than the platform's limit. Such paths come
// from outside (settings, archives, the user) and are refused as bad paths.
bool ExeIoIsUnreachable(const wchar* path);
// The POSIX path for a system path; false when it does not fit.
bool ExeIoPosixPath(const wchar* path, char* out, size_t size);
bool ExeIoDeletePath(const wchar* path);
bool ExeIoReplacePath(const wchar* from, const wchar* to);
