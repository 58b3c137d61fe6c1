// Floating numbers: damage, healing and the like drawn from a 4 x 4 sheet of
// digit glyphs, the sheet chosen by the number's kind and sign and by the
// stance of the agent it came from; optionally the skill's icon beside it
// or the skill's text under it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "AgentView/AvApi.h"
#include "Game/Label/AtModelFloatInternal.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiIconApi.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Builds a model of textured quads for a number and hands it to the shared floating animation.
// AtModelNumberStart fills s_atNum with the sheet materials, the glyph cells and the icon list,
// which the labels share. Init turns the number into glyph indices and those into quads, adds an
// icon quad or a text child by the record's mode, and ends with Place. The sheet materials stay
// with s_atNum, while a label owns its model and its icon cell and gives the cell back when
// destroyed.
constexpr uint32_t kAtNumFiles[] = {UI_ART_FLOAT_DIGITS_GAIN, UI_ART_FLOAT_DIGITS_KIND_2, UI_ART_FLOAT_DIGITS_LOSS_STANCE_3,
                                    UI_ART_FLOAT_DIGITS_LOSS, UI_ART_FLOAT_DIGITS_OTHER};
constexpr uint32_t kAtNumFileCount = sizeof(kAtNumFiles) / sizeof(kAtNumFiles[0]);
constexpr uint32_t kAtNumTextureFlags = 32, kAtNumCombine = 7, kAtNumStageFlags = 18;
constexpr uint32_t kAtNumMaterialFlags = 992, kAtNumSortOrder = 11;
constexpr uint32_t kAtNumVertexFormat = 0x101;
constexpr uint32_t kAtNumGlyphCount = 12;
constexpr float kAtNumCell = 0.25f;
// A glyph's quad is twice as wide as the advance, so neighbouring quads overlap by 16 units.
constexpr float kAtNumAdvance = 16, kAtNumGlyph = 32, kAtNumHeight = 52, kAtNumStartY = -20;
// The room is the gap plus the icon's width: 10 + 32 = 42.
constexpr float kAtNumIconGap = 10, kAtNumIconRoom = 42;
constexpr uint32_t kAtNumStance3 = 3;
constexpr uint32_t kAtNumModeIcon = 1, kAtNumModeText = 2;
constexpr int32_t kAtNumTextChild = 2;
constexpr uint32_t kAtNumTextStyle = 0x184200;
constexpr uint32_t kAtNumMsgTextFlags = 75, kAtNumTextFlags = 16;
constexpr uint32_t kAtNumTextFriend = 0xFFFFFF00, kAtNumTextOther = 0xFFFF8080;

struct AtNumVertex {
  float x, y, z;
  float u, v;
};
struct AtNumCell {
  float u0, v0;
};

struct AtNumState {
  // In the order of kAtNumFiles: AtModelNumberMaterial finds a file's index there and uses it
  // here.
  HGrMaterial materials[kAtNumFileCount] = {};
  AtNumCell cells[kAtNumGlyphCount] = {};
  HFrameImageList icons = nullptr;
  bool started = false;
};
AtNumState s_atNum;

class AtModelNumber : public AtModelFloat {
 public:
  ~AtModelNumber() override;
  void Init(FrId labelFrame, const void* rec) override;

 private:
  uint32_t MaterialFile() const;
  void AddTextLine(const GameEvtAvFloatNumberRec* rec);
  int32_t number_ = 0;
  uint32_t source_ = 0;
  uint32_t icon_ = 0, mode_ = 0;
  // Below 0 while the label holds no cell of the icon list.
  int32_t iconCell_ = -1;
};

// A source without a view counts as one of stance 3.
bool AtNumSourceIsStance3(uint32_t source) {
  return !AvViewedAgentFlag(source) || AvGetCharAllegiance(source) == kAtNumStance3;
}

// A glyph's quad: lower left, lower right, upper left, upper right.
void AtNumQuad(AtNumVertex* v, uint16_t* index, uint32_t i, float x0, float y0, float x1, float y1, float u0,
               float v0, float u1, float v1) {
  // y grows upwards but v downwards, so the lower corners take v1.
  v[0] = {x0, y0, 0, u0, v1};
  v[1] = {x1, y0, 0, u1, v1};
  v[2] = {x0, y1, 0, u0, v0};
  v[3] = {x1, y1, 0, u1, v0};
  // Each quad has four vertices of its own: quad 2 starts at vertex 8 and gives the triangles 8,
  // 9, 10 and 10, 9, 11.
  const uint16_t b = uint16_t(4 * i);
  const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
  std::copy(tri, tri + 6, index);
}

AtModelNumber::~AtModelNumber() {
  // The list is null once AtModelNumberStop has run, so a label that outlives the module frees no
  // cell.
  if (iconCell_ >= 0 && s_atNum.icons) FrImgListFree(s_atNum.icons, uint32_t(iconCell_));
}

// The kind is decided before the sign, and the source's stance counts only for kind 0 with a
// number of 0 or less. Every file returned here has to be in kAtNumFiles, or AtModelNumberMaterial
// answers null.
uint32_t AtModelNumber::MaterialFile() const {
  if (kind == 2) return UI_ART_FLOAT_DIGITS_KIND_2;
  if (kind != 0) return UI_ART_FLOAT_DIGITS_OTHER;
  if (number_ > 0) return UI_ART_FLOAT_DIGITS_GAIN;
  return AtNumSourceIsStance3(source_) ? UI_ART_FLOAT_DIGITS_LOSS_STANCE_3 : UI_ART_FLOAT_DIGITS_LOSS;
}

void AtModelNumber::Init(FrId labelFrame, const void* datum) {
  const auto* rec = static_cast<const GameEvtAvFloatNumberRec*>(datum);
  frame = labelFrame;
  agent = rec->agent;
  kind = uint32_t(rec->textClass);
  number_ = rec->number;
  value = uint32_t(rec->number);
  source_ = rec->source;
  icon_ = rec->icon;
  mode_ = rec->mode;
  offset.y = kAtNumStartY;
  modelWidth = modelHeight = 0;
  style = number_ <= 0 ? 1 : 0;
  elapsed = 0;

  const std::vector<uint32_t> glyphs = AtModelNumberGlyphs(number_);
  const uint32_t n = uint32_t(glyphs.size());
  modelWidth = kAtNumAdvance * float(n);
  modelHeight = kAtNumHeight;
  // Centres the advances on x = 0. For 25 the glyphs are plus, 2 and 5: a width of 48, with quads
  // starting at -24, -8 and 8.
  const float left = -kAtNumAdvance / 2 * float(n);
  std::vector<AtNumVertex> vertices(4 * n);
  std::vector<uint16_t> indices(6 * n);
  for (uint32_t i = 0; i < n; ++i) {
    const AtNumCell& c = s_atNum.cells[glyphs[i]];
    const float x = left + kAtNumAdvance * float(i);
    AtNumQuad(&vertices[4 * i], &indices[6 * i], i, x, 0, x + kAtNumGlyph, kAtNumGlyph, c.u0, c.v0,
              c.u0 + kAtNumCell, c.v0 + kAtNumCell);
  }
  HGrGeoset parts[2] = {GrGeosetCreate(4 * n, kAtNumVertexFormat, vertices.data(), 6 * n, indices.data(), 0),
                        nullptr};
  HGrMaterial materials[2] = {AtModelNumberMaterial(MaterialFile()), nullptr};
  uint32_t count = 1;

  if (mode_ == kAtNumModeIcon && icon_ && s_atNum.icons) {
    EDASSERTMSG(iconCell_ < 0, "AtModelNumber: the icon cell is set already");
    // Held for the label's whole life, as the model's second part is drawn from this cell; the
    // destructor frees it.
    iconCell_ = int32_t(FrImgListAlloc(s_atNum.icons));
    UiIconDrawSkill(s_atNum.icons, uint32_t(iconCell_), icon_, 0);
    Vec2 texSize{0, 0}, texOrigin{0, 0};
    materials[1] = FrImgListGetCell(s_atNum.icons, uint32_t(iconCell_), &texSize, &texOrigin);
    AtNumVertex quad[4];
    uint16_t quadIndices[6];
    const float x0 = left + modelWidth + kAtNumIconGap;
    AtNumQuad(quad, quadIndices, 0, x0, 0, x0 + kAtNumGlyph, kAtNumGlyph, texOrigin.x, texOrigin.y,
              texOrigin.x + texSize.x, texOrigin.y + texSize.y);
    parts[1] = GrGeosetCreate(4, kAtNumVertexFormat, quad, 6, quadIndices, 0);
    // `left` is not worked out again, so the digits keep their place and the width grows to the
    // right only.
    modelWidth += kAtNumIconRoom;
    count = 2;
  }
  const HandleRec* geometry[2] = {parts[0], parts[1]};
  model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
  for (uint32_t i = 0; i < count; ++i) HandleClose(parts[i]);
  // Only the icon's material is closed here. materials[0] is borrowed from s_atNum, and closing it
  // would take it from the other labels.
  if (materials[1]) HandleClose(materials[1]);

  // Has to come before Place, which uses modelWidth to step aside; the text may still widen it.
  if (mode_ == kAtNumModeText && icon_) AddTextLine(rec);
  Place();
}

// The skill's text under the number, yellow unless the source is of stance 3.
void AtModelNumber::AddTextLine(const GameEvtAvFloatNumberRec* rec) {
  const uint32_t colour = AtNumSourceIsStance3(source_) ? kAtNumTextOther : kAtNumTextFriend;
  const FrId text = FrCreate(frame, kAtNumTextStyle, kAtNumTextChild, CtlTextProc, 0, nullptr);
  CtlTextMlSetColor(text, colour);
  if (rec->text) CtlTextSetText(text, rec->text);
  CtlSendMsg(text, kAtNumMsgTextFlags, kAtNumTextFlags);
  FrSetTextStyle(text, rec->style);
  const Vec2 size = FrGetPreferredSize(text, Vec2{0, 0});
  // Centres the text on the model's width: a text 100 wide under a number 48 wide starts at x =
  // -26.
  FrSetRect(text, Vec2{-(size.x - modelWidth) * 0.5f, kAtNumStartY}, size);
  modelWidth = std::max(modelWidth, size.x);
  modelHeight += size.y;
}

}  // namespace

// A digit's glyph index is the digit itself. The digits are split off lowest first and pushed in
// reverse, so -305 gives minus, 3, 0, 5. Zero is a lone 0 without a sign.
std::vector<uint32_t> AtModelNumberGlyphs(int32_t value) {
  std::vector<uint32_t> glyphs;
  if (value == 0) return {0};
  glyphs.push_back(value < 0 ? AT_GLYPH_MINUS : AT_GLYPH_PLUS);
  // In 64 bits: the most negative value has no 32-bit magnitude.
  uint64_t magnitude = uint64_t(std::llabs(int64_t(value)));
  // Room for the longest 64-bit value; a 32-bit number needs at most 10.
  uint32_t digits[20];
  uint32_t n = 0;
  for (; magnitude; magnitude /= 10) digits[n++] = uint32_t(magnitude % 10);
  while (n) glyphs.push_back(digits[--n]);
  return glyphs;
}

// The handle still belongs to s_atNum, so callers must not close it. Null for a file outside the
// table, and for all files while the module is stopped.
HGrMaterial AtModelNumberMaterial(uint32_t fileId) {
  for (uint32_t i = 0; i < kAtNumFileCount; ++i)
    if (kAtNumFiles[i] == fileId) return s_atNum.materials[i];
  return nullptr;
}

HFrameImageList AtModelIconList() { return s_atNum.icons; }

void AtModelNumberStart() {
  EDASSERTMSG(!s_atNum.started, "AtModelNumber: started twice");
  if (s_atNum.started) return;
  // Cells run row by row: glyph 9 is in column 1 of row 2, so it starts at u = 0.25, v = 0.5.
  for (uint32_t j = 0; j < kAtNumGlyphCount; ++j)
    s_atNum.cells[j] = AtNumCell{float(j % 4) * kAtNumCell, float(j / 4) * kAtNumCell};
  wchar name[FILE_NAME_CHARS];
  for (uint32_t i = 0; i < kAtNumFileCount; ++i) {
    FileIdToName(kAtNumFiles[i], name);
    HGrTexture texture = GrTextureLoad(name, kAtNumTextureFlags);
    s_atNum.materials[i] = GrMaterialCreate(1, &texture, &kAtNumCombine, &kAtNumStageFlags, nullptr, nullptr,
                                            kAtNumMaterialFlags, kAtNumSortOrder);
    // Only the material is kept; the loading handle is dropped as soon as the material is made.
    if (texture) HandleClose(texture);
  }
  s_atNum.icons = UiIconCreate(1, 1);
  s_atNum.started = true;
}

void AtModelNumberStop() {
  if (!s_atNum.started) return;
  for (HGrMaterial& m : s_atNum.materials) HandleCloseSafe(m);
  // Nulled so that lookups after the stop answer null instead of a closed handle.
  for (HGrMaterial& m : s_atNum.materials) m = nullptr;
  HandleCloseSafe(s_atNum.icons);
  s_atNum.icons = nullptr;
  s_atNum.started = false;
}

// Attach is handled here because only this procedure knows which class to make; the new label
// passes to AtModelFloatAttach, which destroys it if the record or the slot is missing.
uint32_t AtModelNumberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    AtModelFloatAttach(msg, p1, new AtModelNumber, "AtModelNumber: a number without its record");
    return 0;
  }
  return AtModelFloatHandleMessage(msg, p1, p2, AtModelFloatOf(msg));
}
