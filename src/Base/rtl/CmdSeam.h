#pragma once
// Temporary file access for the command parser and profiles until the file
// module is on main; both then read and write through FileOpen.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypes.h"
#include "Base/rtl/MemApi.h"

// The whole contents of a file named by a path; false when it cannot be read.
bool CmdSeamReadFile(const wchar* path, Array<uint8_t>* bytes);
// Replaces the file's contents; false when it cannot be written.
bool CmdSeamWriteFile(const wchar* path, const void* data, size_t size);
