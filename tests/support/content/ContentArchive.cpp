// Client-side archives in chosen states, made through the archive layer, and
// disc sets of content archives with their descriptions.
#include "support/content/Content.h"
#include "support/content/ContentInternal.h"

#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Platform/Os/OsPathApi.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Makes the path absolute before converting it to the layer's 16-bit form, so the result doesn't
// change with the working directory. *out is set only on success.
bool LayerPath(const std::string& path, std::u16string* out, std::string* error) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) return ContentFail(error, path + ": " + ec.message());
  wchar buffer[OS_MAX_PATH];
  if (!OsPathFromPosix(full.string().c_str(), buffer, OS_MAX_PATH)) return ContentFail(error, path + ": path too long");
  *out = buffer;
  return true;
}

// Waits until the layer has closed the file (its last queued write done).
bool WaitClosed(const std::u16string& layerPath, const std::string& path, std::string* error) {
  // At most 2000 rounds with 5 ms of sleep each, so about 10 seconds before giving up.
  for (int i = 0; i < 2000; ++i) {
    if (!ExeArchiveIsPathOpen(layerPath.c_str())) {
      uint32_t code = 0;
      // A path that no longer counts as open must also open read-only before it counts as closed;
      // if that fails, the next round tries again. This probe is itself an open archive, so it is
      // released and waited for too.
      if (ExeArchiveFile* a = ExeArchiveOpen(layerPath.c_str(), EXE_ARCHIVE_READ_ONLY, &code, nullptr)) {
        ExeFileRelease(a);
        while (ExeArchiveIsPathOpen(layerPath.c_str())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ContentFail(error, path + ": the archive did not close");
}

}  // namespace

// The result is dropped here; a caller that needs to know whether every write succeeded calls
// Close itself.
ContentArchive::~ContentArchive() {
  if (archive_) Close(nullptr);
}

std::unique_ptr<ContentArchive> ContentArchive::Create(const std::string& path, std::string* error) {
  std::unique_ptr<ContentArchive> a(new ContentArchive);
  a->path_ = path;
  if (!LayerPath(path, &a->layerPath_, error)) return nullptr;
  std::error_code ec;
  // The old file goes first, so the archive starts empty. The error code is ignored because a
  // missing file is the usual case.
  fs::remove(path, ec);
  uint32_t code = 0;
  a->archive_ = ExeArchiveOpen(a->layerPath_.c_str(), EXE_ARCHIVE_WRITABLE, &code, nullptr);
  if (!a->archive_) {
    ContentFail(error, path + ": the archive layer refused it (" + std::to_string(code) + ")");
    return nullptr;
  }
  return a;
}

// Each refusal also clears ok_, which is never set again, so callers may ignore single results and
// learn of a failure from Close.
bool ContentArchive::Write(uint32_t id, uint32_t stream, const ContentBytes& bytes, bool plain) {
  if (!archive_) return ok_ = false;
  static const uint8_t kNone = 0;
  uint32_t opened = 0;
  // The data pointer of an empty vector may be null, so an empty stream is written as zero bytes
  // from a real address.
  bool ok = ExeArchiveWriteFile(archive_, id, stream, bytes.empty() ? &kNone : bytes.data(),
                                uint32_t(bytes.size()), plain ? EXE_STREAM_PLAIN : 0, &opened);
  // The stream is closed whether or not the write succeeded.
  ExeArchiveCloseFile(archive_, id, stream, &opened);
  if (!ok) ok_ = false;
  return ok;
}

bool ContentArchive::Link(uint32_t newId, uint32_t existingId) {
  if (!archive_) return ok_ = false;
  bool ok = ExeArchiveLinkFile(archive_, newId, existingId) == 1;
  if (!ok) ok_ = false;
  return ok;
}

bool ContentArchive::AddPresent(uint32_t baseId, uint32_t versionId, const ContentBytes& bytes) {
  // The link needs the version's stream to exist, so it comes second and is skipped when the write
  // fails. Equal ids need no link.
  return Write(versionId, 0, bytes, false) && (baseId == versionId || Link(baseId, versionId));
}

bool ContentArchive::AddRetired(uint32_t baseId, uint32_t versionId, const ContentBytes& bytes) {
  // For base 5 and version 9, the stream is written under 0x80000009 and 0x80000005 is linked to
  // it.
  uint32_t version = versionId | CONTENT_RETIRED_BIT, base = baseId | CONTENT_RETIRED_BIT;
  return Write(version, 0, bytes, false) && (base == version || Link(base, version));
}

bool ContentArchive::AddStaged(uint32_t versionId, const ContentBytes& plain, bool pack) {
  if (!pack) return Write(versionId, CONTENT_STAGED_STREAM, ContentStagedCopy(versionId, plain, nullptr), true);
  ContentBytes packed = ContentPack(plain);
  // Stored plain even when packed: the compression is already part of the staged bytes, and the
  // layer must not add its own.
  return Write(versionId, CONTENT_STAGED_STREAM, ContentStagedCopy(versionId, plain, &packed), true);
}

bool ContentArchive::AddStagedRaw(uint32_t versionId, const ContentBytes& raw) {
  return Write(versionId, CONTENT_STAGED_STREAM, raw, true);
}

bool ContentArchive::AddCopyLeftover(uint32_t versionId, uint32_t stream, const ContentBytes& bytes) {
  return Write(versionId | CONTENT_RETIRED_BIT, stream, bytes, false);
}

bool ContentArchive::AddStream(uint32_t id, uint32_t stream, const ContentBytes& bytes, bool plain) {
  return Write(id, stream, bytes, plain);
}

bool ContentArchive::Close(std::string* error) {
  if (!archive_) return ContentFail(error, path_ + ": already closed");
  // Read before the release, since the handle can't be used afterwards. Clearing archive_ then
  // keeps the destructor from closing a second time.
  uint32_t failure = ExeArchiveGetError(archive_);
  ExeFileRelease(archive_);
  archive_ = nullptr;
  if (!WaitClosed(layerPath_, path_, error)) return false;
  if (failure) return ContentFail(error, path_ + ": disk failure " + std::to_string(failure));
  if (!ok_) return ContentFail(error, path_ + ": a write or link was refused");
  return true;
}

bool ContentDamageStream(const std::string& path, uint32_t id, uint32_t stream, std::string* error) {
  std::u16string layerPath;
  if (!LayerPath(path, &layerPath, error)) return false;
  uint32_t code = 0;
  ExeArchiveFile* a = ExeArchiveOpen(layerPath.c_str(), EXE_ARCHIVE_READ_ONLY, &code, nullptr);
  if (!a) return ContentFail(error, path + ": cannot open (" + std::to_string(code) + ")");
  uint32_t lo = 0, hi = 0;
  // The id may be one of several names of a file, while the rows are matched by the file's lowest
  // id. A lo of 0 matches no row, which leaves size at 0 and ends in the "no stored bytes"
  // failure.
  ExeArchiveGetIdRange(a, id, &lo, &hi);
  Array<ArchiveFileInfo> rows;
  ExeArchiveListFiles(a, &rows);
  uint64_t offset = 0;
  uint32_t size = 0;
  for (const ArchiveFileInfo& r : rows) {
    if (lo && r.minId == lo && r.stream == stream) {
      offset = r.offset;
      size = r.size;
    }
  }
  ExeFileRelease(a);
  // The offset is already copied out, so the archive can be let go; the bytes are changed only
  // once the layer has closed the file.
  if (!WaitClosed(layerPath, path, error)) return false;
  if (!size) return ContentFail(error, path + ": no stored bytes for that stream");
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(std::streamoff(offset));
  char byte = 0;
  file.read(&byte, 1);
  // XOR with a nonzero value changes any byte (0x00 becomes 0x5A), and damaging the same stream
  // twice restores it.
  byte = char(byte ^ 0x5A);
  // The read moved the position on by one, and a file stream needs a seek between reading and
  // writing.
  file.seekp(std::streamoff(offset));
  file.write(&byte, 1);
  if (!file) return ContentFail(error, path + ": cannot write the damage");
  return true;
}

std::string ContentDiscArchiveName(const ContentDiscSet& set, uint32_t disc) {
  return set.shortName + (disc > 1 ? std::to_string(disc) : "") + ".dat";
}

bool ContentInsertDisc(const ContentDiscSet& set, uint32_t disc, const std::string& sourceDir, std::string* error,
                       const uint32_t* chapter) {
  if (disc < 1 || disc > set.discs.size()) return ContentFail(error, "no disc " + std::to_string(disc));
  std::error_code ec;
  fs::create_directories(sourceDir, ec);
  if (ec) return ContentFail(error, sourceDir + ": " + ec.message());
  // Removes the archives of all discs of this set, the requested one included; names that don't
  // exist are passed over.
  for (uint32_t n = 1; n <= set.discs.size(); ++n) fs::remove(fs::path(sourceDir) / ContentDiscArchiveName(set, n), ec);

  // An announced count wins over the real sizes. With disc 1 announcing 1000 and disc 2 holding
  // files of 300 and 200 bytes, inserting disc 2 writes "Bytes=500,1500".
  auto bytesOf = [](const ContentDisc& d) {
    if (d.bytes) return d.bytes;
    uint64_t sum = 0;
    for (const auto& f : d.files) sum += f.second.size();
    return sum;
  };
  uint64_t total = 0;
  for (const ContentDisc& d : set.discs) total += bytesOf(d);
  const ContentDisc& d = set.discs[disc - 1];

  auto archive = ContentArchive::Create((fs::path(sourceDir) / ContentDiscArchiveName(set, disc)).string(), error);
  if (!archive) return false;
  // Results are not checked here: a refused write makes Close fail below, before the description
  // is written.
  for (const auto& [id, bytes] : d.files) archive->AddStream(id, 0, bytes, false);
  if (!archive->Close(error)) return false;

  std::string text = "[CDROM]\r\nBytes=" + std::to_string(bytesOf(d)) + "," + std::to_string(total) +
                     "\r\nDisc=" + std::to_string(disc) + "," + std::to_string(set.discs.size()) +
                     "\r\nChapter=" + std::to_string(chapter ? *chapter : set.chapter) + "\r\n\r\n";
  // Little-endian byte-order mark; each character then gets a zero high byte, which suffices
  // because the text is plain ASCII.
  ContentBytes utf16 = {0xFF, 0xFE};
  for (char c : text) {
    utf16.push_back(uint8_t(c));
    utf16.push_back(0);
  }
  fs::path ini = fs::path(sourceDir).parent_path() / "CDROM.ini";
  // With a trailing slash, the parent of "a/b/" is "a/b" itself, so a second step up is needed to
  // reach "a".
  if (fs::path(sourceDir).filename().empty()) ini = fs::path(sourceDir).parent_path().parent_path() / "CDROM.ini";
  std::ofstream out(ini, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(utf16.data()), std::streamsize(utf16.size()));
  if (!out) return ContentFail(error, ini.string() + ": cannot write");
  return true;
}
