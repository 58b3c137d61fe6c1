// The UI's content set in an archive holds the composite catalogue that the
// character screens show, beside the UI's own files.
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(UiContentCatalogue, TheArchiveHoldsTheCompositeCatalogue) {
  MemArchive archive;
  ContentUiPutArchive(&archive);
  const ContentCompositeCatalogue c = ContentCompositeCatalogueMake();
  EXPECT_EQ(archive.Get(CONTENT_COMPOSITE_DATA_ID, 0), ContentCompositeData(c.data));
  for (const auto& [id, model] : c.models) {
    EXPECT_TRUE(archive.Has(id, MDL_STREAM_DELIVERED)) << id;
    EXPECT_TRUE(archive.Has(id, MDL_STREAM_BLOATED_MODEL)) << id;
  }
  for (const auto& [id, bytes] : c.textures) EXPECT_EQ(archive.Get(id, 0), bytes) << id;
  // No file of the UI's own takes an id of the catalogue's.
  std::map<uint32_t, bool> catalogue = {{CONTENT_COMPOSITE_DATA_ID, true}};
  for (const auto& m : c.models) catalogue[m.first] = true;
  for (const auto& t : c.textures) catalogue[t.first] = true;
  for (const ContentUiFile& f : ContentUiFiles()) EXPECT_FALSE(catalogue.count(f.id)) << f.id;
}

}  // namespace
