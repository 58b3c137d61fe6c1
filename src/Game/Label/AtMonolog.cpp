// Speech bubbles: what an agent says, in white text on a bubble model whose
// tail points down at the agent's head. The text comes from other players
// and from the server: it is cleaned (chat links, paragraph tags, the chat
// filter, optional shortening) before it shows, and a copy before the filter
// is kept so that a new filter level can clean it again. The bubble stays by
// the creator's wish or by its length, then fades out and goes.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmTextDisplayApi.h"
#include "Game/Label/AtApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

// Shows an agent's words in two stages. Init makes a hidden frame with a text child; when the
// child reports its text, TakeDisplayText copies it, cleans it and shows the frame. unfiltered_
// stays the source from which each cleaning rebuilds shown_, and measuring and drawing read only
// shown_. The end of timer 0 starts the fade, which Draw carries over to the bubble model through
// the frame's opacity. The bubble is looked up as its frame's attachment, not through a user data
// slot, and is destroyed at detach.
constexpr int32_t kAtMonoTextChild = 3;
constexpr uint32_t kAtMonoTextStyle = 0x100001;
constexpr uint32_t kAtMonoMsgModelColour = 73;
constexpr uint32_t kAtMonoWhite = 0xFFFFFFFF;
constexpr uint32_t kAtMonoTextLayer = 1;
constexpr uint32_t kAtMonoGrowth = 128;
// The lower margin equals kAtMonoTailStrip, the height of the strip that holds the tail.
constexpr float kAtMonoMargins[4] = {4, 10, 4, 4};  // left, lower, right, upper
constexpr float kAtMonoMaxWidth = 256;
// A text of 32 units or more becomes 28 units and three dots, 31 in all, so a shortened text is
// never over the limit itself.
constexpr uint32_t kAtMonoShortenAbove = 31, kAtMonoShortenKeep = 28;
// The bubble's mesh: 6 x 4 vertices, 15 cells of two triangles.
constexpr uint32_t kAtMonoColumns = 6, kAtMonoRows = 4;
// 5 columns of cells by 3 rows, 6 indices each, make the 90.
constexpr uint32_t kAtMonoVertices = kAtMonoColumns * kAtMonoRows, kAtMonoIndices = 90;
// The tail's part of the texture lies between 0.4375 and 0.5625; the columns on either side of it
// stretch with the bubble.
constexpr float kAtMonoU[kAtMonoColumns] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1.0f};
constexpr float kAtMonoV[kAtMonoRows] = {0, 0.0625f, 0.84375f, 1.0f};
constexpr float kAtMonoCorner = 4, kAtMonoTail = 8, kAtMonoTailStrip = 10;
constexpr uint32_t kAtMonoTextureFlags = 0x30, kAtMonoCombine = 7, kAtMonoStageFlags = 0x192;
constexpr uint32_t kAtMonoMaterialFlags = 0x3E0, kAtMonoVertexFormat = 0x101;

struct AtMonoVertex {
  float x, y, z;
  float u, v;
};

// From Init on both arrays end in a 0 that Count() includes, so a text's length is Count() - 1.
class AtMonolog : public AtAttachment {
 public:
  explicit AtMonolog(FrId labelFrame) : AtAttachment(labelFrame) {}
  void Init(const GameEvtCharAgentSaysRec* rec);
  void TakeDisplayText();
  void Refilter(uint32_t level);
  Vec2 PreferredSize(float availWidth) const;
  const wchar* Shown() const { return shown_.Data(); }
  void Draw(const FrPaintRec* paint) const;

 private:
  void Clean(uint32_t level);
  Array<wchar> shown_{kAtMonoGrowth};       // with its terminating 0
  Array<wchar> unfiltered_{kAtMonoGrowth};  // the same, before cleaning
};

// The static cast holds only for frames run by AtMonologProc, whose attachment is an AtMonolog.
AtMonolog* AtMonologOf(const FrMsgRec* msg) { return static_cast<AtMonolog*>(AtFindAttachment(msg->frameId)); }

uint32_t AtMonoLength(const wchar* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Removes units [from, to) of the terminated text.
void AtMonoCut(wchar* text, uint32_t from, uint32_t to, uint32_t length) {
  // The + 1 takes the terminating 0 along. `from` must lie before `to`, since the copy runs
  // forwards within one buffer.
  std::copy(text + to, text + length + 1, text + from);
}

// Turns a link of the form [name;code] into [name]. In "[Hi;abc]" semi is 3 and close is 7;
// cutting 3 to 7 leaves "[Hi]", and the scan goes on after the bracket. An opening bracket that
// starts no such link, or one with an empty name or code, ends the pass and leaves the rest as it
// stands.
void AtMonologStripLinks(wchar* text) {
  uint32_t length = AtMonoLength(text);
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != u'[') continue;
    uint32_t semi = i + 1;
    while (semi < length && text[semi] != u';' && text[semi] != u']') ++semi;
    if (semi >= length || text[semi] != u';' || semi == i + 1) return;
    uint32_t close = semi + 1;
    while (close < length && text[close] != u']') ++close;
    if (close >= length || close == semi + 1) return;
    AtMonoCut(text, semi, close, length);
    length -= close - semi;
    i = semi;  // the closing bracket
  }
}

// After a cut `i` stays put, because the next unit has moved into its place; so "<p><p>Hi" becomes
// "Hi". A '<' that opens any other tag ends the pass.
void AtMonologStripParagraphs(wchar* text) {
  uint32_t length = AtMonoLength(text);
  for (uint32_t i = 0; i < length;) {
    if (text[i] != u'<') {
      ++i;
      continue;
    }
    if (i + 2 >= length || text[i + 1] != u'p' || text[i + 2] != u'>') return;
    AtMonoCut(text, i, i + 3, length);
    length -= 3;
  }
}

void AtMonolog::Init(const GameEvtCharAgentSaysRec* rec) {
  agent = rec->agent;
  // The terminators go in first so that Shown() gives an empty string, not an unterminated one,
  // until the text arrives.
  shown_.Add(0);
  unfiltered_.Add(0);
  if (rec->zero2) flags |= AT_FLAG_SHORTEN;
  if (rec->zero1) {
    // zero1 is in milliseconds: 3000 gives a timer of 3 s. AT_FLAG_MARKER then keeps
    // TakeDisplayText from setting the timer again.
    FrSetTimer(frame, 0, float(rec->zero1) * 0.001f);
    flags |= AT_FLAG_MARKER;
  }
  // The child supplies the text: its arrival notice leads to TakeDisplayText, and Draw paints from
  // shown_.
  const FrId text = FrCreate(frame, kAtMonoTextStyle, kAtMonoTextChild, CtlTextProc, 0, nullptr);
  if (rec->text) CtlTextSetText(text, rec->text);
  CtlSendMsg(text, kAtMonoMsgModelColour, kAtMonoWhite);
  FrListen(frame, FR_BCAST_DRAW_BEGIN);
  FrListen(frame, GameEvtUiChatFilterChanged::kNumber);
  FrEnable(frame, 0);
  // Hidden until TakeDisplayText has a cleaned text to show.
  flags |= AT_FLAG_ABOVE_HEAD | AT_FLAG_HIDDEN;
  FrShow(frame, 0);
}

// Always starts again from unfiltered_, so a milder level can bring back words that a stricter one
// had changed.
void AtMonolog::Clean(uint32_t level) {
  shown_.SetCount(0);
  shown_.Append(unfiltered_.Data(), unfiltered_.Count());
  AtMonologCleanText(shown_.Data(), level, flags & AT_FLAG_SHORTEN);
  const uint32_t length = AtMonoLength(shown_.Data());
  // Cleaning never lengthens a text.
  EDASSERTMSG(length < shown_.Count(), "AtMonolog: the cleaned text outgrew its storage");
  // Drops the units left over behind the shortened text, as PreferredSize and Draw take the length
  // from Count().
  shown_.SetCount(length + 1);
}

void AtMonolog::TakeDisplayText() {
  CtlTextGetDisplayText(FrGetChild(frame, kAtMonoTextChild), &unfiltered_);
  // Clean and the functions it calls look for a terminating 0, so one is added when the copy lacks
  // it.
  if (unfiltered_.IsEmpty() || unfiltered_.Last() != 0) unfiltered_.Add(0);
  Clean(PrChatFilterLevel());
  // Without a time from the record, the stay depends on the cleaned text, so this has to follow
  // Clean.
  if (!(flags & AT_FLAG_MARKER)) FrSetTimer(frame, 0, GmTextDisplaySeconds(shown_.Data()));
  flags &= ~AT_FLAG_HIDDEN;
  FrShow(frame, 1);
  FrInvalidateLayers(frame, (1u << FR_CONTENT_LAYERS) - 1);
}

// The timer is left alone: a new filter level changes the words but not how long the bubble stays.
void AtMonolog::Refilter(uint32_t level) {
  Clean(level);
  FrInvalidate(frame);
}

Vec2 AtMonolog::PreferredSize(float availWidth) const {
  // No room given means any room: the bubble still keeps within its cap.
  const float a = availWidth > 0 ? std::min(availWidth, kAtMonoMaxWidth) : kAtMonoMaxWidth;
  Vec2 size{0, 0};
  // The check on Count() keeps an empty array from wrapping to a huge unsigned length.
  const uint32_t length = shown_.Count() ? shown_.Count() - 1 : 0;
  if (length) {
    const float rect[4] = {0, 0, a, 0};
    size = FrMeasureText(frame, shown_.Data(), length, rect, 0, -1, 0, nullptr);
  }
  return Vec2{size.x + 2, size.y + 2};
}

void AtMonolog::Draw(const FrPaintRec* paint) const {
  const uint32_t length = shown_.Count() ? shown_.Count() - 1 : 0;
  // The text on a layer of its own above the bubble: within one layer the
  // renderer's order would decide.
  if (length && (paint->mask & (1u << kAtMonoTextLayer))) {
    const float textRect[4] = {0, 0, paint->width, paint->height};
    FrAddText(frame, shown_.Data(), length, textRect, 0, -1, 0, kAtMonoWhite, nullptr, nullptr, kAtMonoTextLayer);
  }
  // The bubble itself goes on layer 0 only.
  if (!(paint->mask & 1)) return;
  const FrRect& r = paint->outer;
  // The tail under the agent, kept off both corners.
  const float a = std::clamp(anchor.x - position.x, 0.0f, rect.x1 - rect.x0);
  // Centres the 8-unit tail on the agent. In a bubble 100 wide with the agent at 50, it runs from
  // 46 to 54; with the agent at 0 it starts at 4, and at 100 it is held to 88, ending where the
  // right corner begins.
  const float t = std::max(std::min(a - kAtMonoCorner, (r.x1 - r.x0) - kAtMonoCorner - kAtMonoTail), kAtMonoCorner);
  const float xs[kAtMonoColumns] = {r.x0, r.x0 + kAtMonoCorner, r.x0 + t, r.x0 + t + kAtMonoTail,
                                    r.x1 - kAtMonoCorner, r.x1};
  // From top to bottom, to match kAtMonoV, which grows downwards.
  const float ys[kAtMonoRows] = {r.y1, r.y1 - kAtMonoCorner, r.y0 + kAtMonoTailStrip, r.y0};
  AtMonoVertex vertices[kAtMonoVertices];
  // Vertices are stored column by column, so the one to the right is kAtMonoRows further on.
  for (uint32_t c = 0; c < kAtMonoColumns; ++c)
    for (uint32_t w = 0; w < kAtMonoRows; ++w) vertices[c * kAtMonoRows + w] = {xs[c], ys[w], 0, kAtMonoU[c], kAtMonoV[w]};
  uint16_t indices[kAtMonoIndices];
  uint32_t k = 0;
  for (uint32_t w = 0; w + 1 < kAtMonoRows; ++w) {
    for (uint32_t c = 0; c + 1 < kAtMonoColumns; ++c) {
      const uint16_t v = uint16_t(c * kAtMonoRows + w);
      // The 4 and 5 are kAtMonoRows and kAtMonoRows + 1 written out: a change in the number of
      // rows has to reach them too. The first cell gives 0, 4, 5 and 0, 5, 1.
      const uint16_t cell[6] = {v, uint16_t(v + 4), uint16_t(v + 5), v, uint16_t(v + 5), uint16_t(v + 1)};
      for (uint16_t i : cell) indices[k++] = i;
    }
  }
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_LABEL_BUBBLE, name);
  HGrTexture texture = GrTextureLoad(name, kAtMonoTextureFlags);
  HGrMaterial material = GrMaterialCreate(1, &texture, &kAtMonoCombine, &kAtMonoStageFlags, nullptr, nullptr,
                                          kAtMonoMaterialFlags, 0);
  HGrGeoset geoset = GrGeosetCreate(kAtMonoVertices, kAtMonoVertexFormat, vertices, kAtMonoIndices, indices, 0);
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // Clamped before the conversion so that the value fits the 8 alpha bits; an opacity of 0.5 gives
  // 127.
  const uint32_t alpha = uint32_t(std::clamp(FrGetOpacity(frame), 0.0f, 1.0f) * 255);
  GrModelSetColor(model, alpha << 24 | 0xFFFFFF);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  FrAddModels(frame, 1, &model, 0);
  // Everything made for this paint is closed here, after FrAddModels; the next paint builds it
  // again with the tail's new place.
  HandleClose(model);
  HandleClose(geoset);
  if (material) HandleClose(material);
  if (texture) HandleClose(texture);
}

}  // namespace

// Works in place. Markup goes first so that the filter sees the words as they will be shown, and
// shortening comes last so that its limit applies to the filtered text.
void AtMonologCleanText(wchar* text, uint32_t level, uint32_t shorten) {
  EDASSERTMSG(text, "AtMonologCleanText: no text");
  if (!text) return;
  AtMonologStripLinks(text);
  AtMonologStripParagraphs(text);
  CtFilterText(text, level);
  if (!shorten || AtMonoLength(text) <= kAtMonoShortenAbove) return;
  // A pair of surrogates is kept whole or left out whole.
  uint32_t keep = kAtMonoShortenKeep;
  // If unit 27 is the first half of a pair, the cut falls before it and the result is 30 units
  // long.
  if (text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
  // The text has at least 32 units here, so the dots and the 0, at index 31 at the latest, fit in
  // the old storage.
  text[keep] = text[keep + 1] = text[keep + 2] = u'.';
  text[keep + 3] = 0;
}

// The pointer leads into the bubble's own storage, so it must not be kept past the next cleaning
// or the bubble's end. The dynamic cast gives null for a frame whose attachment is of another
// class.
const wchar* AtMonologShownText(FrId frame) {
  const AtMonolog* bubble = dynamic_cast<const AtMonolog*>(AtFindAttachment(frame));
  return bubble ? bubble->Shown() : nullptr;
}

uint32_t AtMonologProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  AtMonolog* bubble = AtMonologOf(msg);
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_HIDDEN;
      return 0;
    case FR_MSG_ATTACH: {
      // The creation datum comes by address.
      const auto* rec = reinterpret_cast<const GameEvtCharAgentSaysRec*>(*reinterpret_cast<const uintptr_t*>(p1));
      EDASSERTMSG(rec, "AtMonologProc: a bubble without its record");
      EDASSERTMSG(!bubble, "AtMonologProc: the bubble made twice");
      // A second attach keeps the bubble already there.
      if (!rec || bubble) return 0;
      bubble = new AtMonolog(msg->frameId);
      bubble->Init(rec);
      return 0;
    }
    case FR_MSG_DETACH:
      if (bubble) bubble->Destroy();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS:
      if (bubble) bubble->Draw(reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_MARGINS:
      // The caller's buffer comes in p2 and must hold four floats, in the order of kAtMonoMargins.
      std::copy(kAtMonoMargins, kAtMonoMargins + 4, reinterpret_cast<float*>(p2));
      return 0;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      // Only the text child's arrival notice is taken; other notices pass to the next procedure.
      if (bubble && note && note->childId == kAtMonoTextChild && note->code == CTL_NOTIFY_TEXT_ARRIVED) {
        bubble->TakeDisplayText();
        return 0;
      }
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = bubble ? bubble->PreferredSize(rec->availWidth) : Vec2{0, 0};
      return 0;
    }
    case FR_MSG_TIMER:
      // Timer 0 is the stay timer, set by Init or by TakeDisplayText.
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == 0) FrFadeTo(msg->frameId, FR_FADE_RELEASE, 1.0f, 0, 1.0f);
      return 0;
    case GameEvtUiChatFilterChanged::kNumber:
      if (bubble) bubble->Refilter(GameEvtValueOf<GameEvtUiChatFilterChanged>(p1));
      return 0;
    default:
      break;
  }
  return AtLabelHandleMessage(msg, p1, p2, bubble);
}
