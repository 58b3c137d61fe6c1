// Reading a model's collision stream from the input: no crash, no assertion,
// no access outside the input, and arrays that grow by no more than the
// records the stream can hold.
//
// The input is a collision stream (chunks 4012, 4004, 4007 and 4011); one
// that is not a container gets one around it: u8 container type, then the
// bytes after the header. It is stream 11 of archive file 1 of the one-file
// archive, read with both readers into every array, each holding one record
// before, which must stay. Then the builder's triangle, as the file's
// expanded stream, is made an instance over the stub back end and shown with
// the collision debug displays (volumes, walls, both, paths) built from the
// stream; every handle they made is closed with the instance. Seeds: the
// builder's collision forms.
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/OneFileArchive.h"
#include "support/StubRenderer.h"
#include "support/content/Content.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file = fuzzsnd::ChunkedFileOf(data, size);
  if (file.empty()) return 0;
  fuzzsnd::ResetOneFileStreams();
  fuzzsnd::s_file.clear();
  fuzzsnd::s_streams[MDL_STREAM_COLLISION] = file;
  Check(fuzzsnd::OpenOneFileArchive(FILE_OPEN_READ));
  HFile stream = FileOpenInArchive(nullptr, 1, MDL_STREAM_COLLISION, FILE_OPEN_READ, nullptr);
  Check(stream != nullptr);

  const ModelStreamRecord first{{1, 2, 3, 4}};
  Array<ModelStreamRecord> values, points, planes;
  Array<uint32_t> masks, counts;
  for (Array<ModelStreamRecord>* a : {&values, &points, &planes}) a->Add(first);
  masks.Add(7);
  counts.Add(7);
  uint32_t word = 0, flags = 0;
  ModelStreamReadChunks(stream, &word, &flags, &values, &points);
  ModelStreamReadChunks(stream, nullptr, nullptr, nullptr, nullptr);
  ModelStreamReadOutlines(stream, &masks, &counts, &planes);
  HandleClose(stream);

  const size_t records = file.size() / sizeof(ModelStreamRecord);
  Check(values.Count() - 1 <= records && points.Count() - 1 <= records && planes.Count() - 1 <= records);
  // Each outline takes at least its 8-byte head.
  Check(masks.Count() == counts.Count() && masks.Count() - 1 <= file.size() / 8);
  for (Array<ModelStreamRecord>* a : {&values, &points, &planes})
    Check((*a)[0].words[0] == 1 && (*a)[0].words[3] == 4);
  Check(masks[0] == 7 && counts[0] == 7);
  uint64_t planesListed = 0;
  for (uint32_t k = 1; k < masks.Count(); ++k) {
    Check(masks[k] == 12 || masks[k] == 13 || masks[k] == 14 || masks[k] == 4 || masks[k] == 8);
    planesListed += counts[k];
  }
  Check(planesListed == planes.Count() - 1);

  // The displays build renderer geosets, which belong to the interactive context.
  static const std::vector<uint8_t> triangle = ContentModelExpanded(ContentModelTriangle()).Bytes();
  fuzzsnd::s_streams[MDL_STREAM_BLOATED_MODEL] = triangle;
  FuzzStubRenderer renderer;
  uint32_t chunks = 0, before = 0, after = 0;
  HandleTestGetPool(&chunks, &before);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  const float at[3] = {0, 0, 0};
  HModel model = ModelCreateFromFile(name, at, 0, nullptr);
  Check(model != nullptr);
  for (uint32_t kind : {1u, 2u, 3u, 4u, 0u}) ModelSetDebugDisplay(model, kind);
  HandleClose(model);
  Check(!ModelDefExists(MODEL_DEF_GEOMETRY, name));
  HandleTestGetPool(&chunks, &after);
  Check(after == before);
  return 0;
}
