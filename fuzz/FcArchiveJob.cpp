// Install jobs fed with fuzzer-made bytes: either a staged copy found in the
// archive (stream 255, trailer and all) or a file as a server delivers it
// (checksum, sizes, bytes), decompressed against a small previous version
// kept under retired ids, verified, expanded and installed. Nothing may stop
// the program, whatever the bytes claim.
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcClientApi.h"
#include "Archive/FcDepApi.h"
#include "Base/rtl/CrcApi.h"
#include "Platform/Os/OsPathApi.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBase = 0x3000, kVersion = 0x5000, kOld = 0x4FFF, kTable = 0x1100;
constexpr uint32_t kRetired = 0x80000000u;

void Check(bool ok) {
  if (!ok) abort();
}

ExeArchiveFile* s_archive;

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

void Write(uint32_t id, uint32_t stream, const std::vector<uint8_t>& bytes, uint32_t flags) {
  uint32_t opened = 0;
  Check(ExeArchiveWriteFile(s_archive, id, stream, bytes.data(), uint32_t(bytes.size()), flags, &opened));
  ExeArchiveCloseFile(s_archive, id, stream, &opened);
}

void Init() {
  char pattern[] = "/tmp/xq-fuzz-fc-XXXXXX";
  Check(mkdtemp(pattern) != nullptr);
  std::string path = std::string(pattern) + "/data.dat";
  wchar buffer[OS_MAX_PATH];
  Check(OsPathFromPosix(path.c_str(), buffer, OS_MAX_PATH));
  uint32_t error = 0;
  s_archive = ExeArchiveOpen(buffer, EXE_ARCHIVE_WRITABLE, &error, nullptr);
  Check(s_archive != nullptr);
  std::vector<uint8_t> table;
  for (uint32_t w : {0u, kVersion, kBase, 0u}) Put32(&table, w);
  Write(kTable, 0, table, 0);
  Check(ExeArchiveLinkFile(s_archive, FC_DEP_TABLE_BASE_ID, kTable));
}

void NoBatch(const uint32_t (*)[2], uint32_t) {}
void Nothing() {}
void NoBusy(bool) {}
uint32_t Current() { return FC_SRV_CURRENT; }
void NoStats(FcSrvStats* out) { *out = FcSrvStats{}; }
const FcServerOps kOps = {NoBatch, Nothing, NoBusy, Nothing, Current, NoStats};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!s_archive) Init();
  if (size < 9) return 0;
  // The previous version: a few hundred bytes of text under retired ids.
  for (uint32_t id : {kBase, kVersion, kOld, kBase | kRetired, kOld | kRetired}) ExeArchiveDeleteFile(s_archive, id);
  std::vector<uint8_t> old(300);
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t("file contents "[i % 14]);
  Write(kOld | kRetired, 0, old, 0);
  Check(ExeArchiveLinkFile(s_archive, kBase | kRetired, kOld | kRetired));

  const uint8_t mode = data[0];
  uint32_t checksum = 0, plainSize = 0;
  std::memcpy(&checksum, data + 1, 4);
  std::memcpy(&plainSize, data + 5, 4);
  const uint8_t* body = data + 9;
  const uint32_t count = uint32_t(size - 9);
  if (mode & 1) Write(kVersion, FC_STAGED_STREAM, std::vector<uint8_t>(data + 1, data + size), EXE_STREAM_PLAIN);

  FcTestStartup(s_archive, &kOps, false);
  FcSetMode(mode & 2 ? 2 : 0);
  FcClientSrvClient()->setServer(0, 0x2000, kTable, 0);
  const uint32_t base = kBase;
  FcRequestFiles(&base, 1, 0);
  if (!(mode & 1) && count) {
    if (mode & 4) {
      // Plain bytes with the right checksum reach the expanders.
      plainSize = count;
      uint8_t id[4] = {uint8_t(kVersion), uint8_t(kVersion >> 8), 0, 0};
      checksum = Crc32(Crc32(0, body, count), id, 4);
    }
    FcClientSrvClient()->onFileData(0, kVersion, checksum, plainSize % (FC_FILE_MAX / 64 + 1), count, body);
  }
  FcSetMode(0);
  FcTestRunJobs();
  FcTestRunJobs();
  FcShutdown();
  Check(FcTestJobCount() == 0);
  return 0;
}
