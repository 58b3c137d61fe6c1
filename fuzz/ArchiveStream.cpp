// One stream of a small archive holds stored bytes and a trailer length from
// the input (its CRC is right, the archive writes it) and is read back
// through the file-system layer, then decoded as text. Nothing may stop the
// program or read past a buffer, whatever the bytes claim.
#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/FileApi.h"

#include "support/archive/FakeDisk.cpp"
#include "support/archive/FakeDiskPlatform.cpp"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

// Reads (id, stream 0) as a user of the archive would, and decodes it as text.
static void ReadAndDecode(ExeArchiveFile* a, uint32_t id) {
  uint32_t opened = 0;
  Check(ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened));
  uint32_t size = 0;
  auto* data = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
  Check(data && data[size] == 0 && data[size + 1] == 0);
  Check(size <= EXE_STREAM_MAX_SIZE);
  Check(ExeArchiveGetSize(a, id, 0) == size || size == 0);
  uint32_t units = 0;
  bool made = false;
  const wchar* text = ExeFileDecodeText(data, size, &units, &made);
  if (text) {
    volatile wchar last = text[units ? units - 1 : 0];
    (void)last;
    if (made) ExeFileFreeText(text);
  }
  ExeFileFreeData(data);
  ExeArchiveCloseFile(a, id, 0, &opened);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t length) {
  if (length < 2 || length > (1u << 20)) return 0;
  uint32_t size = uint32_t(length - 2);
  uint32_t trailer = (input[0] | input[1] << 8) % (size + 1);
  const uint8_t* stored = input + 2;

  FakeDisk disk;
  FakeDiskPlatform platform;
  platform.Add(u"/fuzz/a.dat", &disk);
  uint32_t error = 0;
  ExeArchiveFile* a = ExeArchiveOpen(u"/fuzz/a.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
  Check(a != nullptr);
  static const char kOther[] = "a neighbouring stream";
  Check(ExeArchiveWriteRaw(a, 5, 0, kOther, sizeof kOther, 0));
  Check(ExeArchiveWriteRaw(a, 7, 0, stored, size, trailer));
  ReadAndDecode(a, 7);  // from the buffer just written
  disk.RunAll();
  ExeFileRelease(a);
  disk.RunAll();

  // From the disk, verified, into a read-only archive.
  a = ExeArchiveOpen(u"/fuzz/a.dat", EXE_ARCHIVE_READ_ONLY, &error, nullptr);
  Check(a != nullptr);
  ReadAndDecode(a, 7);
  ReadAndDecode(a, 7);  // the cached buffer
  ReadAndDecode(a, 5);
  ExeFileRelease(a);
  disk.RunAll();
  return 0;
}
