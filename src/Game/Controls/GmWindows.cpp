// The windows seam: one table of slots, each holding its interim until the
// library that builds the name fills it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <atomic>

namespace {

// Slot numbers, for the once-only log of each interim.
enum GmWinSlot : uint32_t {
#define GM_WIN_SLOT_PROC(Name) kGmWinSlot_##Name,
#define GM_WIN_SLOT_SERVICE(R, Name, Params, Args, Interim) kGmWinSlot_##Name,
  GM_WINDOWS_PROCS(GM_WIN_SLOT_PROC) GM_WINDOWS_SERVICES(GM_WIN_SLOT_SERVICE)
#undef GM_WIN_SLOT_PROC
#undef GM_WIN_SLOT_SERVICE
      kGmWinSlotCount
};

// Written on the game's thread only; atomic so that a stray call from a
// worker cannot race the flag.
std::atomic<bool> s_gmWinLogged[kGmWinSlotCount];

void GmWinLogInterim(GmWinSlot slot, const char* name) {
  if (s_gmWinLogged[slot].exchange(true, std::memory_order_relaxed)) return;
  LogMsg(1, "GmWindows: %s is not built; its interim answers", name);
}

// The placeholder class of an empty procedure slot: its object lives from
// message 9 to 11 like any window's, it draws nothing, wants no room and
// takes no mouse input (a fill-sized one would hide the world from clicks).
class GmWinPlaceholder : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{0.0f, 0.0f};
  }
};

template <GmWinSlot Slot>
uint32_t GmWinInterimProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, const char* name) {
  GmWinLogInterim(Slot, name);
  return UiCtlInstanceProc<GmWinPlaceholder>(msg, p1, p2);
}

#define GM_WIN_INTERIM_PROC(Name)                                            \
  uint32_t GmWinInterim_##Name(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { \
    return GmWinInterimProc<kGmWinSlot_##Name>(msg, p1, p2, #Name);          \
  }
GM_WINDOWS_PROCS(GM_WIN_INTERIM_PROC)
#undef GM_WIN_INTERIM_PROC

#define GM_WIN_INTERIM_SERVICE(R, Name, Params, Args, Interim) \
  R GmWinInterim_##Name Params {                               \
    GmWinLogInterim(kGmWinSlot_##Name, #Name);                 \
    return static_cast<R>(Interim);                            \
  }
// Parameters the interims do not read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
GM_WINDOWS_SERVICES(GM_WIN_INTERIM_SERVICE)
#pragma GCC diagnostic pop
#undef GM_WIN_INTERIM_SERVICE

GmWindowsTable GmWinMakeInterims() {
  GmWindowsTable t{};
#define GM_WIN_SET_PROC(Name) t.Name = GmWinInterim_##Name;
#define GM_WIN_SET_SERVICE(R, Name, Params, Args, Interim) t.Name = GmWinInterim_##Name;
  GM_WINDOWS_PROCS(GM_WIN_SET_PROC)
  GM_WINDOWS_SERVICES(GM_WIN_SET_SERVICE)
#undef GM_WIN_SET_PROC
#undef GM_WIN_SET_SERVICE
  return t;
}

// Made on first use, so a fill from any static initialiser finds it ready.
GmWindowsTable& GmWinTable() {
  static GmWindowsTable table = GmWindowsInterims();
  return table;
}

}  // namespace

const wchar* GmWinPlaceholderText() { return TextFromId(TextIdPlaceholder); }

const GmWindowsTable& GmWindowsInterims() {
  static const GmWindowsTable interims = GmWinMakeInterims();
  return interims;
}

void GmWindowsFill(const GmWindowsTable& filled) {
  GmWindowsTable& t = GmWinTable();
  const GmWindowsTable& interim = GmWindowsInterims();
#define GM_WIN_FILL(Name)                                                    \
  if (filled.Name) {                                                         \
    EDASSERTMSG(t.Name == interim.Name, "GmWindowsFill: slot " #Name " filled twice"); \
    t.Name = filled.Name;                                                    \
  }
#define GM_WIN_FILL_SERVICE(R, Name, Params, Args, Interim) GM_WIN_FILL(Name)
  GM_WINDOWS_PROCS(GM_WIN_FILL)
  GM_WINDOWS_SERVICES(GM_WIN_FILL_SERVICE)
#undef GM_WIN_FILL_SERVICE
#undef GM_WIN_FILL
}

void GmWindowsUnfill(const GmWindowsTable& filled) {
  GmWindowsTable& t = GmWinTable();
  const GmWindowsTable& interim = GmWindowsInterims();
#define GM_WIN_UNFILL(Name)                                                                 \
  if (filled.Name) {                                                                        \
    EDASSERTMSG(t.Name == filled.Name, "GmWindowsUnfill: slot " #Name " holds another function"); \
    t.Name = interim.Name;                                                                  \
  }
#define GM_WIN_UNFILL_SERVICE(R, Name, Params, Args, Interim) GM_WIN_UNFILL(Name)
  GM_WINDOWS_PROCS(GM_WIN_UNFILL)
  GM_WINDOWS_SERVICES(GM_WIN_UNFILL_SERVICE)
#undef GM_WIN_UNFILL_SERVICE
#undef GM_WIN_UNFILL
}

const GmWindowsTable& GmWindows() { return GmWinTable(); }

void GmWindowsTestForgetLogs() {
  for (std::atomic<bool>& logged : s_gmWinLogged) logged.store(false, std::memory_order_relaxed);
}

// ---- The names ---------------------------------------------------------------------------
#define GM_WIN_PROC_DEF(Name) \
  uint32_t Name(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return GmWinTable().Name(msg, p1, p2); }
GM_WINDOWS_PROCS(GM_WIN_PROC_DEF)
#undef GM_WIN_PROC_DEF
#define GM_WIN_SERVICE_DEF(R, Name, Params, Args, Interim) \
  R Name Params { return GmWinTable().Name Args; }
GM_WINDOWS_SERVICES(GM_WIN_SERVICE_DEF)
#undef GM_WIN_SERVICE_DEF
