#pragma once
// Reading content files without waiting, shared by the material files and
// the texture name caches: a file named by a disk path or by an encoded
// archive id is opened once, polled until its contents are there (or waited
// for), and named in reports by its path or its id.
#include "Base/rtl/FileApi.h"

#include <cstdint>

enum GrFileStep : uint32_t {
  GR_FILE_READY = 0,     // *data and *size hold the contents; end with GrFileReadEnd
  GR_FILE_WAITING,       // open, contents not there yet: ask again later
  GR_FILE_MISSING,       // a disk path that cannot be opened (the caller reports it)
  GR_FILE_UNAVAILABLE,   // an archive id that cannot be opened yet (not reported)
  GR_FILE_UNREADABLE,    // opened, but the contents could not be read
};

// One step: opens `name` when *file is null, then takes the contents when
// they are ready (or, with `wait`, waits for them).
GrFileStep GrFileReadStep(const wchar* name, HFile* file, bool wait, const void** data, uint32_t* size);
// Gives the contents back (when there are any) and closes the file.
void GrFileReadEnd(HFile* file, const void* data);

// The name shown in reports: the archive id printed with "%#08x" when the
// name encodes one, else the name itself.
struct GrFileShownName {
  explicit GrFileShownName(const wchar* name);
  const wchar* text;
  wchar idText[16];
};
