#pragma once
// Shared between the portable entry points and the platform layer that fills
// the procedure table.
#include "Platform/ExeIoApi.h"

// Fills the table; a second fill is a fatal assertion.
void ExeIoFillProcs(const ExeIoProcs& procs);

// Whether a system path is already in its full form (equal, ignoring case and
// the kind of separator, to what OsGetFullPath makes of it).
bool ExeIoIsFullPath(const wchar* path);
// The POSIX path for a system path; false when it does not fit.
bool ExeIoPosixPath(const wchar* path, char* out, size_t size);
bool ExeIoDeletePath(const wchar* path);
