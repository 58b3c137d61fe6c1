// Model files read ahead of their first use. An entry holds the open stream
// of the expanded file until it is readable, then a model instance that keeps
// the file's definitions cached for the real creation that follows.
#include "Base/rtl/FileApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlServicesApi.h"

#include <list>
#include <unordered_map>

namespace {

struct PreloadEntry {
  uint32_t id = 0;
  HFile stream = nullptr;  // while pending
  HModel model = nullptr;  // once finished
};

// Oldest request first; the map finds an entry by file id. Pending entries
// are the ones that still hold their stream.
std::list<PreloadEntry> s_list;
std::unordered_map<uint32_t, std::list<PreloadEntry>::iterator> s_byId;

bool MdlPreloadPending(const PreloadEntry& e) { return e.stream != nullptr; }

void Finish(PreloadEntry& e) {
  if (!MdlPreloadPending(e) || !FileIsReady(e.stream)) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(e.id, name);
  const float origin[3] = {0, 0, 0};
  e.model = ModelCreateSimple(name, origin);
  HandleClose(e.stream);
  e.stream = nullptr;
}

void Release(std::list<PreloadEntry>::iterator it) {
  HandleReleaseIfSet(&it->stream);
  HandleReleaseIfSet(&it->model);
  s_byId.erase(it->id);
  s_list.erase(it);
}

}  // namespace

int ModelPreloadFile(const wchar* name) {
  const uint32_t id = FileNameGetId(name);
  if (!id) return 1;
  if (auto found = s_byId.find(id); found != s_byId.end()) {
    auto it = found->second;
    Finish(*it);
    s_list.splice(s_list.end(), s_list, it);
    return it->model ? 1 : 0;
  }
  if (ModelDefExists(MODEL_DEF_GEOMETRY, name) || !FileArchiveHasStream(nullptr, id, MDL_STREAM_BLOATED_MODEL)) {
    return 1;
  }
  uint32_t error = 0;
  HFile stream = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, FILE_OPEN_READ, &error);
  // The stream was listed but cannot be opened: the model's own creation
  // will report it, there is nothing to wait for.
  if (!stream) return 1;
  auto it = s_list.insert(s_list.end(), PreloadEntry{id, stream, nullptr});
  s_byId.emplace(id, it);
  Finish(*it);
  return it->model ? 1 : 0;
}

void ModelPreloadUpkeep() {
  for (PreloadEntry& e : s_list) Finish(e);
  for (auto it = s_list.begin(); it != s_list.end() && s_list.size() > MODEL_PRELOAD_KEEP;) {
    auto next = std::next(it);
    if (!MdlPreloadPending(*it)) Release(it);
    it = next;
  }
}

void ModelPreloadReleaseAll() {
  while (!s_list.empty()) Release(s_list.begin());
}

uint32_t ModelPreloadCount() { return uint32_t(s_list.size()); }
