#pragma once
// A data archive of one file, id 1, whose bytes the fuzz target sets: the
// archive layer the sound targets read their input through. Stream 0 is the
// input; the other streams of file 1 take what is written to them, so that a
// target whose code stores caches beside a file (the model expansion) reads
// them back. ResetOneFileStreams empties them between inputs.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace fuzzsnd {

// The archive: one file, id 1, holding the input.
inline std::vector<uint8_t> s_file;
// Its other streams, as written.
inline std::map<uint32_t, std::vector<uint8_t>> s_streams;

inline void ResetOneFileStreams() { s_streams.clear(); }

struct OneFileLayer {
  static void* Open(const wchar*, uint32_t, uint32_t*, FileProgressProc) { return &s_file; }
  static void Release(void*) {}
  static const std::vector<uint8_t>* Find(uint32_t id, uint32_t stream) {
    if (id != 1) return nullptr;
    if (stream == 0) return &s_file;
    auto it = s_streams.find(stream);
    return it == s_streams.end() ? nullptr : &it->second;
  }
  static bool OpenFile(void*, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* opened) {
    *opened = Find(id, stream) != nullptr || (id == 1 && stream != 0 && (flags & FILE_OPEN_WRITE));
    return *opened != 0;
  }
  static void CloseFile(void*, uint32_t, uint32_t, uint32_t* opened) { *opened = 0; }
  static bool IsReady(void*, uint32_t, uint32_t) { return true; }
  static const void* Read(void*, uint32_t id, uint32_t stream, uint32_t* size) {
    static const std::vector<uint8_t> kNone;
    const std::vector<uint8_t>* bytes = Find(id, stream);
    if (!bytes) bytes = &kNone;
    auto* copy = static_cast<uint8_t*>(malloc(bytes->size() + 2));
    if (!bytes->empty()) memcpy(copy, bytes->data(), bytes->size());
    copy[bytes->size()] = copy[bytes->size() + 1] = 0;
    *size = uint32_t(bytes->size());
    return copy;
  }
  static void Free(const void* data) { free(const_cast<void*>(data)); }
  static bool Write(void*, uint32_t id, uint32_t stream, const void* data, uint32_t size, uint32_t*) {
    if (id != 1 || stream == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    s_streams[stream].assign(bytes, bytes + size);
    return true;
  }
  static bool Delete(void*, uint32_t) { return false; }
  static bool Has(void*, uint32_t id, uint32_t stream) { return Find(id, stream) != nullptr; }
  static void Range(void*, uint32_t, uint32_t* first, uint32_t* last) { *first = *last = 1; }
  static void AutoCommit(void*, bool) {}
  static uint64_t Time(void*) { return 0; }
  static uint64_t Size(void*, uint32_t id, uint32_t stream) {
    const std::vector<uint8_t>* bytes = Find(id, stream);
    return bytes ? bytes->size() : 0;
  }
  static bool PathOpen(const wchar*) { return false; }
};

inline const FileArchiveLayer kLayer = {
    OneFileLayer::Open,   OneFileLayer::Release, OneFileLayer::OpenFile, OneFileLayer::CloseFile,
    OneFileLayer::IsReady, OneFileLayer::Read,   OneFileLayer::Free,     OneFileLayer::Write,
    OneFileLayer::Delete, OneFileLayer::Has,     OneFileLayer::Range,    OneFileLayer::AutoCommit,
    OneFileLayer::Time,   OneFileLayer::Size,    OneFileLayer::PathOpen,
};

// Makes the one-file archive the default archive; false when it cannot open.
inline bool OpenOneFileArchive(uint32_t flags = FILE_OPEN_READ) {
  FileSetArchiveLayer(&kLayer);
  HArchive archive = FileOpenArchive(u"Fuzz.dat", flags, nullptr, nullptr);
  if (!archive) return false;
  FileSetDefaultArchive(archive);
  return true;
}

// The input as a chunked file: kept when it is one; otherwise its first byte
// picks the file type (1 to 8) and the rest follows the header. Empty when
// there is no input.
inline std::vector<uint8_t> ChunkedFileOf(const uint8_t* data, size_t size) {
  if (RiffGetFileType(uint32_t(size), data)) return std::vector<uint8_t>(data, data + size);
  if (!size) return {};
  std::vector<uint8_t> file = {'f', 'f', 'b', 'q', uint8_t(1 + data[0] % 8)};
  file.insert(file.end(), data + 1, data + size);
  return file;
}

}  // namespace fuzzsnd
