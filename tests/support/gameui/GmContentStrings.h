#pragma once
// The content set's strings in language 0 put into a test's archive and
// loaded, so that texts by id decode ("[id]" for the game UI's, literal
// parameters as given). Header only: the suites that use it link the
// content set (XqContent), the kit does not.
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"

#include <vector>

inline void GmUseContentStrings(MemArchive& archive) {
  // The files depend on the content set alone: made once a process, as a
  // whole suite's fixture loads them for every test.
  static const std::vector<ContentUiFile> files = ContentUiStringFiles(0, ContentUiTexts::kIds);
  const ConstStringSourceRec* source = ConstStringTable();
  TextSetStringSource(source->count, source->securedBits);
  TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
  for (const ContentUiFile& f : files)
    if (!archive.Has(f.id, 0)) archive.Add(f.id, 0, f.bytes);
  TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
}
