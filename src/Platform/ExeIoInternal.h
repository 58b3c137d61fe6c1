#pragma once
// Shared between the portable entry points and the platform layer that fills
// the procedure table.
#include "Platform/ExeIoApi.h"

#include <string>

// Fills the table; a second fill is a fatal assertion.
void ExeIoFillProcs(const ExeIoProcs& procs);

// Whether a system path is already in its full form: rooted, with no "." or
// ".." component and no empty one.
bool ExeIoIsFullPath(const wchar* path);
// The POSIX path for a system path: the one place where the file procedures
// turn the system's paths into the names the operating system is given.
std::string ExeIoPosixPath(const wchar* path);
bool ExeIoDeletePath(const wchar* path);
