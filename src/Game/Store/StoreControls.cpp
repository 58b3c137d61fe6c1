// The store's smaller controls: the start page's banner and its label, the
// requirement line with its check mark, the badge, the two border hooks, the
// click sound and the picture material the pages share.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>

namespace {

// Passed with each picture and nine-grid drawn here, with the check cells and with the shared
// picture material, so a change to it reaches all of them.
constexpr uint32_t kStoreCtlCombine = 7;
constexpr uint32_t kStoreCtlTextFlagsMsg = 75, kStoreCtlTextColourMsg = 71;
constexpr uint32_t kStoreCtlWhite = 0xFFFFFFFFu;
// Not content layer 7: the engine shows that layer on the focused frame
// alone (the caret's). Borders lie under what their frame draws.
constexpr uint32_t kStoreCtlPictureLayer = 1, kStoreCtlBorderLayer = 0;
// Side lengths handed over with the nine-grid files: 64 for the label and frame borders, 32 for
// the hover border. They must match the files' own sizes.
constexpr uint32_t kStoreNineGridTexels = 64, kStoreHoverTexels = 32;

void StoreCtlFileName(uint32_t file, wchar (&name)[FILE_NAME_CHARS]) { FileIdToName(file, name); }

// Moves each edge outward by its own entry, in the order x0, y0, x1, y1. With four entries of 4,
// {0, 0, 100, 40} becomes {-4, -4, 104, 44}, so the result may reach outside the frame.
FrRect StoreCtlWiden(const FrRect& r, const float (&w)[4]) {
  return {r.x0 - w[0], r.y0 - w[1], r.x1 + w[2], r.y1 + w[3]};
}

// The border hooks pass null margins and get the plain nine-grid call; the banner label passes its
// own margins and needs the extended one. The file, layer and rectangle are the caller's choice.
void StoreCtlNineGrid(FrId frame, const FrRect& rect, uint32_t file, uint32_t texels, uint32_t layer,
                      const float* margins) {
  wchar name[FILE_NAME_CHARS];
  StoreCtlFileName(file, name);
  const uint32_t size[2] = {texels, texels};
  if (margins)
    FrAddNineGridEx(frame, &rect, margins, name, size, kStoreCtlCombine, 0, layer, nullptr);
  else
    FrAddNineGrid(frame, &rect, name, size, kStoreCtlCombine, 0, layer, nullptr);
}

// A text child: mouse-transparent, white, text style `style`.
FrId StoreCtlText(FrId parent, int32_t child, uint32_t textId, uint32_t style, uint32_t colour) {
  const FrId text = FrCreate(parent, 0x4300, child, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(textId)),
                             nullptr);
  // Giving up the mouse lets presses and hover reach the frame beneath, which the banner needs for
  // its click and its label's highlight.
  FrSetMouseMask(text, 0, ~0u);
  // Lifts the text above siblings left on their default layer, such as the banner pictures.
  FrSetLayer(text, 1);
  FrSetTextStyle(text, style);
  CtlSendMsg(text, kStoreCtlTextColourMsg, colour);
  CtlSendMsg(text, kStoreCtlTextFlagsMsg, 16);
  return text;
}

// ---- Border records, for the tests' reading ----
struct StoreBorderDrawn {
  FrId frame;
  FrRect rect;
};
// Zeroed records carry frame 0, which marks them as unused. StoreBorderDrawnRect therefore refuses
// to look up frame 0.
StoreBorderDrawn g_storeBorderDrawn[16] = {};
// Counts the frames added so far and is reduced modulo 16 on use. As 16 divides the counter's
// range, the slots stay in order even when it wraps.
uint32_t g_storeBorderNext = 0;

// Keeps one record per frame: a repaint overwrites that frame's rectangle in place and uses no new
// slot. A frame not yet recorded takes the next slot, so the 17th different frame replaces the one
// in slot 0, however recently that was repainted.
void StoreBorderNote(FrId frame, const FrRect& rect) {
  for (StoreBorderDrawn& d : g_storeBorderDrawn)
    if (d.frame == frame) {
      d.rect = rect;
      return;
    }
  g_storeBorderDrawn[g_storeBorderNext++ % 16] = {frame, rect};
}

// ---- Banner pictures ----
// A plain picture of a texture file (creation datum: the file id), at the
// texture's size as its preferred size.
constexpr Vec2 kStoreBannerPictureSize{768, 192};
constexpr Vec2 kStoreBannerSideSize{64, 64};

// The file id is kept in the frame's user data on attach, because painting and measuring both have
// to tell a side picture from a banner picture by it.
uint32_t StoreBannerPictureProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrSetMouseMask(msg->frameId, 0, ~0u);
      // Later messages read the id back from here; until it is set they see 0, and the paint case
      // draws nothing for 0.
      if (msg->userData) *msg->userData = CtlCreationDatum(p1);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const uint32_t file = msg->userData ? uint32_t(*msg->userData) : 0;
      // The mask has one bit per layer to be painted, so the picture is added only when its own
      // layer is asked for.
      if (rec && (rec->mask & (1u << kStoreCtlPictureLayer)) && file) {
        wchar name[FILE_NAME_CHARS];
        StoreCtlFileName(file, name);
        const bool side = file == STORE_FILE_BANNER_SIDE_LEFT || file == STORE_FILE_BANNER_SIDE_RIGHT;
        // Side pictures are 64 by 64 and banner pictures 512 by 128. The rectangle below spans the
        // whole frame, so a banner laid out at 768 by 192 is enlarged 1.5 times and a side picture
        // stretches to fill its strip.
        const uint32_t size[2] = {side ? 64u : 512u, side ? 64u : 128u}, offset[2] = {0, 0};
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddTexturedRect(msg->frameId, &rect, name, size, offset, size, kStoreCtlCombine, 0, kStoreCtlPictureLayer,
                          nullptr);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const uint32_t file = msg->userData ? uint32_t(*msg->userData) : 0;
      const bool side = file == STORE_FILE_BANNER_SIDE_LEFT || file == STORE_FILE_BANNER_SIDE_RIGHT;
      if (rec && rec->answer) *rec->answer = side ? kStoreBannerSideSize : kStoreBannerPictureSize;
      // Returns without calling the next handler, so the answer just written stands.
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The banner's placement rows: v, e and d as parts of W.
struct StoreBannerPlaceRow {
  float v, e, d;  // kinds 2 and 3 give d and e = 0.33333 W - d instead
  bool eAfterD, dAfterE;
};

// Centres the 768 by 192 picture, fills the space on both sides with the side pictures, then
// stacks body, title and label towards smaller y in the column that StoreBannerPlacement gives.
// Children the kind does not have are skipped.
void StoreBannerLayout(FrId banner, uint32_t kind, const float* size) {
  if (!size) return;
  const FrId picture = FrGetChild(banner, 0);
  const float W = kStoreBannerPictureSize.x, H = kStoreBannerPictureSize.y;
  // At a width of 1024 this is 128, and each side strip is 128 wide. At 600 it is -84: the picture
  // overhangs equally on both sides, and the strips are clamped to zero width instead of going
  // negative.
  const float left = (size[0] - W) / 2;
  if (picture) FrSetRect(picture, Vec2{left, 0}, Vec2{W, H});
  if (const FrId l = FrGetChild(banner, 2)) FrSetRect(l, Vec2{0, 0}, Vec2{std::max(left, 0.0f), H});
  if (const FrId r = FrGetChild(banner, 3)) FrSetRect(r, Vec2{left + W, 0}, Vec2{std::max(left, 0.0f), H});
  const StoreBannerColumn c = StoreBannerPlacement(kind, W);
  // The column is measured from the picture's right edge: d is the distance to the column's right
  // side and e its width. For kind 1, e is 288 and d 441.6, so the column runs from left + 38.4 to
  // left + 326.4, and top is 0.85 * 192 = 163.2.
  const float x1 = left + W - c.d, x0 = x1 - c.e, top = c.v * H;
  // Holds the edge the next text starts from. With no body it stays at top, so the title moves
  // into the body's place.
  float bottom = top;
  if (const FrId body = FrGetChild(banner, 5)) {
    // Measured at the column's width, since the height depends on how the text wraps there.
    const float h = FrGetPreferredSize(body, Vec2{c.e, 0}).y;
    FrSetRect(body, Vec2{x0, top - h}, Vec2{c.e, h});
    bottom = top - h;
  }
  const FrId title = FrGetChild(banner, 4);
  // Zero without a title, which also removes the line of space between the label and whatever
  // precedes it.
  const float line = title ? FrGetLineHeight(title) : 0;
  if (title) {
    const float h = FrGetPreferredSize(title, Vec2{c.e, 0}).y;
    // Leaves a gap of one title line less 10 between body and title.
    const float titleTop = bottom - (line - 10);
    FrSetRect(title, Vec2{x0, titleTop - h}, Vec2{c.e, h});
    bottom = titleTop - h;
  }
  if (const FrId label = FrGetChild(banner, 1)) {
    const Vec2 pref = FrGetPreferredSize(label, Vec2{0, 0});
    // The label keeps its preferred size and is centred across the column, not across the banner.
    FrSetRect(label, Vec2{x0 + (c.e - pref.x) / 2, bottom - line - c.v - pref.y}, pref);
  }
}

}  // namespace

// ---- Banner ----

StoreBannerKindRow StoreBannerKind(uint32_t kind) {
  struct Row {
    uint32_t title, body;
  };
  // Title and body text ids, indexed by banner kind, with 0 for a text the kind lacks. Kinds 13 to
  // 15 share one body and have no title, while 16 to 18 share another body under titles of their
  // own. A new kind needs its row here and a look at the kind tests below and in
  // StoreBannerPlacement.
  static constexpr Row kRows[STORE_BANNER_KINDS] = {
      {0, 0},         {78769, 78771}, {80948, 80949}, {78770, 78772}, {0, 88095}, {0, 88928},
      {0, 89037},     {0, 90035},     {0, 92286},     {0, 92295},     {93367, 92304}, {0, 93056},
      {0, 94066},     {0, 94706},     {0, 94706},     {0, 94706},     {94703, 94699}, {94704, 94699},
      {94705, 94699}, {0, 96305},     {0, 97690},     {0, 97841},
  };
  EDASSERTMSG(kind < STORE_BANNER_KINDS, "StoreBannerKind: no such kind");
  // Also covers a program that carries on after the assertion: the row has no texts and no flags
  // set, and kRows is not read out of range.
  if (kind >= STORE_BANNER_KINDS) return {0, 0, false, 9, false, false};
  const Row& r = kRows[kind];
  // The flags and the body's text style come from the kind number, not the table. Kind 10, for
  // example, gives title 93367, body 92304 and body style 10, where most kinds use style 9.
  return {r.title, r.body, kind >= 13 && kind <= 18, (kind == 4 || kind == 10) ? 10u : 9u, kind == 2 || kind == 3,
          kind != 3};
}

// Gives v as a fraction of the banner's height, then e and d in the units of w. Kind 2 at w = 768
// gives d = 38.4 and e of about 217.6, so that d and e together make a third of the width.
StoreBannerColumn StoreBannerPlacement(uint32_t kind, float w) {
  if (kind == 1) return {0.85f, 0.375f * w, 0.95f * w - 0.375f * w};
  if (kind == 2 || kind == 3) return {0.6f, 0.33333f * w - 0.05f * w, 0.05f * w};
  if (kind == 4) return {0.6f, 0.6f * w, 0.4f * w};
  if (kind == 5) return {0.37f, 0.35f * w, 0.375f * w - 0.35f * w};
  if (kind == 6) return {0.47f, 0.35f * w, 0.375f * w - 0.35f * w};
  if (kind == 10) return {0.45f, 0.75f * w, 0.59f * w - 0.75f * w};
  if (kind >= 13 && kind <= 18) return {0.47f, 0.4f * w, 0.425f * w - 0.4f * w};
  // Kinds without a rule of their own end here, among them 0, 7 to 9 and 19 to 21. At w = 768 the
  // column is 268.8 wide and ends 19.2 short of the picture's right edge.
  return {0.5f, 0.35f * w, 0.375f * w - 0.35f * w};
}

// Attaching creates the children under fixed ids: 0 picture, 1 label, 2 and 3 sides, 4 title, 5
// body. StoreBannerLayout finds them by the same numbers, so both must change together.
uint32_t StoreBannerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      uint32_t kind = uint32_t(CtlCreationDatum(p1));
      EDASSERTMSG(kind < STORE_BANNER_KINDS, "StoreBannerProc: no such kind");
      // An unknown kind is shown as kind 0, which has no texts, and that 0 is also what gets
      // stored and reported on a click.
      if (kind >= STORE_BANNER_KINDS) kind = 0;
      const StoreBannerKindRow row = StoreBannerKind(kind);
      // The banner files are numbered in step with the kinds, so kind 13 uses
      // STORE_FILE_BANNER_FIRST + 13.
      if (row.picture) FrCreate(frame, 0, 0, StoreBannerPictureProc, STORE_FILE_BANNER_FIRST + kind, nullptr);
      FrCreate(frame, 0, 2, StoreBannerPictureProc, STORE_FILE_BANNER_SIDE_LEFT, nullptr);
      FrCreate(frame, 0, 3, StoreBannerPictureProc, STORE_FILE_BANNER_SIDE_RIGHT, nullptr);
      if (row.title) StoreCtlText(frame, 4, row.title, 9, kStoreCtlWhite);
      if (row.body) StoreCtlText(frame, 5, row.body, row.bodyStyle, row.blue ? STORE_BANNER_BLUE : kStoreCtlWhite);
      // The label lies over the pictures: siblings of one layer share a depth,
      // and the renderer orders overlapping models of one depth by their
      // material ids, which depend on what was made before. A layer of its
      // own draws it above them always.
      if (row.label) {
        const FrId label = FrCreate(frame, 0, 1, StoreBannerLabelProc, STORE_BANNER_LABEL_TEXT, nullptr);
        if (label) FrSetLayer(label, 1);
      }
      // Kept because both the click notice and every later layout need the kind, and the creation
      // datum comes with the attach message.
      if (msg->userData) *msg->userData = kind;
      break;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (mouse && mouse->value == FrButtonLeft) {
        // The parent learns which banner was pressed from the kind sent along; the banner itself
        // opens nothing.
        FrNotifyParent(frame, STORE_NOTIFY_CLICK, msg->userData ? *msg->userData : 0, 0);
        StoreUiClickSound();
      }
      // Reached for the other buttons too: a press ends at the banner and is not passed to the
      // next handler.
      return 0;
    }
    case FR_MSG_SIZE_CHANGED:
      StoreBannerLayout(frame, msg->userData ? uint32_t(*msg->userData) : 0, reinterpret_cast<const float*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // Asks for the full screen width at a fixed height. On a screen 1920 wide that leaves (1920
      // - 768) / 2 = 576 for each side picture.
      if (rec && rec->answer) *rec->answer = Vec2{FrGetScreenSize().x, kStoreBannerPictureSize.y};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StoreBannerLabelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The label must not catch the mouse, or a press on it would miss the banner's own handler.
      FrSetMouseMask(frame, 0, ~0u);
      StoreCtlText(frame, 0, uint32_t(CtlCreationDatum(p1)), 9, kStoreCtlWhite);
      break;
    }
    case FR_MSG_HOVER:
      // The paint case picks the file by hover state, so the label has to be painted again
      // whenever that state changes.
      FrInvalidate(frame);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec && (rec->mask & 1u)) {
        const FrRect rect = StoreCtlWiden(FrRect{0, 0, rec->width, rec->height}, STORE_LABEL_WIDEN);
        // Tests the parent, not the label: the label lights up with the mouse anywhere on the
        // banner.
        const bool over = FrIsMouseOver(FrGetParent(frame)) != 0;
        StoreCtlNineGrid(frame, rect, over ? STORE_FILE_LABEL_HOVER : STORE_FILE_LABEL, kStoreNineGridTexels, 0,
                         STORE_LABEL_MARGINS);
        StoreBorderNote(frame, rect);
      }
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (const FrId text = FrGetChild(frame, 0); text && size) {
        const Vec2 pref = FrGetPreferredSize(text, Vec2{0, 0});
        // Centred at its preferred size. The preferred-size case adds one line to both dimensions,
        // which leaves half a line around the text when the label gets the size it asks for.
        FrSetRect(text, Vec2{(size[0] - pref.x) / 2, (size[1] - pref.y) / 2}, pref);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const FrId text = FrGetChild(frame, 0);
      const Vec2 pref = text ? FrGetPreferredSize(text, Vec2{0, 0}) : Vec2{0, 0};
      const float line = text ? FrGetLineHeight(text) : 0;
      // Text narrower than 120 is treated as 120 wide, so short labels keep a common width. With a
      // line height of 16, text of 80 by 16 gives 136 by 32, and text 200 wide gives 216.
      if (rec && rec->answer) *rec->answer = Vec2{std::max(pref.x, 120.0f) + line, pref.y + line};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Requirement line ----

namespace {
// One list serves all requirement lines. It is loaded on the class's first use and closed when the
// last line is gone; attaching a line only borrows it.
HFrameImageList g_storeCheckCells = nullptr;
// A page of side 64 with cells of side 32 holds two by two, which agrees with the count of 4
// passed at loading.
constexpr uint32_t kStoreCheckCell = 32, kStoreCheckPage = 64;
}  // namespace

uint32_t StoreCheckLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE: {
      EDASSERTMSG(!g_storeCheckCells, "StoreCheckLineProc: the check cells loaded twice");
      wchar name[FILE_NAME_CHARS];
      StoreCtlFileName(STORE_FILE_CHECK_CELLS, name);
      g_storeCheckCells = FrImgListLoad(PIXEL_ARGB8888, kStoreCtlCombine, 0, kStoreCheckCell, kStoreCheckCell,
                                        kStoreCheckPage, kStoreCheckPage, name, 4);
      break;
    }
    case FR_MSG_CLASS_LAST_GONE:
      EDASSERTMSG(g_storeCheckCells, "StoreCheckLineProc: the check cells freed when not loaded");
      HandleCloseSafe(g_storeCheckCells);
      // Cleared so that a later first use passes its assertion and loads the list again, and no
      // line is given a closed handle.
      g_storeCheckCells = nullptr;
      break;
    case FR_MSG_ATTACH: {
      // A new line starts on cell 1, the same one message 70 selects for a requirement that is not
      // met. If the list failed to load, the icon is created with a datum of 0 instead.
      const CtlPairRec pair{reinterpret_cast<uintptr_t>(g_storeCheckCells), 1};
      const FrId icon = FrCreate(frame, 0, 0, CtlImageListProc,
                                 g_storeCheckCells ? reinterpret_cast<uintptr_t>(&pair) : 0, nullptr);
      FrSetMouseMask(icon, 0, ~0u);
      const FrId text = FrCreate(frame, 0, 1, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(uint32_t(CtlCreationDatum(p1)))), nullptr);
      FrSetMouseMask(text, 0, ~0u);
      break;
    }
    // Sets the mark: a nonzero p1 selects cell 3, zero selects cell 1. The icon's list is fetched
    // first, so an icon without one is left alone, and the handle obtained that way is closed
    // again.
    case 70: {
      const FrId icon = FrGetChild(frame, 0);
      HFrameImageList list = nullptr;
      if (icon) CtlImageListGetImage(icon, &list, nullptr);
      if (list) CtlSendMsg(icon, 72, p1 ? 3 : 1);
      HandleCloseSafe(list);
      return 0;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      const FrId icon = FrGetChild(frame, 0), text = FrGetChild(frame, 1);
      if (!size || !icon || !text) break;
      const Vec2 iconSize = FrGetPreferredSize(icon, Vec2{0, 0});
      // Half a text line separates icon and text. The preferred-size case uses the same gap, so
      // the two must change together.
      const float gap = FrGetLineHeight(text) / 2;
      const Vec2 textSize = FrGetPreferredSize(text, Vec2{0, 0});
      FrSetRect(icon, Vec2{0, (size[1] - iconSize.y) / 2}, iconSize);
      // With an icon 32 wide and a line height of 16 the text starts at x = 40. Icon and text are
      // each centred on the line's height.
      FrSetRect(text, Vec2{iconSize.x + gap, (size[1] - textSize.y) / 2}, textSize);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      const FrId icon = FrGetChild(frame, 0), text = FrGetChild(frame, 1);
      const Vec2 a = icon ? FrGetPreferredSize(icon, Vec2{0, 0}) : Vec2{0, 0};
      const Vec2 b = text ? FrGetPreferredSize(text, Vec2{0, 0}) : Vec2{0, 0};
      const float gap = text ? FrGetLineHeight(text) / 2 : 0;
      if (rec && rec->answer) *rec->answer = Vec2{a.x + b.x + gap, std::max(a.y, b.y)};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Answers the cell now shown, or 0 when the line has no icon. The list handle arrives together
// with the cell and has to be closed here.
uint32_t StoreCheckLineCell(FrId line) {
  const FrId icon = FrGetChild(line, 0);
  uint32_t cell = 0;
  HFrameImageList list = nullptr;
  if (icon) CtlImageListGetImage(icon, &list, &cell);
  HandleCloseSafe(list);
  return cell;
}

// ---- Badge ----

uint32_t StoreBadgeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  // The badge asks for a square of kSide, and its text stays kMargin away from each edge.
  constexpr float kMargin = 5, kSide = 128;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // Zero picks the first badge text and any other value the second, so the index stays within
      // the two entries used.
      const uintptr_t which = CtlCreationDatum(p1);
      const FrId text = FrCreate(frame, 0x24000, 0, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(STORE_BADGE_TEXTS[which ? 1 : 0])), nullptr);
      FrSetMouseMask(text, 0, ~0u);
      CtlSendMsg(text, kStoreCtlTextFlagsMsg, 8);
      break;
    }
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (rec && (rec->mask & (1u << kStoreCtlPictureLayer))) {
        wchar name[FILE_NAME_CHARS];
        StoreCtlFileName(STORE_FILE_BADGE, name);
        const uint32_t size[2] = {128, 128}, offset[2] = {0, 0};
        const FrRect rect{0, 0, rec->width, rec->height};
        FrAddTexturedRect(frame, &rect, name, size, offset, size, kStoreCtlCombine, 0, kStoreCtlPictureLayer,
                          nullptr);
      }
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      // At the preferred 128 the text gets 118 by 118. Below 10 the size is held at zero instead
      // of turning negative.
      if (const FrId text = FrGetChild(frame, 0); text && size)
        FrSetRect(text, Vec2{kMargin, kMargin}, Vec2{std::max(size[0] - 2 * kMargin, 0.0f),
                                                     std::max(size[1] - 2 * kMargin, 0.0f)});
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (rec && rec->answer) *rec->answer = Vec2{kSide, kSide};
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Border hooks ----

uint32_t StoreFrameBorderHook(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      // Reserves the same room on all four sides for the border, then returns without asking the
      // next handler, which could give other margins.
      if (m) m[0] = m[1] = m[2] = m[3] = STORE_BORDER_MARGIN;
      return 0;
    }
    case FR_MSG_PAINT_LAYERS: {
      // A paint of the border's layer asks for the border; the handler's
      // flag bit 0 picks the second file.
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      // Breaking, not returning, keeps the chain going: the frame's own painting still runs, here
      // and after the border is added.
      if (!rec || !(rec->mask & (1u << kStoreCtlBorderLayer))) break;
      const FrRect rect = StoreCtlWiden(rec->outer, STORE_BORDER_WIDEN);
      StoreCtlNineGrid(msg->frameId, rect, (msg->handlerFlags & 1) ? STORE_FILE_BORDER_ALT : STORE_FILE_BORDER,
                       kStoreNineGridTexels, kStoreCtlBorderLayer, nullptr);
      StoreBorderNote(msg->frameId, rect);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Adds a border only while the mouse is over the frame. Unlike StoreFrameBorderHook it leaves the
// margins message to the next handler, so the border takes up no room in the layout.
uint32_t StoreHoverBorderHook(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_HOVER:
      FrInvalidate(msg->frameId);
      break;
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (!rec || !(rec->mask & (1u << kStoreCtlBorderLayer))) break;
      if (!FrIsMouseOver(msg->frameId)) {
        // Replaces the last rectangle by an empty one, so StoreBorderDrawnRect does not go on
        // reporting a border that is no longer drawn.
        StoreBorderNote(msg->frameId, FrRect{0, 0, 0, 0});
        break;
      }
      constexpr float kWiden[4] = {STORE_HOVER_WIDEN, STORE_HOVER_WIDEN, STORE_HOVER_WIDEN, STORE_HOVER_WIDEN};
      const FrRect rect = StoreCtlWiden(rec->outer, kWiden);
      StoreCtlNineGrid(msg->frameId, rect, STORE_FILE_HOVER_BORDER, kStoreHoverTexels, kStoreCtlBorderLayer,
                       nullptr);
      StoreBorderNote(msg->frameId, rect);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Answers the rectangle last noted for the frame. All zeros can mean a frame never noted, one
// pushed out by newer frames, or a hover border that is currently off.
FrRect StoreBorderDrawnRect(FrId frame) {
  for (const StoreBorderDrawn& d : g_storeBorderDrawn)
    if (frame && d.frame == frame) return d.rect;
  return {0, 0, 0, 0};
}

// ---- Shared helpers ----

void StoreUiClickSound() {
  wchar name[FILE_NAME_CHARS];
  StoreCtlFileName(STORE_FILE_CLICK_SOUND, name);
  // A sound that is not looped lets itself go when it ends.
  UiPlaySound(name, 0);
}

// Returns a new material that the caller must close, or null when the texture does not load.
HGrMaterial StoreMakePictureMaterial(const wchar* fileName, bool soften) {
  HGrTexture texture = GrTextureLoad(fileName, soften ? 112 : 48);
  if (!texture) return nullptr;
  // Changes the texture itself, so it has to come before the material is made from it.
  if (soften) GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
  constexpr uint32_t kCode = kStoreCtlCombine;
  HGrMaterial material = GrMaterialCreate(1, &texture, &kCode, nullptr, nullptr, nullptr, 0, 0);
  // Gives up the handle from loading, but not before GrMaterialCreate has used it. It is closed
  // even if no material came back, so nothing is left open.
  HandleClose(texture);
  return material;
}
