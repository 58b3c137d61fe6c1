// The marked-up text control: a text in the markup language, decoded for
// display, drawn run by run; inline images become image controls and link
// pieces text buttons, and clicks on either are reported to the parent.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"
#include "Engine/Controls/CtlTextMlInternal.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <algorithm>

namespace {

// Shows marked-up text by running one parser, CtlTextMlMarkup, with different callbacks: painting
// draws the runs, measuring only lays them out, a change of size creates child controls for images
// and links, and a listing pass collects link texts. CtlTextMlProc keeps one CTextMl per frame,
// and Message drops outdated measures before it dispatches. Text goes through Decode, comes back
// with FR_MSG_TEXT_READY, and then asks for layout, placement and redraw. Each link child carries
// its link's value as app value, which ChildNotify passes to the parent. The bullet is shared by
// all these controls.
constexpr uint32_t kCtlTextMlTextLayer = 6;
// The ids tell kinds of children, not single ones: all link buttons share one id, and their app
// value says which link they belong to.
constexpr int32_t kImageChild = 0, kImageLinkChild = 1, kLinkChild = 2;
// Room enough for any text when the size is not bounded.
constexpr float kCtlTextMlUnbounded = 1.0e6f;

// A measure (preferred size) and what it was made for.
struct CtlTextMlKept {
  // The first four fields are the key and must all match exactly; size is the kept answer.
  Vec2 room;
  uint32_t style;
  float lineHeight;
  uint32_t bullet;  // s_bulletEpoch when made
  Vec2 size;
};

struct CTextMl {
  CtlDisplayText text;
  // When nonzero, the parent gets each decoded text to change before it is shown, and message 70
  // decodes the text again.
  uint32_t filter = 0;
  FrId frame = 0;
  // The state each parse starts from; messages 74 to 77 and 79 replace single words of it.
  CtlTextMlState defaults = {0, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, -1, 0, 0};
  // Filled by ListRun; the entries own their text, which ClearLinks frees.
  Array<CtlTextMlLink> links{32};
  // Owned materials for the images of the current text; Parse hands them to the markup parser as
  // an array and a count.
  Array<HGrMaterial> images{64};
  // The last measures: labels ask for the same sizes every frame, with two
  // rooms, and a third when laid out again; round the four, none is pushed
  // out by the other three.
  static constexpr uint32_t kMeasures = 4;
  CtlTextMlKept measures[kMeasures] = {};
  // A ring: the count says how many places from the front are valid, and the other index is the
  // place written next.
  uint32_t measureCount = 0, measureNext = 0;

  ~CTextMl() {
    ClearLinks();
    ClearImages();
  }
  void ClearLinks() {
    // The texts are freed first, since emptying the array alone would lose the pointers.
    for (CtlTextMlLink& l : links) MemFree(l.text);
    links.SetCount(0);
  }
  void ClearImages() {
    for (HGrMaterial m : images) HandleClose(m);
    images.SetCount(0);
  }
};

// ---- The shared bullet -----------------------------------------------------------------

CtlTextMlBullet s_bullet = {};
uint32_t s_bulletEpoch = 0;  // a new bullet may change every measure

// One texture stage with the given stage flags, the interface's material flags.
HGrMaterial MaterialOf(const wchar* texture, uint32_t stageFlags) {
  // Gives the caller a material to close, or null when the texture or the material cannot be made.
  HGrTexture tex = GrTextureLoad(texture, 0);
  EDASSERTMSG(tex, "CtlTextMl: no texture for an image name");
  if (!tex) return nullptr;
  const uint32_t op = 7;
  HGrMaterial material = GrMaterialCreate(1, &tex, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
  // Only the material is handed back, so this function closes its own texture handle.
  HandleClose(tex);
  EDASSERTMSG(material, "CtlTextMl: no material for an image name");
  return material;
}
constexpr uint32_t kBulletStage = 18, kImageStage = 410;

// ---- Parse callbacks -------------------------------------------------------------------

struct Pass {
  // The context of one parse, which the callbacks get through their untyped pointer. It lives on
  // the stack of Parse, so no callback may keep it.
  CTextMl* self;
  FrId frame;
  uint32_t style;
  const wchar* display;
};

uint32_t CtlTextMlLayoutFlags(const Pass* pass) { return pass->style & CTL_TEXTML_SINGLE_LINE ? FR_TEXT_SINGLE_LINE : 0; }

// Lays a run out from the cursor without drawing it; `lines` when wanted.
uint32_t CtlTextMlMeasure(const Pass* pass, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                 CtlTextMlCursor* cursor, FrRect* box, Array<FrTextLine>* lines) {
  uint32_t used = 0;
  float out[4];
  // The record points at the cursor's x, so the position along the line carries over from one run
  // to the next.
  FrTextLayoutOut rec = {FR_TEXT_OUT_INDENT | FR_TEXT_OUT_COUNT | FR_TEXT_OUT_RECT, out, &used, lines, &cursor->x, 0};
  if (lines) rec.flags |= FR_TEXT_OUT_LINES;
  FrMeasureText(pass->frame, run, length, &rect->x0, CtlTextMlLayoutFlags(pass), state->textStyle, state->styleFlags, &rec);
  // When no characters were used, the box keeps what the caller had in it.
  if (used) *box = {out[0], out[1], out[2], out[3]};
  return used;
}

// Draws plain runs but only measures link runs. The measuring is still needed: it moves the cursor
// past the link, so the text after it starts in the right place.
uint32_t PaintRun(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                  CtlTextMlCursor* cursor, FrRect* box) {
  auto* pass = static_cast<Pass*>(control);
  EDASSERTMSG(cursor->y <= 0, "CtlTextMl: the cursor above its line");
  // Link pieces are drawn by their buttons (or, listed to the parent, not at all).
  if (state->inLink) return CtlTextMlMeasure(pass, state, run, length, rect, cursor, box, nullptr);
  uint32_t used = 0;
  float out[4];
  FrTextLayoutOut rec = {FR_TEXT_OUT_INDENT | FR_TEXT_OUT_COUNT | FR_TEXT_OUT_RECT, out, &used, nullptr, &cursor->x, 0};
  FrAddText(pass->frame, run, length, &rect->x0, CtlTextMlLayoutFlags(pass), state->textStyle, state->styleFlags,
            state->spanColor, &rec, nullptr, kCtlTextMlTextLayer);
  if (used) *box = {out[0], out[1], out[2], out[3]};
  return used;
}

uint32_t MeasureRun(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                    CtlTextMlCursor* cursor, FrRect* box) {
  return CtlTextMlMeasure(static_cast<Pass*>(control), state, run, length, rect, cursor, box, nullptr);
}

uint32_t ListRun(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                 CtlTextMlCursor* cursor, FrRect* box) {
  auto* pass = static_cast<Pass*>(control);
  // Measured first, because the count of characters used decides how much of the run belongs to
  // this entry.
  const uint32_t used = CtlTextMlMeasure(pass, state, run, length, rect, cursor, box, nullptr);
  if (state->inLink && used) {
    // The run goes on beyond the used characters without a terminator, so the copy gets one extra
    // place for it. The links array then owns the copy.
    auto* copy = static_cast<wchar*>(MemAlloc((used + 1) * sizeof(wchar), 0, XQ_SOURCE_NAME, __LINE__));
    MemCopy(copy, run, used * sizeof(wchar));
    copy[used] = 0;
    pass->self->links.Add({state->linkValue, copy});
  }
  return used;
}

// For painting and measuring: images are shown by child controls that the layout pass makes, so
// nothing is to be done here.
void NoImage(void*, const CtlTextMlState*, const CtlTextMlImage*) {}

uint32_t LayoutRun(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                   CtlTextMlCursor* cursor, FrRect* box) {
  auto* pass = static_cast<Pass*>(control);
  if (!state->inLink || (pass->style & CTL_TEXTML_LINK_LIST))
    return CtlTextMlMeasure(pass, state, run, length, rect, cursor, box, nullptr);
  // A link that wraps covers one rectangle per line, so it needs the lines and gets a button for
  // each of them.
  Array<FrTextLine> lines(8);
  const uint32_t used = CtlTextMlMeasure(pass, state, run, length, rect, cursor, box, &lines);
  for (const FrTextLine& line : lines) {
    // A line without visible characters would make a button with nothing to show or click.
    if (!line.visible) continue;
    const FrId button = FrCreate(pass->frame, pass->style & CTL_TEXTML_LINK_PRESS ? CTL_TEXTBTN_STYLE_PRESS : 0,
                                 kLinkChild, CtlTextBtnProc, 0, nullptr);
    // ChildNotify reports this value on a click, and LinkText finds a link's pieces by it.
    FrSetAppValue(button, uint32_t(state->linkValue));
    // The text is a slice of the display string, so the count of visible characters bounds it, not
    // a terminator.
    CtlTextBtnLiteralRec literal = {line.start, line.visible};
    FrSendMsg(button, 80, reinterpret_cast<uintptr_t>(&literal), 0);
    // One local serves three messages in turn, which works because the button copies the word
    // during each of them.
    uint32_t word = state->linkColor;
    FrSendMsg(button, 75, reinterpret_cast<uintptr_t>(&word), 0);
    word = state->linkHoverColor;
    FrSendMsg(button, 77, reinterpret_cast<uintptr_t>(&word), 0);
    word = state->linkStyle;
    FrSendMsg(button, 76, reinterpret_cast<uintptr_t>(&word), 0);
    // The second pair is a size, not a corner: left 10, right 60, bottom 4 and top 20 give the
    // origin 10, 4 and the size 50 by 16.
    FrSetRect(button, {line.left, line.bottom}, {line.right - line.left, line.top - line.bottom});
  }
  return used;
}

void LayoutImage(void* control, const CtlTextMlState* state, const CtlTextMlImage* image) {
  auto* pass = static_cast<Pass*>(control);
  HGrMaterial made = nullptr;
  // An image that brings no material is named by its file id, and one is made here just for the
  // child.
  if (!image->material) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(image->fileId, name);
    made = MaterialOf(name, kImageStage);
  }
  const FrId child =
      FrCreate(pass->frame, 0, state->inLink ? kImageLinkChild : kImageChild, CtlImgProc, 0, nullptr);
  // Only an image inside a link takes the left button and hover, and only it needs a link value to
  // report.
  if (state->inLink) {
    FrSetMouseMask(child, FrMaskLeft | FrMaskHover, 0);
    FrSetAppValue(child, uint32_t(state->linkValue));
  }
  const Vec2 art = image->artSize;
  // The view is given as fractions of the whole art: a view 32 wide in art 128 wide becomes 0.25.
  CtlImgSetImage(child, image->material ? image->material : made, image->size,
                 {image->viewSize.x / art.x, image->viewSize.y / art.y}, {image->viewPos.x / art.x, image->viewPos.y / art.y});
  // Closes only the material made above; one that came with the image is not this function's to
  // close.
  HandleCloseSafe(made);
  FrSetRect(child, image->pos, image->size);
}

// Runs the markup once over the current display text in a rectangle from the origin. The box it
// returns matters to the preferred size; the other passes ignore it.
FrRect Parse(CTextMl* self, FrId frame, uint32_t style, Vec2 size, CtlTextMlImageProc imageProc,
             CtlTextMlTextProc textProc) {
  Pass pass = {self, frame, style, self->text.Display()};
  const FrRect rect = {0, 0, size.x, size.y};
  return CtlTextMlMarkup(&self->defaults, &rect, FrGetLineHeight(frame), pass.display, self->images.Data(),
                         self->images.Count(), imageProc, textProc, &pass);
}

// ---- Messages --------------------------------------------------------------------------

void CtlTextMlChanged(FrId frame) {
  // The link and image children depend on the text as well, and a redraw alone would leave the old
  // ones standing.
  FrRequestLayout(frame);
  FrRefreshPlacement(frame);
  FrInvalidate(frame);
}

void SetDefault(FrId frame, uint32_t* word, uint32_t value) {
  // An equal value returns early, which saves a full layout and the rebuilding of the children.
  if (*word == value) return;
  *word = value;
  CtlTextMlChanged(frame);
}

void CtlTextMlDecoded(const FrMsgRec* msg, CTextMl* self, const FrDecodedTextRec* rec) {
  const FrId frame = msg->frameId;
  if (self->filter) {
    // The parent gets a copy that it may change freely, and what it leaves there is shown.
    Array<wchar> shown(128);
    const wchar* text = rec->text ? rec->text : u"";
    // The terminator is copied too, so a text of 2 characters makes an array of 3.
    shown.Append(text, uint32_t(StrLenW(text)) + 1);
    FrNotifyParent(frame, CTL_NOTIFY_MARKUP_BEFORE_SHOW, 0, reinterpret_cast<uintptr_t>(&shown));
    if (!FrExists(frame)) return;  // the parent ended it
    // The parent may have emptied the array or cut off its end, while AppendDecoded gets a bare
    // pointer, so the terminator is put back.
    if (shown.IsEmpty() || shown.Last() != 0) shown.Add(0);
    self->text.AppendDecoded(shown.Data());
  } else {
    self->text.AppendDecoded(rec->text);
  }
  CtlTextMlChanged(frame);
  // Sent after the text is in place, so a parent that asks for the display text gets the new one.
  FrNotifyParent(frame, CTL_NOTIFY_MARKUP_ARRIVED, rec->key, 0);
  if (!FrExists(frame)) return;
  if (msg->style & CTL_TEXTML_LINK_LIST) {
    // Frees the entries of the former text, or the new links would be added behind them.
    self->ClearLinks();
    // Laid out in practically unlimited room, so that a narrow frame does not break a link into
    // several entries.
    Parse(self, frame, msg->style, {kCtlTextMlUnbounded, kCtlTextMlUnbounded}, nullptr, ListRun);
    // The list points into the control's own array, so it holds only until the links are next
    // cleared; a parent that needs it longer must copy it.
    const CtlTextMlLinksRec list = {self->links.IsEmpty() ? nullptr : self->links.Data(), self->links.Count()};
    FrNotifyParent(frame, CTL_NOTIFY_MARKUP_LINKS, 0, reinterpret_cast<uintptr_t>(&list));
  }
}

void Redecode(CTextMl* self, uint32_t key) {
  if (!self->text.HasDisplay()) return;
  // Decoded text is appended, so the old display text must go first or the new one would follow
  // behind it. The source stays and is sent for decoding again.
  self->text.DropDecoded();
  FrSetText(self->frame, self->text.Source(), key);
}

void LinkText(FrId frame, const CtlTextMlLinkTextRec* rec, wchar* buffer) {
  EDASSERTMSG(rec && buffer, "CtlTextMl: null link text buffer");
  if (!rec || !buffer || !rec->count) return;
  uint32_t at = 0;
  // Leaves a terminated, empty result when no button belongs to the link.
  buffer[0] = 0;
  // Joins the pieces of a link that was wrapped over several buttons. With room for 10, a first
  // piece of 5 characters leaves 5 places, so the next adds at most 4 and its terminator. The walk
  // ends when only the terminator's place is left.
  for (FrId child = FrGetRelative(frame, 1, 0); child && at + 1 < rec->count; child = FrGetRelative(frame, 5, child)) {
    if (FrGetChildId(child) != kLinkChild || int32_t(FrGetAppValue(child)) != rec->link) continue;
    CtlTextBufRec piece = {buffer + at, rec->count - at};
    FrSendMsg(child, 73, reinterpret_cast<uintptr_t>(&piece), 0);
    at += uint32_t(StrLenW(buffer + at));
  }
}

// Passes on a click on a linked image or a link button, with the link's value and the child's
// second parameter, and ignores other child notifications.
void ChildNotify(FrId frame, const FrNotifyRec* rec) {
  if ((rec->childId == kImageLinkChild && rec->code == CTL_NOTIFY_IMAGE_BUTTON) ||
      (rec->childId == kLinkChild && rec->code == CTL_NOTIFY_TEXTBTN_CLICKED))
    FrNotifyParent(frame, CTL_NOTIFY_MARKUP_LINK_CLICKED, FrGetAppValue(rec->frameId), rec->p2);
}

void SetImages(CTextMl* self, const CtlTextMlImagesRec* rec) {
  EDASSERTMSG(rec && rec->text, "CtlTextMl: images without a text");
  if (!rec || !rec->text) return;
  EDASSERTMSG(!rec->count || rec->names, "CtlTextMl: image count without names");
  // The former text's images go before the new ones are added, since the parser gets them as one
  // array.
  self->ClearImages();
  for (uint32_t i = 0; i < rec->count && rec->names; ++i) {
    EDASSERTMSG(rec->names[i], "CtlTextMl: a null image name");
    if (HGrMaterial m = rec->names[i] ? MaterialOf(rec->names[i], kImageStage) : nullptr) self->images.Add(m);
  }
  // Comes last, so that the images are in place when the decoded text is parsed.
  self->text.Decode(self->frame, rec->text, 0);
}

void CtlTextMlControl(const FrMsgRec* msg, CTextMl* self, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  CtlTextMlState& d = self->defaults;
  switch (msg->message) {
    case 70:
      // Sends the text through the parent's filter again, for when its answer would now differ;
      // without a filter nothing would change.
      if (self->filter) Redecode(self, 0);
      break;
    case 71: LinkText(frame, reinterpret_cast<const CtlTextMlLinkTextRec*>(p1), reinterpret_cast<wchar*>(p2)); break;
    case 72:
      EDASSERTMSG(p2, "CtlTextMl: null string");
      if (p2) self->text.CopyDisplay(reinterpret_cast<Array<wchar>*>(p2));
      break;
    case 73:
      EDASSERTMSG(p2, "CtlTextMl: null string");
      if (p2) self->text.CopySource(reinterpret_cast<Array<wchar>*>(p2));
      break;
    case 74: SetDefault(frame, &d.linkColor, uint32_t(p1)); break;
    case 75: SetDefault(frame, &d.linkStyle, uint32_t(p1)); break;
    case 76: SetDefault(frame, &d.linkHoverColor, uint32_t(p1)); break;
    case 77: SetDefault(frame, &d.spanColor, uint32_t(p1)); break;
    case 78: self->filter = uint32_t(p1); break;
    case 79: SetDefault(frame, &d.styleFlags, uint32_t(p1)); break;
    case 81: {
      const auto* text = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(text, "CtlTextMl: null text");
      if (!text) break;
      // A text set this way brings no images, so those of the former text are dropped.
      self->ClearImages();
      self->text.Decode(self->frame, text, 0);
      break;
    }
    case 82: SetImages(self, reinterpret_cast<const CtlTextMlImagesRec*>(p1)); break;
    default: break;
  }
}

void Message(const FrMsgRec* msg, CTextMl* self, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  // What may change the text, its defaults, images, style or font drops the
  // kept measures (the queries 71 to 73 change nothing).
  const uint32_t code = msg->message;
  if (code == FR_MSG_TEXT_STYLE_CHANGED || code == FR_MSG_TEXT_READY || code == FR_BCAST_FONT_SET ||
      (code >= FR_MSG_FIRST_CONTROL && (code < 71 || code > 73))) {
    // The kept ones are looked for from the first: new ones start there too,
    // or an old text's measure in a first place would be answered.
    self->measureCount = 0;
    self->measureNext = 0;
  }
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if ((paint->mask & (1u << kCtlTextMlTextLayer)) && self->text.HasDisplay())
        Parse(self, frame, msg->style, {paint->width, paint->height}, NoImage, PaintRun);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* sized = reinterpret_cast<const float*>(p1);
      // The children stand where the last layout put them, so a new size removes them all and the
      // parse below makes new ones.
      FrDestroyChildren(frame);
      if (self->text.HasDisplay()) Parse(self, frame, msg->style, {sized[0], sized[1]}, LayoutImage, LayoutRun);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      Vec2 size = {0, 0};
      if (self->text.HasDisplay()) {
        // A size of zero or less means no bound. It is replaced before the lookup, so all
        // unbounded requests share one kept measure.
        const Vec2 room = {rec->availWidth > 0 ? rec->availWidth : kCtlTextMlUnbounded,
                           rec->availHeight > 0 ? rec->availHeight : kCtlTextMlUnbounded};
        const float lineHeight = FrGetLineHeight(frame);
        const CtlTextMlKept* kept = nullptr;
        for (uint32_t i = 0; i < self->measureCount && !kept; ++i) {
          const CtlTextMlKept& m = self->measures[i];
          // Comparing floats exactly is enough here: a near miss only costs another parse.
          if (m.room.x == room.x && m.room.y == room.y && m.style == msg->style && m.lineHeight == lineHeight &&
              m.bullet == s_bulletEpoch)
            kept = &m;
        }
        if (kept) {
          size = kept->size;
        } else {
          const FrRect box = Parse(self, frame, msg->style, room, NoImage, MeasureRun);
          // The answer is the extent of the box, as its near corner need not lie at the origin.
          size = {box.x1 - box.x0, box.y1 - box.y0};
          self->measures[self->measureNext] = {room, msg->style, lineHeight, s_bulletEpoch, size};
          // Goes round the four places: the fifth measure overwrites the first, the index then
          // stands at 1, and the count stays at 4.
          self->measureNext = (self->measureNext + 1) % CTextMl::kMeasures;
          self->measureCount = std::min(self->measureCount + 1, CTextMl::kMeasures);
        }
      }
      *rec->answer = size;
      break;
    }
    case FR_MSG_TEXT_STYLE_CHANGED:
      FrInvalidate(frame);
      FrRefreshPlacement(frame);
      break;
    case FR_MSG_TEXT_READY: CtlTextMlDecoded(msg, self, reinterpret_cast<const FrDecodedTextRec*>(p1)); break;
    case FR_MSG_CHILD_NOTIFY: ChildNotify(frame, reinterpret_cast<const FrNotifyRec*>(p1)); break;
    case FR_BCAST_FONT_SET: Redecode(self, uint32_t(p2)); break;  // {set, flag}: the flag is the request value
    default:
      if (msg->message >= FR_MSG_FIRST_CONTROL) CtlTextMlControl(msg, self, p1, p2);
      break;
  }
}

}  // namespace

// Answers 0 to everything and hands nothing on to a next procedure, unlike the plain text and the
// text button.
uint32_t CtlTextMlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return 0;
    case FR_MSG_ATTACH: {
      CTextMl* self = CTL_OBJECT_NEW(CTextMl, msg, false);
      self->frame = msg->frameId;
      FrListen(msg->frameId, FR_BCAST_FONT_SET);
      // Parameter 1 points at the creation datum.
      if (const auto* text = reinterpret_cast<const wchar*>(CtlCreationDatum(p1)))
        self->text.Decode(self->frame, text, 0);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CTextMl>(msg);
      return 0;
    default:
      break;
  }
  // Messages that find no object are dropped here.
  if (CTextMl* self = CtlObject<CTextMl>(msg)) Message(msg, self, p1, p2);
  return 0;
}

void CtlTextMlSetText(FrId frame, const wchar* text) {
  EDASSERTMSG(frame && text, "CtlTextMl: null frame or text");
  if (frame && text) CtlSendMsg(frame, 81, reinterpret_cast<uintptr_t>(text));
}

void CtlTextMlGetDisplayText(FrId frame, Array<wchar>* out) {
  EDASSERTMSG(out, "CtlTextMl: null string");
  if (out) FrSendMsg(frame, 72, 0, reinterpret_cast<uintptr_t>(out));
}

void CtlTextMlGetSourceText(FrId frame, Array<wchar>* out) {
  EDASSERTMSG(out, "CtlTextMl: null string");
  if (out) FrSendMsg(frame, 73, 0, reinterpret_cast<uintptr_t>(out));
}

// The link is the value the markup gave it, the same one reported with a click; the count is the
// buffer's room including the terminator.
void CtlTextMlGetLinkText(FrId frame, int32_t link, wchar* buffer, uint32_t count) {
  CtlTextMlLinkTextRec rec = {link, count};
  FrSendMsg(frame, 71, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(buffer));
}

void CtlTextMlSetBulletImage(const wchar* texture, Vec2 artSize, Vec2 viewPos, Vec2 size, Vec2 offset) {
  // The shared record owns its material, so the old one is closed before the record is
  // overwritten.
  HandleCloseSafe(s_bullet.material);
  s_bullet = {};
  // Raised also when the bullet is taken away, so no measure kept under the old bullet can match
  // again.
  ++s_bulletEpoch;
  if (!texture) return;
  s_bullet = {MaterialOf(texture, kBulletStage), artSize, viewPos, size, offset};
}

// The address stays the same for good, but the contents change with each call of
// CtlTextMlSetBulletImage, so the material in it must not be kept.
const CtlTextMlBullet* CtlTextMlGetBullet() { return &s_bullet; }
