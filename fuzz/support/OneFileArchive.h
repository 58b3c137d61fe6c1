#pragma once
// A data archive of one file, id 1, whose bytes the fuzz target sets: the
// archive layer the sound targets read their input through.
#include "Base/rtl/FileApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzsnd {

// The archive: one file, id 1, holding the input.
inline std::vector<uint8_t> s_file;

struct OneFileLayer {
  static void* Open(const wchar*, uint32_t, uint32_t*, FileProgressProc) { return &s_file; }
  static void Release(void*) {}
  static bool OpenFile(void*, uint32_t id, uint32_t stream, uint32_t, uint32_t* opened) {
    *opened = id == 1 && stream == 0;
    return *opened != 0;
  }
  static void CloseFile(void*, uint32_t, uint32_t, uint32_t* opened) { *opened = 0; }
  static bool IsReady(void*, uint32_t, uint32_t) { return true; }
  static const void* Read(void*, uint32_t, uint32_t, uint32_t* size) {
    auto* copy = static_cast<uint8_t*>(malloc(s_file.size() + 2));
    if (!s_file.empty()) memcpy(copy, s_file.data(), s_file.size());
    copy[s_file.size()] = copy[s_file.size() + 1] = 0;
    *size = uint32_t(s_file.size());
    return copy;
  }
  static void Free(const void* data) { free(const_cast<void*>(data)); }
  static bool Write(void*, uint32_t, uint32_t, const void*, uint32_t, uint32_t*) { return false; }
  static bool Delete(void*, uint32_t) { return false; }
  static bool Has(void*, uint32_t id, uint32_t stream) { return id == 1 && stream == 0; }
  static void Range(void*, uint32_t, uint32_t* first, uint32_t* last) { *first = *last = 1; }
  static void AutoCommit(void*, bool) {}
  static uint64_t Time(void*) { return 0; }
  static uint64_t Size(void*, uint32_t, uint32_t) { return s_file.size(); }
  static bool PathOpen(const wchar*) { return false; }
};

inline const FileArchiveLayer kLayer = {
    OneFileLayer::Open,   OneFileLayer::Release, OneFileLayer::OpenFile, OneFileLayer::CloseFile,
    OneFileLayer::IsReady, OneFileLayer::Read,   OneFileLayer::Free,     OneFileLayer::Write,
    OneFileLayer::Delete, OneFileLayer::Has,     OneFileLayer::Range,    OneFileLayer::AutoCommit,
    OneFileLayer::Time,   OneFileLayer::Size,    OneFileLayer::PathOpen,
};

// Makes the one-file archive the default archive; false when it cannot open.
inline bool OpenOneFileArchive() {
  FileSetArchiveLayer(&kLayer);
  HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ, nullptr, nullptr);
  if (!archive) return false;
  FileSetDefaultArchive(archive);
  return true;
}

}  // namespace fuzzsnd
