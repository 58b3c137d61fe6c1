// The connection status indicator "DnStat": a 16 x 16 icon of the
// connection's quality with a download marker over it while content
// arrives, and a tool tip of frame rate, latency, server and download size.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/LdApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiNeighbourApi.h"

#include <limits>

namespace {

// RefreshTip appends this string twice between two entries of the tool tip.
constexpr uint32_t kLdStatusTipBreak = 2;
constexpr uint32_t kLdStatusTipFrameRate = 47357, kLdStatusTipLatency = 47339, kLdStatusTipServer = 47338,
                   kLdStatusTipKb = 47336, kLdStatusTipMb = 47337;
// One past the quality cells 0 to 2. The paint case draws no icon for it, and RefreshTip picks it
// while both latency figures are 0.
constexpr uint32_t kLdStatusCellNone = 3;
// How long the marker stays up after the last change of the download figure, compared with the
// seconds that Tick adds up.
constexpr float kLdStatusMarkerHold = 3.0f;

class LdStatusIndicator;

// State shared by every indicator. A nonzero tracking means Tick has called trackStart and a
// trackStop is still owed.
struct LdStatusModule {
  int enabled = 1;
  int tracking = 0;
  HFrameImageList cells = nullptr;
  LdStatusIndicator* first = nullptr;  // the live indicators, for the test seam
};
LdStatusModule s_ldStatus;

// The flag makes this harmless to call at any time: trackStop goes out only when a start is
// outstanding, and a second call returns at once.
void LdStatusStopTracking() {
  if (!s_ldStatus.tracking) return;
  s_ldStatus.tracking = 0;
  LdOutside().trackStop();
}

class LdStatusIndicator : public CtlWindow {
 public:
  LdStatusIndicator() {
    next = s_ldStatus.first;
    s_ldStatus.first = this;
  }
  ~LdStatusIndicator() override {
    // Walks the links rather than the nodes, so removing the first indicator and removing a later
    // one are the same assignment. The loop has no null test: it relies on the constructor having
    // put this object in the list.
    LdStatusIndicator** link = &s_ldStatus.first;
    while (*link != this) link = &(*link)->next;
    *link = next;
  }

  void OnCreate(uintptr_t) {
    FrSetMouseMask(frameId, 16, 40);
    // Adding frame times to infinity leaves it infinite, so the hold time cannot show the marker
    // before a first download or change resets the count.
    seconds = std::numeric_limits<float>::infinity();
    // Takes the present figure as the baseline, so content counted before this window existed is
    // not seen as a change on the first tick.
    LdOutside().pollDownloads(&figure);
    FrListen(frameId, FR_BCAST_TICK);
    MakeMarker();
    FrSetTimer(frameId, 0, 1);
    RefreshTip();
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_PAINT_LAYERS: {
        const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
        // The icon belongs to the paint pass with mask bit 0. The list may still be null here, in
        // which case nothing is drawn.
        if (cell < kLdStatusCellNone && s_ldStatus.cells && (paint->mask & 1))
          FrAddImageListCell(frameId, &paint->client, s_ldStatus.cells, cell, 0, nullptr);
        break;
      }
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrRect rect{0, 0, size[0], size[1]};
        if (const FrId marker = FrGetChild(frameId, 0)) FrPlaceInRect(marker, FR_PLACE_CENTRE, &rect, nullptr);
        break;
      }
      case FR_MSG_PREFERRED_SIZE:
        *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{16, 16};
        // Answers 1 because the size was written; the other cases end in 0.
        return 1;
      case FR_MSG_TIMER:
        if (reinterpret_cast<const FrTimerRec*>(p1)->id != 0) break;
        // The handler arms its own timer again each time, which is what keeps latency and tool tip
        // refreshed.
        FrSetTimer(frameId, 0, 1);
        LdOutside().latency(&latest, &mean);
        RefreshTip();
        break;
      case FR_BCAST_TICK:
        Tick(reinterpret_cast<const FrTickRec*>(p1)->smoothed);
        break;
      default:
        break;
    }
    return 0;
  }

  // Runs on each tick: finds out whether content is arriving, starts or stops the tracking to
  // match, and updates marker and tool tip. The time is added even while disabled, but nothing
  // else happens then.
  void Tick(float elapsed) {
    seconds += elapsed;
    if (!s_ldStatus.enabled) return;
    // Starting from the old figure means that a tick without a poll counts as unchanged.
    uint32_t current = figure;
    if (s_ldStatus.tracking) {
      LdOutside().pollDownloads(&current);
    } else if (LdOutside().isDownloading()) {
      LdOutside().trackStart(0, 0);
      s_ldStatus.tracking = 1;
      // Resetting the count together with the start shows the marker in this same tick. Tracking
      // therefore always begins with the marker up, and the later change to hidden is what ends
      // it.
      seconds = 0;
      LdOutside().pollDownloads(&current);
    }
    const bool changed = current != figure;
    // With no change and no download running, a count of 3.0 still shows the marker and 3.1 hides
    // it.
    const uint32_t show = changed || seconds <= kLdStatusMarkerHold || LdOutside().isDownloading() ? 1 : 0;
    if (show != markerShown) {
      markerShown = show;
      if (const FrId marker = FrGetChild(frameId, 0)) FrShow(marker, int(show));
      if (!show) LdStatusStopTracking();
    }
    if (changed) {
      // Stored only after the marker test above, which needs the old figure to detect the change.
      // The reset count then holds the marker from the next tick on.
      figure = current;
      seconds = 0;
      RefreshTip();
    }
  }

  // Child 0: the download marker, hidden until content arrives.
  void MakeMarker() {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(UI_ART_STATUS_DOWNLOAD, name);
    CtlImgRec rec{nullptr, {1, 1}, {0, 0}, {16, 16}};
    // If the texture does not load, the material stays null and the marker is still created, so
    // child 0 exists either way. Both handles belong to this function and are closed once the
    // object made from them has been created.
    if (HGrTexture texture = GrTextureLoad(name, 0)) {
      const uint32_t code = 7, flags = 384;
      rec.material = GrMaterialCreate(1, &texture, &code, &flags, nullptr, nullptr, 0, 0);
      HandleClose(texture);
    }
    const FrId marker = FrCreate(frameId, 256, 0, CtlImgProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    if (rec.material) HandleClose(rec.material);
    // Must agree with markerShown starting at 0, since Tick calls FrShow only when its wanted
    // state differs from that field.
    FrShow(marker, 0);
  }

  // Rebuilds the whole text from the current values and, on the way, chooses the quality cell from
  // the latency. The timer, a changed download figure and creation all lead here.
  void RefreshTip() {
    const wchar* text = nullptr;
    // The first entry becomes the text itself; each later one is put after two breaks.
    const auto add = [&text](const wchar* line) {
      if (text) text = TextAppendId(TextAppendId(text, kLdStatusTipBreak), kLdStatusTipBreak);
      text = text ? TextConcat(text, line) : line;
    };
    add(TextFormatId(kLdStatusTipFrameRate, 1, LdOutside().frameRate(), 0));
    uint32_t newCell = kLdStatusCellNone;
    if (latest || mean) {
      add(TextFormatId(kLdStatusTipLatency, 1, latest, 2, mean, 0));
      // 249 gives cell 0, 250 and 749 give cell 1, 750 gives cell 2. The mean only decides whether
      // there is a reading at all.
      newCell = latest < 250 ? 0 : latest < 750 ? 1 : 2;
    }
    if (newCell != cell) {
      cell = newCell;
      FrInvalidate(frameId);
    }
    SockAddr address{};
    LdOutside().serverAddress(&address);
    if (address.addr) {
      wchar printed[32];
      ExeAddrFormat(&address, printed, 32, EXE_ADDR_FORM_IP);
      add(TextFormatId(kLdStatusTipServer, 7, static_cast<const wchar*>(printed), 0));
    }
    if (figure) {
      // The tenths come from integer division: 1536000 gives 1536000 / 1024000 = 1 and (1536000 /
      // 102400) % 10 = 5, so 1 and 5. Below the limit the first form reaches at most 999.
      add(figure < 1024000 ? TextFormatId(kLdStatusTipKb, 1, figure / 1024, 0)
                           : TextFormatId(kLdStatusTipMb, 1, figure / 1024000, 2, (figure / 102400) % 10, 0));
    }
    if (!text) {
      tip.clear();
      return FrClearTooltip(frameId);
    }
    // Keeps the text in the object's own storage. The size passed on is in bytes and includes the
    // terminator: 10 characters make (10 + 1) * 2 = 22.
    tip.assign(text, TextTermOf(text));
    FrSetTooltip(frameId, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(wchar)));
    FrSetTooltipPlacement(frameId, 3, 12, Vec2{0, 0});
  }

  LdStatusIndicator* next = nullptr;
  uint32_t figure = 0;
  uint32_t latest = 0, mean = 0;
  // Mirrors the marker's visibility, so FrShow is called only on a change.
  uint32_t markerShown = 0;
  uint32_t cell = kLdStatusCellNone;
  float seconds = 0;
  std::u16string tip;
};

void LdStatusEnable(int on) {
  // Tick returns early while disabled and would not end the tracking, so switching off has to do
  // it here.
  s_ldStatus.enabled = on;
  if (!on) LdStatusStopTracking();
}

// The constant exists so that its initialiser runs during static initialisation and registers the
// two entry points.
[[maybe_unused]] const bool s_ldStatusFilled =
    (UiNeighbourFill({.ldStatusIndicatorProc = LdStatusIndicatorOwnProc, .ldStatusIndicatorEnable = LdStatusEnable}),
     true);

}  // namespace

uint32_t LdStatusIndicatorOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Runs ahead of the instance's handler for every message, so the class image list is dealt with
  // before a paint uses it.
  FrImgListForClass(msg, &s_ldStatus.cells, {PIXEL_ARGB8888, 7, 0, 16, 16, 64, 16, UI_ART_STATUS_QUALITY, 3});
  return CtlInstance<LdStatusIndicator>::Proc(msg, p1, p2);
}

void LdStatusIndicatorOwnEnable(int on) { LdStatusEnable(on); }

LdStatusTestState LdStatusTestGetState(FrId indicator) {
  // The module flags are filled in even when no live indicator has the given id; the remaining
  // fields then keep these defaults.
  LdStatusTestState state{s_ldStatus.enabled, s_ldStatus.tracking, kLdStatusCellNone, 0, 0, 0, {}};
  for (const LdStatusIndicator* i = s_ldStatus.first; i; i = i->next) {
    if (i->frameId != indicator) continue;
    state.cell = i->cell;
    state.markerShown = i->markerShown;
    state.figure = i->figure;
    state.seconds = i->seconds;
    state.tip = i->tip;
  }
  return state;
}

// Resets the two flags alone: trackStop is not called, and the live indicators and their image
// list stay as they are.
void LdStatusTestReset() {
  s_ldStatus.enabled = 1;
  s_ldStatus.tracking = 0;
}
