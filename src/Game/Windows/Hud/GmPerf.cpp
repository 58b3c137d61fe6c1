// The performance monitor: one line of figures (the renderer's counters,
// the network rate, the game server's load) refreshed once a second for
// every "Perf" frame, and a sound graph fed on every draw.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Hud/GmHudApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Evt/EvtApi.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kGmPerfParamLiteral = 7, kGmPerfParamLiteral2 = 8;
constexpr uint32_t kGmPerfTextFlags = 16, kGmPerfTextColour = 0xFFFFFFFF;
constexpr uint32_t kGmPerfLayer = 6, kGmPerfLayerMask = 1u << kGmPerfLayer;
constexpr float kGmPerfMegabyte = 1048576.0f;
constexpr const wchar* kGmPerfSeriesNames[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                             u"Cache Misses"};
// Bytes in memory order: blue, green, red, alpha.
constexpr uint32_t kGmPerfSeriesColours[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000,
                                                           0xFFFF00FF};
constexpr float kGmPerfRange[2] = {0, 100};

// Once filled, both arrays end in a zero, so a Count of 1 or less means there is no text. The
// encoded form is kept so that it can be set again when the font changes.
struct GmPerfRecord {
  FrId frame = 0;
  Array<wchar> encoded;  // the text last set
  Array<wchar> shown;    // its decoded form
};

// The graph and the timer are shared by all frames: the first record brings them up and the
// removal of the last one takes them down.
struct GmPerfShared {
  Array<GmPerfRecord*> records;
  HGrPerfGraph graph = nullptr;
  bool timer = false;
};
GmPerfShared s_gmPerf;

GmPerfRecord* GmPerfFind(FrId frame) {
  for (uint32_t i = 0; i < s_gmPerf.records.Count(); ++i)
    if (s_gmPerf.records[i]->frame == frame) return s_gmPerf.records[i];
  return nullptr;
}

// A null text leaves just the terminator. Copying "60" gives a Count of 3.
void GmPerfCopy(Array<wchar>* to, const wchar* text) {
  to->SetCount(0);
  if (text) to->Append(text, uint32_t(StrLenW(text)));
  to->Add(0);
}

// Sets its own timer again on each run, so the refresh goes on until the last detach kills it. The
// text is built once and given to every record; its decoded form comes back to each frame as
// FR_MSG_TEXT_READY.
void GmPerfRefresh(const EvtDispatchInfo*, const void*) {
  EvtSetTimer(GmPerfRefresh, 0, GM_PERF_PERIOD);
  // The rate shown is the larger of the two directions, not their sum: 300 sent and 900 received
  // show 900.
  const uint32_t rate = std::max(MsgPerfRate(MSG_PERF_SENT), MsgPerfRate(MSG_PERF_RECEIVED));
  const wchar* text = GmPerfFiguresText(GrPerfGetCounter(12, GR_PERF_LAST_FRAME),
                                        GrPerfGetCounter(GR_PERF_FRAMES, GR_PERF_LAST_SECOND), rate, GcGetServerLoad());
  for (uint32_t i = 0; i < s_gmPerf.records.Count(); ++i) {
    GmPerfRecord* rec = s_gmPerf.records[i];
    GmPerfCopy(&rec->encoded, text);
    FrSetText(rec->frame, rec->encoded.Data(), 0);
  }
}

void GmPerfAttach(FrId frame) {
  FrSetMouseMask(frame, 0, ~0u);
  FrListen(frame, FR_BCAST_LAID_OUT);
  // Built in place on MemAlloc memory, so GmPerfDetach has to run the destructor by hand before
  // MemFree.
  auto* rec = new (MemAlloc(sizeof(GmPerfRecord), 0, __FILE__, __LINE__)) GmPerfRecord();
  rec->frame = frame;
  s_gmPerf.records.Add(rec);
  // Later frames share the running timer and get their first text at its next tick.
  if (s_gmPerf.records.Count() != 1) return;
  s_gmPerf.graph = GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, kGmPerfSeriesNames, kGmPerfSeriesColours,
                                     kGmPerfRange, 0, nullptr);
  s_gmPerf.timer = true;
  // The zero delay asks for the first figures at once instead of after a full period.
  EvtSetTimer(GmPerfRefresh, 0, 0);
}

void GmPerfDetach(FrId frame) {
  for (uint32_t i = 0; i < s_gmPerf.records.Count(); ++i) {
    GmPerfRecord* rec = s_gmPerf.records[i];
    if (rec->frame != frame) continue;
    // The record leaves the list before it is freed, so a refresh cannot reach it. The loop then
    // stops, because the indices behind it have shifted.
    s_gmPerf.records.DeleteAt(i);
    rec->~GmPerfRecord();
    MemFree(rec);
    break;
  }
  if (s_gmPerf.records.Count()) return;
  if (s_gmPerf.timer) EvtKillTimer(GmPerfRefresh, 0);
  s_gmPerf.timer = false;
  HandleCloseSafe(s_gmPerf.graph);
  s_gmPerf.graph = nullptr;
}

}  // namespace

const wchar* GmPerfFiguresText(uint32_t draws, uint32_t frames, uint32_t rate, float load) {
  const wchar* figures = TextFormatId(GM_PERF_TEXT_FIGURES, 1, draws, 2, frames, 3, rate, 0);
  wchar percent[32];
  // The load is a fraction: 0.375 prints as 37.50%.
  StrPrintfW(percent, CountOf(percent), u"%.2f%%", double(load) * 100.0);
  return TextAppendIdFormat(figures, GM_PERF_TEXT_SERVER, kGmPerfParamLiteral, u" SrvCpu", kGmPerfParamLiteral2,
                            static_cast<const wchar*>(percent), 0);
}

void GmPerfSample(float out[GM_PERF_SERIES]) {
  // The order must match kGmPerfSeriesNames and the colours, which are indexed alike. Only the
  // fourth value is scaled, from bytes to megabytes: 3145728 becomes 3.
  out[0] = float(SndGetStat(0));
  out[1] = float(SndGetStat(1));
  out[2] = float(SndGetStat(2));
  out[3] = float(SndGetStat(3)) / kGmPerfMegabyte;
  out[4] = float(SndGetStat(4));
}

uint32_t GmPerfProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: GmPerfAttach(frame); break;
    case FR_MSG_DETACH: GmPerfDetach(frame); break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      const GmPerfRecord* rec = GmPerfFind(frame);
      // Nothing is drawn until decoded text has arrived; an array with just the terminator counts
      // as no text. The length passed on below leaves the terminator out.
      if (!paint || !(paint->mask & kGmPerfLayerMask) || !rec || rec->shown.Count() <= 1) break;
      const float rect[4] = {0, 0, paint->width, paint->height};
      FrAddText(frame, rec->shown.Data(), rec->shown.Count() - 1, rect, kGmPerfTextFlags, -1, 0, kGmPerfTextColour,
                nullptr, nullptr, kGmPerfLayer);
      break;
    }
    case FR_MSG_TEXT_STYLE_CHANGED:
      FrRefreshPlacement(frame);
      FrInvalidate(frame);
      break;
    case FR_MSG_TEXT_READY: {
      const auto* decoded = reinterpret_cast<const FrDecodedTextRec*>(p1);
      if (GmPerfRecord* rec = GmPerfFind(frame); rec && decoded) {
        // Painting reads only this decoded copy, so the layer is invalidated once it changes, and
        // the placement is refreshed because the new text may need another size.
        GmPerfCopy(&rec->shown, decoded->text);
        FrInvalidateLayers(frame, kGmPerfLayerMask);
        FrRefreshPlacement(frame);
      }
      break;
    }
    case FR_BCAST_FONT_SET:
      // The kept encoded text is set again at once, without waiting for the next tick.
      if (const GmPerfRecord* rec = GmPerfFind(frame); rec && rec->encoded.Count() > 1)
        FrSetText(frame, rec->encoded.Data(), 0);
      break;
    case FR_BCAST_LAID_OUT:
      // Sampling follows this broadcast and not the timer, so the graph moves on between two
      // refreshes of the text.
      if (s_gmPerf.graph) {
        float values[GM_PERF_SERIES];
        GmPerfSample(values);
        GrPerfGraphAddSample(s_gmPerf.graph, values);
      }
      break;
    default: break;
  }
  // Every case above ends in a break, so the next procedure sees each message, the handled ones
  // included.
  return FrCallNextProc(msg, p1, p2);
}

HandleRec* GmPerfTestGraph() { return s_gmPerf.graph; }
bool GmPerfTestTimerRuns() { return s_gmPerf.timer; }
