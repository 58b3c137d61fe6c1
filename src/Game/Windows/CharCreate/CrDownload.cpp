// The creation doll's download indicator: the words "downloading" and an
// icon per item slot kind whose files are still on their way. Icons slide
// to their places in one second when a kind joins or leaves the row; the
// words fade out with the last icon.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kCrDownloadTextStyle = 0x22000;
// Added once, between the words and the first icon; the icons themselves are CR_DOWNLOAD_SPACING
// apart.
constexpr float kCrDownloadGap = 4;
// Indexed by item slot kind. Some kinds share a picture: 0 and 1 use cell 8, while 2, 7 and 8 use
// cell 2.
constexpr uint32_t kCrDownloadCells[9] = {8, 8, 2, 3, 4, 5, 6, 2, 2};
HFrameImageList s_crDownloadIcons = nullptr;

// The first count_ entries are the icons in the row, in order of arrival. Child 0 is the text and
// child kind + 1 the icon of that kind. Relayout only sets goals; OnDraw moves the icons there.
class CrDownload : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &s_crDownloadIcons, {PixelFormat(17), 7, 18, 32, 32, 128, 64, CR_DOWNLOAD_ICONS_FILE, 8});
    return FrCallNextProc(msg, p1, p2);
  }
  void OnAttach(uintptr_t) override {
    const FrId text = FrCreate(frameId, kCrDownloadTextStyle, 0, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFromId(CR_DOWNLOAD_TEXT));
    // Stays invisible until the first icon arrives and Wait fades it in.
    FrSetOpacity(text, 0);
    FrListen(frameId, FR_BCAST_LAID_OUT);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const FrId text = FrGetChild(frameId, 0);
    FrSetRect(text, Vec2{0, 0}, Vec2{FrGetPreferredSize(text, Vec2{0, 0}).x, size[1]});
  }
  void OnDraw(uintptr_t p) override {
    const float seconds = p ? *reinterpret_cast<const float*>(p) : 0;
    for (uint32_t i = 0; i < count_; ++i) {
      CrDownloadEntry& e = entries_[i];
      // Progress counts seconds and stops at 1, which is what gives the slide its length.
      e.progress = std::min(1.0f, e.progress + seconds);
      Place(e);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case CR_DOWNLOAD_MSG_WAIT:
        Wait(uint32_t(p));
        break;
      case CR_DOWNLOAD_MSG_DONE:
        Done(uint32_t(p));
        break;
      case CR_DOWNLOAD_MSG_STATE:
        if (auto* out = reinterpret_cast<CrDownloadState*>(r)) {
          out->count = count_;
          // Only count_ entries are written; the caller must not read beyond them.
          std::copy(entries_, entries_ + count_, out->entries);
        }
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  int32_t Find(uint32_t kind) const {
    for (uint32_t i = 0; i < count_; ++i)
      if (entries_[i].kind == kind) return int32_t(i);
    return -1;
  }
  FrId Icon(uint32_t kind) const { return FrGetChild(frameId, int32_t(kind) + 1); }
  // Linear between the two ends: from 40 to 60 at progress 0.25 this is 45.
  static float Now(const CrDownloadEntry& e) { return e.start + (e.target - e.start) * e.progress; }
  void Place(const CrDownloadEntry& e) const {
    if (const FrId icon = Icon(e.kind)) FrSetRect(icon, Vec2{Now(e), 0}, Vec2{CR_DOWNLOAD_ICON, CR_DOWNLOAD_ICON});
  }

  void Wait(uint32_t kind) {
    // Unknown kinds, kinds already in the row and a full row are ignored, so entries_ never holds
    // a kind twice or overflows.
    if (CrDownloadIconCell(kind) == CR_DOWNLOAD_NO_ICON || Find(kind) >= 0 || count_ >= CR_DOWNLOAD_MAX) return;
    if (!count_) FrFadeTo(FrGetChild(frameId, 0), 0, 0, 1, CR_DOWNLOAD_FADE);
    CrDownloadEntry& e = entries_[count_++];
    e = {kind, 0, 0, 0};
    // A kind that has just finished may still have its icon fading out under the same child id,
    // which must be free for the new one.
    if (const FrId old = Icon(kind)) FrDestroy(old);
    const FrId icon = FrCreate(frameId, 0, int32_t(kind) + 1, CtlImgProc, 0, nullptr);
    Vec2 size{0, 0}, origin{0, 0};
    if (HGrMaterial material = s_crDownloadIcons ? FrImgListGetCell(s_crDownloadIcons, CrDownloadIconCell(kind), &size, &origin)
                                                 : nullptr) {
      CtlImgSetImage(icon, material, Vec2{CR_DOWNLOAD_ICON, CR_DOWNLOAD_ICON}, size, origin);
      // The cell's material is a handle of our own and is closed once the image has been given it.
      HandleClose(material);
    }
    FrFadeTo(icon, FR_FADE_FROM_START, 0, 1, CR_DOWNLOAD_FADE);
    // The new entry starts at 0, so its icon slides in from the left edge; Place puts it there at
    // once instead of at the next draw.
    Relayout();
    Place(entries_[count_ - 1]);
  }

  void Done(uint32_t kind) {
    const int32_t at = Find(kind);
    if (at < 0) return;
    if (const FrId icon = Icon(kind)) FrFadeTo(icon, FR_FADE_RELEASE, 1, 0, CR_DOWNLOAD_FADE);
    // Closes the gap and keeps the order. For the last entry there is nothing to copy.
    std::copy(entries_ + at + 1, entries_ + count_, entries_ + at);
    --count_;
    Relayout();
    if (!count_) FrFadeTo(FrGetChild(frameId, 0), 0, 1, 0, CR_DOWNLOAD_FADE);
  }

  void Relayout() {
    float x = FrGetPreferredSize(FrGetChild(frameId, 0), Vec2{0, 0}).x + kCrDownloadGap;
    for (uint32_t i = 0; i < count_; ++i) {
      CrDownloadEntry& e = entries_[i];
      // The present position has to be taken before progress and target are overwritten. An icon
      // caught in mid-slide then goes on from where it is instead of jumping.
      e.start = Now(e);
      e.progress = 0;
      e.target = x;
      x += CR_DOWNLOAD_SPACING;
    }
  }

  CrDownloadEntry entries_[CR_DOWNLOAD_MAX] = {};
  uint32_t count_ = 0;
};

}  // namespace

uint32_t CrDownloadIconCell(uint32_t kind) { return kind < 9 ? kCrDownloadCells[kind] : CR_DOWNLOAD_NO_ICON; }

uint32_t CrDownloadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrDownload>(msg, p1, p2);
}
