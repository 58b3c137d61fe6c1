// Expansion of a packed map file: each type of the kind's load list is
// rewritten in the target form by its expansion step (or copied), into a new
// chunked file, and an archive map's result is stored in stream 1 of its entry.
#include "Engine/Map/MapFileInternal.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Platform/Evt/EvtApi.h"

namespace {
// The order in which the objects the steps made are freed.
constexpr uint32_t kContextTypes[] = {MAP_CHUNK_TERRAIN, MAP_CHUNK_PROPS, MAP_CHUNK_ZONES, MAP_CHUNK_COLLISION};

// What the steps of one expansion share. The same context goes to every step, so an object one
// step leaves there is within reach of the later ones, and it is freed only after the last.
struct BloatRun {
  const wchar* fileName;
  int32_t kind;
  MapDataForm source, target;
  HRiff in, out;
  MapBloatContext context;
  Array<wchar> names{MAP_NAMES_STEP};
  MsProgress* progress;
};

// Handles one entry of the load list. True means the type was written or may be left out; false
// ends the whole expansion.
bool BloatType(BloatRun* run, const MapKindEntry& entry) {
  const uint32_t type = entry.type;
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(type);
  MapNames read = MapNames::None;
  if (!entry.keepNamesOut) {
    read = MapFileReadNames(run->in, run->fileName, type, run->source, &run->names);
    if (read == MapNames::Corrupt) return false;
  }
  const uint32_t sourceId = MapChunkId(type, run->source);
  uint32_t size = 0;
  const void* data = RiffFindChunk(run->in, sourceId, &size);
  // Missing data is accepted when names were read: the step then runs with null data and size 0.
  // Without names, only a type the loader can create may be absent.
  if (!data && read == MapNames::None) {
    if (row.create) return true;  // the loader makes it empty
    MapDataLogChunk(2, run->fileName, "missing", row.name, run->source, "Data");
    return false;
  }

  const uint32_t targetId = MapChunkId(type, run->target);
  Array<uint8_t>* chunk = RiffBeginChunk(run->out, targetId);
  MapArraySetStep(chunk, MAP_OUTPUT_STEP);
  bool ok = true, wrote = false;
  if (row.bloat) {
    // A step that succeeds without adding anything asks for its source to be kept, which the count
    // before and after reveals.
    const uint32_t before = chunk->Count();
    ok = row.bloat(run->target, run->kind, size, data, read == MapNames::Read ? run->names.Data() : nullptr,
                   &run->context, run->progress, chunk);
    wrote = chunk->Count() != before;
  }
  // The plain copy serves types without a step as well as steps that wrote nothing. It must come
  // before the release, while `data` is still held.
  if (ok && !wrote && size) chunk->Append(static_cast<const uint8_t*>(data), size);
  if (data) RiffReleaseChunk(run->in, sourceId);
  // Committed even after a failed step, so no chunk stays open; the caller then drops the whole
  // output file.
  RiffCommitChunk(run->out, targetId);
  if (!ok) {
    MapDataLogChunk(2, run->fileName, "corrupt", row.name, run->source, "Data");
    return false;
  }

  if (read == MapNames::Read) {
    // The names go out under the target form's id, after the step has had them in `run->names`.
    const uint32_t namesId = MapChunkId(type, run->target, true);
    MapPathWrite(run->names.Data(), RiffBeginChunk(run->out, namesId));
    RiffCommitChunk(run->out, namesId);
  }
  return true;
}

// Logged unless the context plays recorded events back.
void LogNotWritable(uint32_t fileId) {
  if (EvtIsPlayback()) return;
  LogMsg(2, "Map '%#08x' could not be opened for writing", fileId);
}

int MapBloatFileSlot(uint32_t fileId, uint32_t count, const void* data) {
  return MapBloatFile(fileId, count, data, nullptr, nullptr, 0) ? 1 : 0;
}

// Runs during static initialisation to put the slot in the expander table; the comma makes the
// result true whatever was assigned.
[[maybe_unused]] const bool s_expander = (DnBloatGetExpanders()->MapBloatFile = MapBloatFileSlot, true);
}  // namespace

bool MapDataBloat(const wchar* fileName, uint32_t size, const void* data, int32_t kind, MapDataForm target,
                  MsProgress* progress, Array<uint8_t>* output) {
  const MapKindInfo& info = MapKindGetInfo(kind);
  EDASSERTMSG(fileName && size && data && output, "MapDataBloat without a file name, size, data or output");
  EDASSERT(progress);
  EDASSERTMSG(uint32_t(target) <= 2, "map data form above 2");
  EDASSERTMSG(kind != MAP_KIND_RAW || target == MapDataForm::Raw, "a raw map expands to the Raw form only");
  MapArraySetStep(output, MAP_OUTPUT_STEP);

  BloatRun run;
  run.fileName = fileName;
  run.kind = kind;
  run.target = target;
  // A form is built from the one numbered just below it, so form 2 reads form 1 chunks. Raw is
  // read as itself.
  run.source = target == MapDataForm::Raw ? MapDataForm::Raw : MapDataForm(uint32_t(target) - 1);
  run.in = MapFileOpen(fileName, size, data);
  if (!run.in) return false;
  run.out = RiffCreate(info.container);
  run.context = {};
  run.progress = progress;

  uint32_t done = 0;
  for (; done < info.count; ++done) {
    // Each type gets an equal share of the progress: with four types, a quarter each.
    MsProgressPush(progress, 1.0f / float(info.count));
    if (!BloatType(&run, info.list[done])) break;
    MsProgressPop(progress);
  }
  if (done < info.count) progress->ranges.Pop();  // dropped unreported, as the loader does

  // Runs after a failure too, when some steps never ran, so each free function has to cope with a
  // context that lacks its object. The context was zeroed at the start for this.
  for (uint32_t type : kContextTypes) {
    if (MapChunkBloatFreeFn free = MapChunkTypeGetInfo(type).bloatFree) free(&run.context);
  }
  const bool ok = done == info.count;
  // `output` receives data only from a complete run.
  if (ok) RiffSerialize(run.out, output);
  HandleClose(run.in);
  HandleClose(run.out);
  return ok;
}

bool MapBloatStore(uint32_t fileId, int32_t kind, uint32_t size, const void* data, Array<uint8_t>* output,
                   MsProgress* progress) {
  EDASSERT(output);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  // Emptied so that earlier contents of a reused array cannot end up in the stored stream.
  output->SetCount(0);
  if (!MapDataBloat(name, size, data, kind, MapDataForm::Bloated, progress, output)) return false;

  uint32_t error = 0;
  // Opened only once the expansion has succeeded, so a corrupt map leaves the stored stream as it
  // was.
  HFile file = FileOpenInArchive(nullptr, fileId, 1, FILE_OPEN_WRITE, &error);
  if (!file) {
    LogNotWritable(fileId);
    return false;
  }
  // A failed write loses the expansion: reported like a stream that did not open.
  const bool written = FileWrite(file, output->Data(), output->Count());
  HandleClose(file);
  if (!written) LogNotWritable(fileId);
  return written;
}

bool MapBloatFile(uint32_t fileId, uint32_t size, const void* data, Array<uint8_t>* output, MsProgressProc callback,
                  uint32_t user) {
  // The expansion makes renderer objects, which live in the interactive context.
  EDASSERTMSG(PropIsInteractive(), "MapBloatFile outside the interactive context");
  MsProgress progress(callback, user);
  // Takes the expansion when the caller wants it stored but not returned; it has to outlive the
  // call below.
  Array<uint8_t> temporary;
  return MapBloatStore(fileId, MAP_KIND_CLIENT, size, data, output ? output : &temporary, &progress);
}
