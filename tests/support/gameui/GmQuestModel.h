#pragma once
// A model for the quest complete display's program peers (GmNoticeStub with
// realModels), built with the content builders. Header only: the suites that
// use it link the content set.
#include "Engine/Model/MdlApi.h"
#include "support/content/Content.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"

// A quest model for the program's peers, as archive file `file`: a cube of
// half-size `half` turned a little so three faces show, its faces in a
// texture of four colour quarters (archive file `texture`), with the one
// sequence `sequence` lasting `seconds`.
inline void GmNoticePutQuestModel(MemArchive& archive, uint32_t file, uint32_t sequence, float seconds,
                                  uint32_t texture, float half) {
  archive.Add(texture, 0, ContentPartTexture(PIXEL_ARGB8888, 16, 16, 1, [](uint32_t x, uint32_t y, uint32_t) {
                static constexpr uint32_t kQuarters[4] = {0xFFE0B030, 0xFF3070E0, 0xFF40C060, 0xFFD04040};
                return kQuarters[(y / 8) * 2 + x / 8];
              }));
  ContentModel m = ContentModelCube();
  const float c = 0.8660254f, s = 0.5f;  // 30 degrees about z, then about x
  for (ContentModelGeoset& g : m.geosets)
    for (ContentVec3& p : g.positions) {
      const float x = c * p[0] - s * p[1], y = s * p[0] + c * p[1];
      p = {x * half, (c * y - s * p[2]) * half, (s * y + c * p[2]) * half};
    }
  m.textureNames = {ContentMapArchiveName(texture)};
  m.sequences[0].id = sequence;
  m.sequences[0].start = 0;
  m.sequences[0].end = uint32_t(seconds * 100000);
  archive.Add(file, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(m).Bytes());
}
