#pragma once
// Building and taking apart 16-bit file paths into a caller's buffer. Every
// function splits its input into work buffers before it writes, so the output
// may be the input path's buffer (never an extension's). Buffers are sized in
// characters; a result longer than the buffer is cut. A null buffer, a null
// input or a size of 0 is a programming error.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsPathApi.h"

// The drive and folder of the program's own file, with its trailing separator.
void PathGetExeDir(wchar* out, int size);
// The folder and file name joined (a separator between them where missing).
void PathJoin(wchar* out, const wchar* directory, const wchar* fileName, int size);
// The path's drive and folder ("C:\a\b.txt" gives "C:\a\"; "b.txt" gives "").
void PathGetDir(wchar* out, const wchar* path, int size);
// The path without its extension.
void PathRemoveExt(wchar* out, const wchar* path, int size);
// The path with the given extension in place of its own ("" drops it).
void PathSetExt(wchar* out, const wchar* path, const wchar* ext, int size);
// The path with the given extension when it has none; else the path.
void PathSetDefaultExt(wchar* out, const wchar* path, const wchar* ext, int size);
// The name and extension only.
void PathGetFileName(wchar* out, const wchar* path, int size);
