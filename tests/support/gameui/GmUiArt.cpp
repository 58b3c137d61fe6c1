/*
 * Backs the golden pictures with a memory archive: the constructor opens it and makes it the
 * default, and Load fills it and then registers strings and forms from it. Construction therefore
 * has to come first, and a failed open aborts the run.
 */
#include "support/gameui/GmUiArt.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiArtApi.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"

#include <cstdio>
#include <cstdlib>

struct GmUiArt::Held {
  MemArchive archive;
  HArchive handle = nullptr;
};

GmUiArt::GmUiArt() : held_(std::make_unique<Held>()) {
  held_->handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  if (!held_->handle) {
    fprintf(stderr, "GmUiArt: the memory archive did not open\n");
    abort();
  }
  FileSetDefaultArchive(held_->handle);
}

GmUiArt::~GmUiArt() {
  // The handle closes while the MemArchive still lives, since held_ is destroyed only after this
  // body.
  if (held_->handle) HandleClose(held_->handle);
}

void GmUiArt::Load(ContentUiArtStyle style) { LoadInto(held_->archive, style); }
MemArchive& GmUiArt::Archive() { return held_->archive; }

void GmUiArt::LoadInto(MemArchive& archive, ContentUiArtStyle style) {
  for (const std::vector<ContentUiFile>& files : {ContentUiArtFiles(style), ContentGameUiFiles(style)})
    for (const ContentUiFile& f : files)
      if (!archive.Has(f.id, 0)) archive.Add(f.id, 0, f.bytes);
  const ConstStringSourceRec* source = ConstStringTable();
  TextSetStringSource(source->count, source->securedBits);
  TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
  TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
  wchar forms[FILE_NAME_CHARS];
  FileIdToName(UI_ART_FORM_FILE, forms);
  FrLoadFormFile(forms);
}
