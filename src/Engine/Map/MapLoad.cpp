// Loading a map file into the current map, with one re-expansion of an
// archive map from its packed stream and the default map as the last resort,
// and leaving the map.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapVisApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Sound/SndApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstring>

namespace {

// MapLeave passes this to SndStopAll when the map is left.
constexpr uint32_t kMlLeaveFadeMs = 500;
const wchar kMlNullName[] = u"(null)";

// A shorter name fails inside the loop, because its terminator differs from the literal's
// character there, so nothing past its end is read. A longer one, such as "(null)x", fails the
// final test.
bool MlIsNullName(const wchar* name) {
  size_t i = 0;
  for (; kMlNullName[i]; ++i)
    if (name[i] != kMlNullName[i]) return false;
  return name[i] == 0;
}

MapState* MlCreateDefault(int32_t kind, MsProgress* progress) {
  MapState* map = MapDataCreateEmpty(kind, MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE, progress);
  EDASSERTMSG(map, "MapLoad: the default map was not made");
  return map;
}

// One attempt: the file's data through the loader. Null when the file does
// not open, holds nothing or does not load.
MapState* MlLoadOnce(const wchar* fileName, uint32_t id, int32_t kind, uint32_t flags, Array<uint8_t>* bytes,
                     MsProgress* progress) {
  uint32_t error = 0;
  // A nonzero id opens stream 1 of the archive entry, the one MlRebloat fills; id 0 opens by name
  // instead.
  HFile file = id ? FileOpenInArchive(nullptr, id, 1, FILE_OPEN_READ, &error)
                  : FileOpen(fileName, FILE_OPEN_READ, &error);
  if (!file) return nullptr;
  MapState* map = nullptr;
  uint32_t size = 0;
  if (const void* data = FileLockData(file, &size)) {
    if (size) {
      // The copy is taken before parsing, so the caller has the bytes even when MapDataLoad
      // returns null. Emptying the array first lets a second attempt replace the first one's data
      // instead of adding to it.
      if (bytes) {
        bytes->SetCount(0);
        bytes->Append(static_cast<const uint8_t*>(data), size);
      }
      map = MapDataLoad(kind, fileName, flags, size, data, progress);
    }
    // The load has to finish before this point, since it reads the locked data directly. An empty
    // file is unlocked too.
    FileUnlockData(file, data);
  }
  HandleClose(file);
  return map;
}

// Expands stream 0 of the archive map into its stream 1.
bool MlRebloat(uint32_t id, int32_t kind) {
  uint32_t error = 0;
  HFile file = FileOpenInArchive(nullptr, id, 0, FILE_OPEN_READ, &error);
  if (!file) return false;
  bool stored = false;
  uint32_t size = 0;
  if (const void* data = FileLockData(file, &size)) {
    if (size) {
      // A separate progress object keeps the expansion from moving the bar of the load that asked
      // for it.
      MsProgress own;
      Array<uint8_t> output;
      stored = MapBloatStore(id, kind, size, data, &output, &own);
    }
    FileUnlockData(file, data);
  }
  HandleClose(file);
  return stored;
}

}  // namespace

MapState* MapLoadFile(const wchar* fileName, int32_t kind, uint32_t flags, Array<uint8_t>* bytes,
                      MsProgress* progress) {
  EDASSERTMSG(fileName && progress, "MapLoadFile without a name or progress");
  MapState* map = nullptr;
  // The array works both ways: filled, it is the map and no file is opened; empty, it receives the
  // file's data. Empty it before reusing it for another map.
  if (bytes && bytes->Count()) {
    map = MapDataLoad(kind, fileName, flags, bytes->Count(), bytes->Data(), progress);
  } else if (MlIsNullName(fileName)) {
    return MlCreateDefault(kind, progress);
  } else {
    const uint32_t id = FileNameGetId(fileName);
    map = MlLoadOnce(fileName, id, kind, flags, bytes, progress);
    // Only an archive map has a packed stream to expand, and it gets a single retry.
    if (!map && id) {
      const MapShownName shown(fileName);
      LogMsgW(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", shown.text);
      if (MlRebloat(id, kind)) map = MlLoadOnce(fileName, id, kind, flags, bytes, progress);
    }
  }
  // Playback silences the message only; the caller still gets null.
  if (!map && !EvtIsPlayback()) {
    const MapShownName shown(fileName);
    LogMsgW(2, u"Map '%s' failed to load", shown.text);
  }
  return map;
}

bool MapLoadOrDefault(const wchar* fileName, int32_t kind, uint32_t flags, Array<uint8_t>* bytes,
                      bool allowDefault, MsProgress* progress) {
  if (MapState* map = MapLoadFile(fileName, kind, flags, bytes, progress)) {
    MapSetCurrent(map);
    return true;
  }
  if (!allowDefault) return false;
  if (!EvtIsPlayback()) LogMsg(2, "Creating default map");
  // The failed load's progress is taken back before the default map reports its own.
  const MsProgressRange& range = progress->ranges[progress->ranges.Count() - 1];
  // Needs at least one entry in ranges, as the last one supplies the start value.
  progress->value = progress->position = range.start;
  MsProgressReport(progress, 0);
  MapSetCurrent(MlCreateDefault(kind, progress));
  return true;
}

// Since the default map is allowed here, true means that some map is current, not that the named
// file loaded.
bool MapLoad(const wchar* fileName, uint32_t flags, MsProgressProc callback, uint32_t user) {
  EDASSERTMSG(fileName, "MapLoad without a file name");
  if (!fileName) return false;
  MapVisReset();
  MsProgress progress(callback, user);
  return MapLoadOrDefault(fileName, MAP_KIND_CLIENT, flags, nullptr, true, &progress);
}

void MapLeave() {
  MapVisClear();
  SndStopAll(kMlLeaveFadeMs);
  // The current map goes last, so the two calls above still run with it in place.
  MapSetCurrent(nullptr);
}
