// List control: 1,000 rows of 4 columns inserted with encoded texts whose
// 4,000 decoded texts come back from the text cache (cached strings answer at
// once), then one layout and paint of a 600 x 400 list; against a plain
// baseline: a std::vector of rows of cells keeping the same texts, a
// std::unordered_map from text id to cell for the same 4,000 deliveries, and
// as many text measurements as the list makes for its page and visible rows.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Win/HostWinApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/BenchCompare.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kRows = 1000, kColumns = 4, kCells = kRows * kColumns;
constexpr uint32_t kFiles = (kCells + TEXT_STRINGS_PER_FILE - 1) / TEXT_STRINGS_PER_FILE;
constexpr float kWidth = 600, kHeight = 400;

void Put16(std::string* out, uint32_t v) {
  out->push_back(char(v));
  out->push_back(char(v >> 8));
}

// A context of its own with string files on disk, every string of the list
// decoded once so that the cache answers at once; the frame that holds the
// list and the encoded strings. One per benchmark run: a context left alive
// would keep the event scheduler busy for the benchmarks after this one.
struct Rig {
  std::string posix;
  PropSet* block = nullptr;
  std::vector<std::vector<wchar>> encoded;  // by string id

  Rig() {
    char pattern[] = "/tmp/xq-bench-list-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    posix = pattern;
    wchar dir[OS_MAX_PATH];
    if (!OsPathFromPosix(pattern, dir, OS_MAX_PATH)) abort();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    Current current(this);
    TextSetCacheCallback([](uint32_t) { abort(); }, TEXT_STRINGS_PER_FILE);
    std::vector<std::u16string> names;
    for (uint32_t f = 0; f < kFiles; ++f) {
      std::string bytes;
      for (uint32_t i = 0; i < TEXT_STRINGS_PER_FILE; ++i) {
        const std::string s = "Cell " + std::to_string(f * TEXT_STRINGS_PER_FILE + i);
        Put16(&bytes, uint32_t(6 + 2 * s.size()));
        Put16(&bytes, 0);
        bytes.push_back(16);
        bytes.push_back(0);
        for (char c : s) Put16(&bytes, uint8_t(c));
      }
      const std::string name = "0-" + std::to_string(f);
      std::ofstream(posix + "/" + name, std::ios::binary) << bytes;
      names.push_back(std::u16string(dir) + u"\\" + std::u16string(name.begin(), name.end()));
    }
    std::vector<const wchar*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    TextLoadLanguageFiles(0, kFiles, pointers.data());
    TextSetLanguage(0);
    for (uint32_t id = 0; id < kCells; ++id) {
      const wchar* text = TextFormatId(id, 0);
      encoded.emplace_back(text, TextTermOf(text));
      TextDecodeForDisplay(encoded.back().data(), [](uintptr_t, const wchar*) {}, 0);
    }
    TextFlushBuffers();
  }
  ~Rig() {
    PropDestroy(block);
    std::filesystem::remove_all(posix);
  }

  struct Current {
    explicit Current(Rig* rig) : previous(ExeGetContext()) { ExeSetContext(rig->block); }
    ~Current() { ExeSetContext(previous); }
    PropSet* previous;
  };
};

// The framework for one benchmark run on a device of its own (the program's
// back end, offscreen): both go after it, so that the other frame benchmarks
// of the process find no root and the Direct3D binding no user.
struct Started {
  HGrDevice device = nullptr;
  Started() {
    HostTestSetScreenSize(1024, 768);
    device = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
    if (!device) abort();
    GrDeviceSetMode(device, 2);
    if (GrDeviceCommitOptions(device) != 1) abort();
    FrStartup(device);
  }
  ~Started() {
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();  // the device is attached again by the next start
    HandleClose(device);
    // Closing the last window asks this thread to quit; the event loop of a
    // later benchmark on this thread would take that as its own shutdown.
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
};

// A list under the root.
struct Frames {
  FrId list;
  Frames() {
    const float fractions[3] = {0.25f, 0.25f, 0.25f};
    const CtlListSetup setup = {kColumns, fractions, nullptr};
    list = FrCreate(0, 0, 1, CtlListProc, reinterpret_cast<uintptr_t>(&setup), nullptr);
    FrSetRect(list, {0, 0}, {kWidth, kHeight});
  }
  ~Frames() { FrDestroy(list); }
};

void FillOnce(const Rig& rig) {
  Frames frames;
  CtlListItem items[kColumns] = {};
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kColumns; ++c) {
      items[c].flags = CTL_LIST_ITEM_TEXT | CTL_LIST_ITEM_USER;
      items[c].text = rig.encoded[r * kColumns + c].data();
      items[c].userValue = r;
    }
    FrSendMsg(frames.list, CTL_LIST_INSERT, reinterpret_cast<uintptr_t>(items), 0);
  }
  FrLayoutPass();
  FrPaintContent(FrGetRecord(frames.list));
}

void FillOurs(benchmark::State& state) {
  Rig rig;
  Rig::Current current(&rig);
  Started started;
  FillOnce(rig);  // a new device's first paint fills its caches: not timed
  for (auto _ : state) FillOnce(rig);
  state.SetItemsProcessed(int64_t(state.iterations()) * kCells);
}

// ---- The plain baseline -------------------------------------------------------------

struct PlainCell {
  uint32_t id;
  uint32_t user;
  std::u16string encoded, shown;
  float width = 0, height = 0;
};

std::unordered_map<uint32_t, PlainCell*>* s_byId = nullptr;

void FillRef(benchmark::State& state) {
  Rig rig;
  Rig::Current current(&rig);
  Started started;
  Frames frames;  // a frame to measure in
  // What the list measures: the rows of a page from the end and those shown from the top.
  const uint32_t rowsShown = uint32_t(kHeight / FrGetLineHeight(frames.list));
  auto fill = [&] {
    std::vector<std::vector<PlainCell>> rows;
    std::unordered_map<uint32_t, PlainCell*> byId;
    uint32_t nextId = 0;
    rows.reserve(16);
    for (uint32_t r = 0; r < kRows; ++r) {
      std::vector<PlainCell>& row = rows.emplace_back();
      row.reserve(kColumns);
      for (uint32_t c = 0; c < kColumns; ++c) {
        const std::vector<wchar>& text = rig.encoded[r * kColumns + c];
        row.push_back({++nextId, r, std::u16string(text.data(), text.size()), {}});
      }
    }
    for (auto& row : rows)
      for (PlainCell& cell : row) byId.emplace(cell.id, &cell);
    // Each delivery finds its cell by id, as the list's do.
    s_byId = &byId;
    for (auto& row : rows)
      for (PlainCell& cell : row)
        TextDecodeForDisplay(cell.encoded.c_str(), [](uintptr_t id, const wchar* shown) {
          s_byId->find(uint32_t(id))->second->shown = shown;
        }, cell.id);
    const float box[4] = {0, 0, kWidth / kColumns, kHeight};
    auto measure = [&](std::vector<PlainCell>& row) {
      for (PlainCell& cell : row) {
        const Vec2 size = FrMeasureText(frames.list, cell.shown.c_str(), uint32_t(cell.shown.size()), box, 0, -1, 0, nullptr);
        cell.width = size.x, cell.height = size.y;
      }
    };
    for (uint32_t r = 0; r < rowsShown; ++r) measure(rows[r]), measure(rows[kRows - 1 - r]);
    benchmark::DoNotOptimize(rows.data());
  };
  fill();  // warm, as the list is
  for (auto _ : state) fill();
  state.SetItemsProcessed(int64_t(state.iterations()) * kCells);
}

XQ_BENCH_PAIR("ctl/list/fill-1k", 0.5, FillOurs, FillRef);

}  // namespace
