#pragma once
// The in-memory archive of targets that read archive files: made once and
// kept (its layer stays registered), with an archive over it as the default.
#include "Base/rtl/FileApi.h"
#include "support/fakes/MemArchive.h"

inline MemArchive& FuzzMemArchive() {
  static MemArchive* const memory = [] {
    auto* m = new MemArchive;
    HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (archive) FileSetDefaultArchive(archive);
    return m;
  }();
  return *memory;
}
