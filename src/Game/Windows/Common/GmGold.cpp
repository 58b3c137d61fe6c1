// The money display: an amount as platinum and gold, each number followed by
// its coin, or as one plain gold count. It can follow the player's carried
// or storage gold, turn red when the player cannot afford the amount, and
// its coins start drags of carried or storage gold.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Shows an amount as number and coin children in one row, and lets a coin be dragged as carried or
// storage gold. GmGoldDisplay creates the children on attach; Show then takes each amount, either
// set by message or read after a gold event, writes the texts, hides or shows the platinum pair
// and asks for a new layout. Each GmGoldCoin paints one cell of an image list and, on a left
// press, opens a cursor frame with its picture and begins a drag. The drag's end is reported to
// the display, which passes it to its own parent.
enum : int32_t {
  GM_GOLD_CHILD_GOLD_COIN = 0,
  GM_GOLD_CHILD_PLAT_COIN = 1,
  GM_GOLD_CHILD_GOLD_NUMBER = 2,
  GM_GOLD_CHILD_PLAT_NUMBER = 3,
  GM_GOLD_CHILD_EXTRA = 4,
};

constexpr uint32_t kGmGoldNumberStyle = 0xA8300;
constexpr uint32_t kGmGoldTextFlags = 16, kGmGoldMsgTextColour = 74, kGmGoldMsgTextFlags = 75;
constexpr uint32_t kGmGoldTextNumber = 4, kGmGoldTextPlain = 31685;
constexpr uint32_t kGmGoldCoinLayer = 5;
constexpr uint32_t kGmGoldCursorCoin = 134684, kGmGoldCursorHotX = 7, kGmGoldCursorHotY = 14;
constexpr uint32_t kGmGoldCursorAccepted = 9075, kGmGoldCursorRefused = 8957, kGmGoldCursorRefusedName = 89820;
constexpr uint32_t kGmGoldDragFormat = 257;  // position and one coordinate set
constexpr uint32_t kGmGoldDragKindCarried = 3, kGmGoldDragKindStorage = 4;
constexpr float kGmGoldCoinMax = 32, kGmGoldGap = 4, kGmGoldNumberY = -1;

// The coin's creation record.
struct GmGoldCoinRec {
  uint32_t cell;
  HFrameImageList list;
};

// The coin's money: carried with coin style 0x1000, storage with 0x2000.
uint32_t GmGoldCoinMoney(FrId coin) {
  // Carried wins if a coin has both styles. With neither the answer is 0, which also means there
  // is nothing to drag.
  if (FrTestStyle(coin, GM_GOLD_COIN_STYLE_CARRIED)) return GmGoldPlayerCarried();
  if (FrTestStyle(coin, GM_GOLD_COIN_STYLE_STORAGE)) return GmGoldPlayerStorage();
  return 0;
}

// One drag picture vertex: position and texture coordinates.
struct GmGoldDragVertex {
  float x, y, z, u, v;
};

// ---- The coin -------------------------------------------------------------------------------

class GmGoldCoin : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmGoldCoinRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->list, "GmGoldCoin: created without its record");
    if (rec) {
      cell_ = rec->cell;
      // The coin takes its own handle, because the display releases the one in the record once
      // both coins exist.
      list_ = rec->list ? HandleDuplicate(rec->list) : nullptr;
    }
    if (FrTestStyle(frameId, GM_GOLD_COIN_STYLE_CARRIED | GM_GOLD_COIN_STYLE_STORAGE)) {
      FrListen(frameId, GameEvtInvCarriedGold::kNumber);
      FrListen(frameId, GameEvtInvStorageGold::kNumber);
      // The events only report later changes, so the first cursor is set here.
      SetCursor();
    } else {
      FrEnable(frameId, 0);
    }
  }

  void OnDetach() override {
    // The picture is still set when the frame goes away in the middle of a drag.
    HandleReleaseIfSet(&list_);
    HandleReleaseIfSet(&picture_);
  }

  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    // Only a pass whose mask has bit 5 draws the coin.
    if (!list_ || !(rec->mask & (1u << kGmGoldCoinLayer))) return;
    const FrRect r{0, 0, rec->width, rec->height};
    FrAddImageListCell(frameId, &r, list_, cell_, kGmGoldCoinLayer, nullptr);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A set picture_ means a drag is running; a second press would overwrite the handle and lose
    // it.
    if (!mouse || mouse->value != FrButtonLeft || picture_) return;
    const bool carried = FrTestStyle(frameId, GM_GOLD_COIN_STYLE_CARRIED) != 0;
    if (!carried && !FrTestStyle(frameId, GM_GOLD_COIN_STYLE_STORAGE)) return;
    if (!GmGoldCoinMoney(frameId)) return;
    // The picture must exist before the cursor frame opens, which is given the address of the
    // handle. A member is used because that address must outlive this method.
    picture_ = Picture(Vec2{mouse->x, mouse->y});
    FrOpenCursorFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&picture_),
                      Vec2{kGmGoldCoinMax, kGmGoldCoinMax}, Vec2{0, 0});
    // The drag kind, 3 or 4, tells carried gold from storage gold.
    FrBeginDrag(frameId, FrButtonLeft, 0, carried ? kGmGoldDragKindCarried : kGmGoldDragKindStorage, nullptr, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // Either event will do, as SetCursor reads the total that belongs to this coin's style.
    if (message == GameEvtInvCarriedGold::kNumber || message == GameEvtInvStorageGold::kNumber) SetCursor();
    return 0;
  }

  // Messages 36 and 37 of the drag begun here.
  void OnDrag(uint32_t message, const FrDragMsgRec* drag) {
    if (message == FR_MSG_DRAG_MOVE) {
      wchar name[FILE_NAME_CHARS];
      // The cursor follows the answer in each move: a set answer shows the accepted image, and a
      // missing record counts as refused.
      if (drag && drag->answer) {
        FileIdToName(kGmGoldCursorAccepted, name);
        FrSetCursorImage(frameId, name, 0, 0);
      } else {
        FileIdToName(kGmGoldCursorRefused, name);
        FrSetCursorImage(frameId, name, 0, 0);
        FileIdToName(kGmGoldCursorRefusedName, name);
        FrSetCursorName(frameId, name);
      }
      return;
    }
    // The move cursor is replaced by the one that fits the gold left now, which may be none.
    SetCursor();
    // The cursor frame was opened on the picture's address, so it closes before the handle is
    // released. The parent is told last, when the coin is ready for another drag.
    FrCloseCursorFrame();
    EDASSERTMSG(picture_, "GmGoldCoin: a drag ended without its picture");
    HandleReleaseIfSet(&picture_);
    FrNotifyParent(frameId, GM_GOLD_NOTIFY_DRAGGED, reinterpret_cast<uintptr_t>(drag), 0);
  }

 private:
  void SetCursor() {
    // With no gold the grab cursor is left off, in step with OnButtonDown, which begins no drag
    // then.
    if (!GmGoldCoinMoney(frameId)) {
      FrSetCursor(frameId, 0);
      return;
    }
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kGmGoldCursorCoin, name);
    FrSetCursorImage(frameId, name, kGmGoldCursorHotX, kGmGoldCursorHotY);
  }

  // One 32 x 32 quad of the coin's cell, moved so that the grabbed point
  // lies on the cursor frame's corner, which is the mouse point.
  HGrModel Picture(Vec2 press) const {
    Vec2 size{0, 0}, origin{0, 0};
    HGrMaterial material = FrImgListGetCell(list_, cell_, &size, &origin);
    const float u0 = origin.x, v0 = origin.y, u1 = origin.x + size.x, v1 = origin.y + size.y;
    // The v coordinate runs against y: the corners at y 0 take v1 and those at y 32 take v0, which
    // keeps the coin upright.
    GmGoldDragVertex v[4] = {{0, 0, 0, u0, v1},
                             {kGmGoldCoinMax, 0, 0, u1, v1},
                             {0, kGmGoldCoinMax, 0, u0, v0},
                             {kGmGoldCoinMax, kGmGoldCoinMax, 0, u1, v0}};
    // Two triangles, 0-2-1 and 1-2-3, share the edge between corners 1 and 2 and turn the same
    // way.
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, kGmGoldDragFormat, v, 6, indices, 0);
    const HandleRec* geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // Both handles are given up once the model is built. The model's handle goes to the caller,
    // which keeps it in picture_ until the drag ends or the coin detaches.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    GrTransPush(GR_STACK_OBJECT);
    // Starting from identity keeps whatever is on the stack out of the model. A press at (10, 20)
    // then moves the quad by (-10, -20), and the pop restores the stack.
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, Vec3{-press.x, -press.y, 0});
    GrModelSetTransform(model, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    return model;
  }

  // Set while a drag runs, so it also serves as the mark that one is under way.
  HGrModel picture_ = nullptr;
  uint32_t cell_ = 0;
  HFrameImageList list_ = nullptr;
};

// ---- The display ----------------------------------------------------------------------------

class GmGoldDisplay : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    EDASSERTMSG(!(Style(GM_GOLD_STYLE_AFFORD_CARRIED) && Style(GM_GOLD_STYLE_AFFORD_ALL)),
                "GmGold: both affordability styles");
    uint32_t coinStyle = 0;
    // No-drag wins over the money styles, and carried over storage. A coin style of 0 makes a coin
    // that disables itself.
    if (Style(GM_GOLD_STYLE_NO_DRAG))
      coinStyle = 0;
    else if (Style(GM_GOLD_STYLE_CARRIED))
      coinStyle = GM_GOLD_COIN_STYLE_CARRIED;
    else if (Style(GM_GOLD_STYLE_STORAGE))
      coinStyle = GM_GOLD_COIN_STYLE_STORAGE;
    // One loaded list serves both coins; each duplicates the handle on attach, so this one can be
    // released right after.
    HFrameImageList coins = GmGoldCoinListLoad();
    Coin(GM_GOLD_CHILD_GOLD_COIN, coinStyle, GM_GOLD_CELL_GOLD, coins, GM_GOLD_TEXT_TIP_GOLD);
    Coin(GM_GOLD_CHILD_PLAT_COIN, coinStyle, GM_GOLD_CELL_PLATINUM, coins, GM_GOLD_TEXT_TIP_PLATINUM);
    HandleReleaseIfSet(&coins);
    Number(GM_GOLD_CHILD_GOLD_NUMBER, nullptr);
    Number(GM_GOLD_CHILD_PLAT_NUMBER, nullptr);
    // Only the plain style creates the extra text, so other methods test whether the child exists.
    if (Style(GM_GOLD_STYLE_PLAIN)) Number(GM_GOLD_CHILD_EXTRA, TextFromId(kGmGoldTextPlain));
    for (int32_t id : {GM_GOLD_CHILD_PLAT_NUMBER, GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_EXTRA})
      if (const FrId c = Child(id)) FrSendMsg(c, kGmGoldMsgTextColour, GM_GOLD_COLOUR_AMOUNT, 0);
    // Carried gold matters both to a display that follows it and to one that compares the amount
    // with it.
    if (Style(GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ALL))
      FrListen(frameId, GameEvtInvCarriedGold::kNumber);
    // Storage is left out when carried gold is followed, as Followed prefers carried, unless
    // affordability counts both.
    if ((!Style(GM_GOLD_STYLE_CARRIED) && Style(GM_GOLD_STYLE_STORAGE)) || Style(GM_GOLD_STYLE_AFFORD_ALL))
      FrListen(frameId, GameEvtInvStorageGold::kNumber);
    // The children must exist by now, since Show writes to them. A display that follows nothing
    // shows 0 until GM_GOLD_MSG_SET arrives.
    if (const uint32_t* followed = Followed())
      Show(*followed == GameEvtInvCarriedGold::kNumber ? GmGoldPlayerCarried() : GmGoldPlayerStorage());
    else
      Show(0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // An amount set on a display that follows a total lasts until the next event of that total.
      case GM_GOLD_MSG_SET: Show(uint32_t(p)); return 0;
      case GameEvtInvCarriedGold::kNumber:
      case GameEvtInvStorageGold::kNumber: {
        const auto* rec = reinterpret_cast<const GameEvtInvGoldRec*>(p);
        // Events of other owners change nothing; a missing record is looked up as owner 0.
        if (!GmGoldIsPlayers(rec ? rec->ownerKey : 0)) return 0;
        const uint32_t* followed = Followed();
        if (followed && *followed == message)
          Show(message == GameEvtInvCarriedGold::kNumber ? GmGoldPlayerCarried() : GmGoldPlayerStorage());
        else if (!followed && Style(GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ALL))
          Colour();
        return 0;
      }
      default: return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != GM_GOLD_NOTIFY_DRAGGED) return;
    if (n->childId != GM_GOLD_CHILD_GOLD_COIN && n->childId != GM_GOLD_CHILD_PLAT_COIN) return;
    // The drag record in p1 goes on unchanged, so the outer parent reads what the coin reported.
    FrNotifyParent(frameId, GM_GOLD_NOTIFY_DRAGGED, n->p1, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* sized = reinterpret_cast<const float*>(p);
    // The row height e is the frame's height, at most 32, and is also the width of each coin.
    const float w = sized[0], e = std::min(sized[1], kGmGoldCoinMax);
    const bool plat = Shown(GM_GOLD_CHILD_PLAT_NUMBER);
    // The row in order, each part's width; a part left out is skipped.
    struct Part {
      int32_t id;
      float width, y, gapBefore;
    };
    Part row[5] = {};
    uint32_t n = 0;
    if (plat) {
      row[n++] = {GM_GOLD_CHILD_PLAT_NUMBER, Width(GM_GOLD_CHILD_PLAT_NUMBER), kGmGoldNumberY, 0};
      row[n++] = {GM_GOLD_CHILD_PLAT_COIN, e, 0, 0};
    }
    // The gap is needed only when the platinum pair stands before the gold number.
    row[n++] = {GM_GOLD_CHILD_GOLD_NUMBER, Width(GM_GOLD_CHILD_GOLD_NUMBER), kGmGoldNumberY, plat ? kGmGoldGap : 0};
    row[n++] = {GM_GOLD_CHILD_GOLD_COIN, e, 0, 0};
    if (Child(GM_GOLD_CHILD_EXTRA)) row[n++] = {GM_GOLD_CHILD_EXTRA, Width(GM_GOLD_CHILD_EXTRA), 0, 0};
    float total = 0;
    for (uint32_t i = 0; i < n; ++i) total += row[i].gapBefore + row[i].width;
    // Without the left style the row ends at the right edge. With width 200, e 32 and numbers 10
    // and 30 wide, the total is 10 + 32 + 4 + 30 + 32 = 108, so the row starts at 92 and the gold
    // number lies at 138. A row wider than the frame starts at a negative x.
    float x = Style(GM_GOLD_STYLE_LEFT) ? 0 : w - total;
    for (uint32_t i = 0; i < n; ++i) {
      x += row[i].gapBefore;
      FrSetRect(Child(row[i].id), Vec2{x, row[i].y}, Vec2{row[i].width, e});
      x += row[i].width;
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The height cap is the one OnLayout uses, so measured and laid out coins have the same size.
    const float e = std::min(rec->availHeight, kGmGoldCoinMax);
    Vec2 size{0, e};
    if (Shown(GM_GOLD_CHILD_GOLD_NUMBER)) {
      const Vec2 gold = Preferred(GM_GOLD_CHILD_GOLD_NUMBER);
      size.x += std::max(0.0f, gold.x) + e;
      size.y = std::max(e, gold.y);
      if (Child(GM_GOLD_CHILD_EXTRA)) {
        const Vec2 extra = Preferred(GM_GOLD_CHILD_EXTRA);
        size.x += extra.x;
        size.y = std::max(size.y, extra.y);
      }
    }
    if (Shown(GM_GOLD_CHILD_PLAT_NUMBER)) {
      const Vec2 plat = Preferred(GM_GOLD_CHILD_PLAT_NUMBER);
      // This adds the second coin and the gap that OnLayout puts between the pairs: numbers 10 and
      // 30 wide with e 32 give 62 + 46 = 108.
      size.x += std::max(0.0f, plat.x) + e + kGmGoldGap;
      size.y = std::max(e, plat.y);
    }
    *rec->answer = size;
  }

 private:
  uint32_t Style(uint32_t mask) const { return FrTestStyle(frameId, mask); }
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  bool Shown(int32_t id) const {
    const FrId c = Child(id);
    // The child is tested first, so the visibility call gets only a frame that exists.
    return c && FrIsVisible(c);
  }
  Vec2 Preferred(int32_t id) const { return FrGetPreferredSize(Child(id), Vec2{0, 0}); }
  float Width(int32_t id) const { return Preferred(id).x; }

  // The event whose total the display shows, or null when it shows what it is given.
  const uint32_t* Followed() const {
    // The values are static so that the returned pointers stay valid, and a pointer leaves null
    // free to mean none.
    static constexpr uint32_t kCarried = GameEvtInvCarriedGold::kNumber, kStorage = GameEvtInvStorageGold::kNumber;
    if (Style(GM_GOLD_STYLE_CARRIED)) return &kCarried;
    if (Style(GM_GOLD_STYLE_STORAGE)) return &kStorage;
    return nullptr;
  }

  void Coin(int32_t id, uint32_t style, uint32_t cell, HFrameImageList coins, uint32_t tip) {
    // The record ends with this call, which is enough because the coin copies the cell and
    // duplicates the list on attach.
    const GmGoldCoinRec rec{cell, coins};
    const FrId coin = FrCreate(frameId, style, id, GmGoldCoinProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    const wchar* text = TextFromId(tip);
    // The size is in bytes and includes the terminator, so a text of four characters passes five.
    FrSetTooltip(coin, 0, UiTipProc, text, uint32_t((StrLenW(text) + 1) * sizeof(wchar)));
  }

  // A null text leaves the field for Show to fill.
  void Number(int32_t id, const wchar* text) {
    const FrId t = FrCreate(frameId, kGmGoldNumberStyle, id, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
    FrSendMsg(t, kGmGoldMsgTextFlags, kGmGoldTextFlags, 0);
  }

  void Show(uint32_t amount) {
    // Stored before Colour runs below, which compares this value with the player's gold.
    amount_ = amount;
    const FrId platNumber = Child(GM_GOLD_CHILD_PLAT_NUMBER), platCoin = Child(GM_GOLD_CHILD_PLAT_COIN);
    const FrId goldNumber = Child(GM_GOLD_CHILD_GOLD_NUMBER);
    FrShow(goldNumber, 1);
    FrShow(Child(GM_GOLD_CHILD_GOLD_COIN), 1);
    if (Style(GM_GOLD_STYLE_PLAIN)) {
      FrShow(platNumber, 0);
      FrShow(platCoin, 0);
      // The plain style keeps the amount undivided, so 12345 stands in the gold number as it is.
      CtlTextSetText(goldNumber, TextFormatId(kGmGoldTextNumber, 1, amount, 0));
    } else {
      // One platinum is 1000 gold: 12345 shows 12 and 345, while 999 hides the platinum pair
      // unless the style always wants it.
      const bool plat = amount / 1000 != 0 || Style(GM_GOLD_STYLE_PLATINUM_ALWAYS);
      FrShow(platNumber, plat);
      FrShow(platCoin, plat);
      CtlTextSetText(goldNumber, TextFormatId(kGmGoldTextNumber, 1, amount % 1000, 0));
      CtlTextSetText(platNumber, TextFormatId(kGmGoldTextNumber, 1, amount / 1000, 0));
    }
    // Colour asserts that an affordability style is set, so it is called only with one.
    if (Style(GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ALL)) Colour();
    // New digits change the widths and the platinum pair may have come or gone, so the row must be
    // placed again.
    FrRequestLayout(frameId);
  }

  void Colour() {
    uint64_t available = 0;  // carried and storage gold together pass 32 bits
    if (Style(GM_GOLD_STYLE_AFFORD_ALL))
      available = uint64_t(GmGoldPlayerCarried()) + GmGoldPlayerStorage();
    else if (Style(GM_GOLD_STYLE_AFFORD_CARRIED))
      available = GmGoldPlayerCarried();
    else
      EDASSERTMSG(false, "GmGold: an affordability check without an affordability style");
    // An amount equal to the available gold still counts as affordable; only a smaller total turns
    // the numbers to the short colour.
    const uint32_t colour = available < amount_ ? GM_GOLD_COLOUR_SHORT : GM_GOLD_COLOUR_AMOUNT;
    for (int32_t id : {GM_GOLD_CHILD_PLAT_NUMBER, GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_EXTRA})
      if (const FrId c = Child(id)) FrSendMsg(c, kGmGoldMsgTextColour, colour, 0);
  }

  // Kept so that a gold event can recolour the numbers without the amount being sent again.
  uint32_t amount_ = 0;
};

}  // namespace

// The caller owns the returned handle and releases it, as GmGoldDisplay does after creating its
// coins.
HFrameImageList GmGoldCoinListLoad() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(GM_GOLD_COIN_FILE, name);
  return FrImgListLoad(PixelFormat(17), 7, 0, 32, 32, 64, 32, name, 2);
}

uint32_t GmGoldProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmGoldDisplay>(msg, p1, p2);
}

uint32_t GmGoldCoinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t message = msg->message;
  // Drag messages need the coin object, so they take this way only when one is attached to the
  // frame; otherwise they go to the general procedure below. The pointer is tested before what it
  // points at.
  if ((message == FR_MSG_DRAG_END || message == FR_MSG_DRAG_MOVE) && msg->userData && *msg->userData) {
    static_cast<GmGoldCoin*>(UiCtlInstanceGet(msg))->OnDrag(message, reinterpret_cast<const FrDragMsgRec*>(p1));
    return 0;
  }
  return UiCtlInstanceProc<GmGoldCoin>(msg, p1, p2);
}
