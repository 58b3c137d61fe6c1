// The name creator: the entry of a new character name, guild name or guild
// tag, with the choice of the name's writing system, a hint, one row per
// naming rule that the name passes or fails, and a line that sums it up. The
// name is checked on every change and the parent told.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

constexpr int32_t kUiNameKinds = 0, kUiNameEdit = 1, kUiNameHint = 2, kUiNameLabel = 3, kUiNameResult = 4,
                  kUiNameFirstRow = 5;
constexpr uint32_t kUiNameRows = 6, kUiNameKindNone = 5, kUiNameMaxKind = 4;
constexpr uint32_t kUiNameEditStyle = 0x92E300, kUiNameTagEditStyle = 0x922300, kUiNameChildStyle = 0x300,
                   kUiNameRowTextStyle = 0x20300;
constexpr uint32_t kUiNameLabelText = 1165, kUiNameTooLongText = 1173, kUiNameCountText = 1171,
                   kUiNameFullText = 1172;
constexpr uint32_t kUiNameKindTexts[] = {1166, 1167, 1168, 1169, 1170};
constexpr uint32_t kUiNameHintTexts[] = {0, 1175, 1176, 1177, 1178};
// The rule mask of guild tags, whatever the kind.
constexpr uint32_t kUiNameTagRules = 0x73;
constexpr float kUiNameEditWidth = 250;
constexpr uint32_t kUiNameNumber = 1;  // the number parameter of the texts

// The rule rows in the order they are taken, each with the rule bits it stands for.
struct UiNameRuleRow {
  uint32_t row, bits;
};
constexpr UiNameRuleRow kUiNameRuleRows[] = {{0, 0x01}, {1, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0x40}, {2, 0x30}};

uint32_t UiNameRowBits(uint32_t row) {
  for (const UiNameRuleRow& r : kUiNameRuleRows)
    if (r.row == row) return r.bits;
  return 0;
}

bool UiNameShown(FrId frame) { return frame && FrIsVisible(frame); }

// ---- Rule row ---------------------------------------------------------------------------

constexpr int32_t kUiNameRowMark = 0, kUiNameRowText = 1;
constexpr uint32_t kUiNameMarkPassed = 1, kUiNameMarkFailed = 3, kUiNameMarkSide = 32, kUiNameMarkCells = 4;
constexpr uint32_t kUiNameRowNoKindText = 3;
HFrameImageList g_uiNameRowMarks = nullptr;

// Failed and passed texts by kind of rows 2 and 3.
constexpr uint32_t kUiNameCharsTexts[][2] = {{1193, 1194}, {1195, 1196}, {1197, 1198}, {1199, 1200}, {1201, 1202}};
constexpr uint32_t kUiNameTagCharsTexts[2] = {1203, 1204};  // row 2 of a Korean guild tag
constexpr uint32_t kUiNameOwnTexts[][2] = {{18430, 18431}, {1185, 1186}, {1191, 1192}, {1187, 1188}, {1189, 1190}};
constexpr uint32_t kUiNameOneWordTexts[2] = {1191, 1192}, kUiNameBlanksTexts[2] = {1205, 1206};
constexpr uint32_t kUiNameLongTexts[2] = {1179, 1180}, kUiNameShortTexts[2] = {1181, 1182};

class UiNameCreatorRowObj : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!g_uiNameRowMarks, "UiNameCreator: the rule marks made twice");
      g_uiNameRowMarks = UiCtlLoadArtCells(UI_ART_NAME_RULE_MARKS, kUiNameMarkSide, kUiNameMarkSide, kUiNameMarkCells);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      HandleCloseSafe(g_uiNameRowMarks);
      g_uiNameRowMarks = nullptr;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    // The record was checked before the object was made.
    const auto* spec = reinterpret_cast<const CtlPairRec*>(CtlCreationDatum(p));
    if (spec) {
      m_row = uint32_t(std::min<uintptr_t>(spec->first, kUiNameRows - 1));
      m_use = uint32_t(std::min<uintptr_t>(spec->second, NAME_USE_COUNT - 1));
    }
    const CtlPairRec mark = {reinterpret_cast<uintptr_t>(g_uiNameRowMarks), MarkCell()};
    FrCreate(frameId, kUiNameChildStyle, kUiNameRowMark, CtlImageListProc,
             g_uiNameRowMarks ? reinterpret_cast<uintptr_t>(&mark) : 0, nullptr);
    FrCreate(frameId, kUiNameRowTextStyle, kUiNameRowText, CtlTextProc, reinterpret_cast<uintptr_t>(Text()), nullptr);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float side = float(kUiNameMarkSide);
    FrSetRect(FrGetChild(frameId, kUiNameRowMark), {0, std::max(0.0f, (size[1] - side) / 2)}, {side, side});
    const float rest = std::max(0.0f, size[0] - side);
    const float textHeight = FrGetPreferredSize(FrGetChild(frameId, kUiNameRowText), {rest, 0}).y;
    FrSetRect(FrGetChild(frameId, kUiNameRowText), {side, std::max(0.0f, (size[1] - textHeight) / 2)},
              {rest, textHeight});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float side = float(kUiNameMarkSide);
    const float avail = rec->availWidth > side ? rec->availWidth - side : 0;
    const Vec2 text = FrGetPreferredSize(FrGetChild(frameId, kUiNameRowText), {avail, 0});
    *rec->answer = {side + text.x, std::max(side, text.y)};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case 70: {
        EDASSERTMSG(p <= kUiNameKindNone, "UiNameCreator: a rule row of an unknown kind");
        const uint32_t kind = uint32_t(std::min<uintptr_t>(p, kUiNameKindNone));
        if (kind == m_kind) break;
        m_kind = kind;
        CtlTextSetText(FrGetChild(frameId, kUiNameRowText), Text());
        break;
      }
      case 71: {
        const bool pass = p != 0;
        if (pass == m_pass) break;
        m_pass = pass;
        if (g_uiNameRowMarks) CtlSendMsg(FrGetChild(frameId, kUiNameRowMark), 72, MarkCell());
        CtlTextSetText(FrGetChild(frameId, kUiNameRowText), Text());
        break;
      }
      default:
        break;
    }
    return 0;
  }

 private:
  uint32_t MarkCell() const { return m_pass ? kUiNameMarkPassed : kUiNameMarkFailed; }

  // The pair of texts (failed, passed) of the row for the kind. A kind the
  // row has no text for is a broken caller; the row still shows a pair.
  const uint32_t* Pair() const {
    switch (m_row) {
      case 0: return kUiNameLongTexts;
      case 1: return kUiNameShortTexts;
      case 2:
        EDASSERTMSG(m_kind <= kUiNameMaxKind, "UiNameCreator: no character rule text for the kind");
        if (m_kind > kUiNameMaxKind) return kUiNameBlanksTexts;
        return m_use == 2 && m_kind == NAME_SCRIPT_KOREAN ? kUiNameTagCharsTexts : kUiNameCharsTexts[m_kind];
      case 3:
        EDASSERTMSG(m_kind <= kUiNameMaxKind && m_kind != NAME_SCRIPT_LATIN,
                    "UiNameCreator: no own-character rule text for the kind");
        return kUiNameOwnTexts[std::min(m_kind, kUiNameMaxKind)];
      case 4: return kUiNameOneWordTexts;
      default: return kUiNameBlanksTexts;
    }
  }
  const wchar* Text() const {
    if (m_kind == kUiNameKindNone) return TextFromId(kUiNameRowNoKindText);
    const uint32_t id = Pair()[m_pass ? 1 : 0];
    if (m_row > 1) return TextFromId(id);
    uint32_t minimum = 0, maximum = 0;
    NameLengthLimits(m_use, m_kind, &minimum, &maximum);
    return TextFormatId(id, kUiNameNumber, m_row == 0 ? maximum : minimum, 0);
  }

  uint32_t m_row = 0, m_use = 0, m_kind = kUiNameKindNone;
  bool m_pass = false;
};

// ---- Name creator -----------------------------------------------------------------------

class UiNameCreatorObj : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    m_use = uint32_t(std::min<uintptr_t>(CtlCreationDatum(p), NAME_USE_COUNT - 1));
    const FrId kinds = FrCreate(frameId, kUiNameChildStyle, kUiNameKinds, UiCtlDropListProc, 0, nullptr);
    FrCreate(frameId, m_use == 2 ? kUiNameTagEditStyle : kUiNameEditStyle, kUiNameEdit, UiCtlEditHostProc, 0,
             nullptr);
    FrCreate(frameId, kUiNameChildStyle, kUiNameHint, CtlTextProc, 0, nullptr);
    const FrId label = FrCreate(frameId, kUiNameChildStyle, kUiNameLabel, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kUiNameLabelText)), nullptr);
    FrCreate(frameId, kUiNameChildStyle, kUiNameResult, CtlTextMlProc, 0, nullptr);
    // The territory comes from the server; the name rules count an unknown
    // one as the first, so the list is never empty.
    uint32_t count = 0;
    const uint32_t* offered = NameKindsForTerritory(m_use, uint32_t(GcGetTerritory()), &count);
    EDASSERTMSG(offered && count, "UiNameCreator.cpp: no name kinds for the territory");
    for (uint32_t i = 0; offered && i < count; ++i) {
      EDASSERTMSG(offered[i] <= kUiNameMaxKind, "UiNameCreator.cpp: an unknown name kind");
      if (offered[i] <= kUiNameMaxKind) CtlDropListAddItem(kinds, TextFromId(kUiNameKindTexts[offered[i]]), offered[i]);
    }
    CtlSendMsg81(kinds, 0);
    if (count == 1) FrShow(kinds, 0), FrShow(label, 0);
    RebuildRows();
    ShowHint();
    Check();
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->code != CTL_NOTIFY_EDIT_CHANGED) return;  // the drop list's choice has the same code
    if (rec->childId == kUiNameKinds) {
      RebuildRows();
      ShowHint();
    } else if (rec->childId != kUiNameEdit) {
      return;
    }
    Check();
    FrNotifyParent(frameId, 6, 0, 0);
  }
  void OnEnable(uintptr_t p) override {
    for (FrId child = FrGetRelative(frameId, 1, 0); child; child = FrGetRelative(frameId, 5, child))
      FrEnable(child, p ? 1 : 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    Column(size[0], size[1], true);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Column(rec->availWidth, 0, false);
  }
  void OnFocus(uintptr_t gained) {
    if (gained) FrSetFocus(Child(kUiNameEdit));
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    uint32_t answer = 0;
    switch (message) {
      case 70: {
        auto* buffer = reinterpret_cast<wchar*>(r);
        EDASSERTMSG(buffer, "UiNameCreator.cpp: no buffer for the name");
        if (buffer && p) CtlEditGetText(Child(kUiNameEdit), uint32_t(std::min<uintptr_t>(p, UINT32_MAX)), buffer);
        return 0;
      }
      case 71:
        answer = CtlEditGetTextLength(Child(kUiNameEdit));
        break;
      case 72:
        answer = m_valid ? 1 : 0;
        break;
      default:
        return 0;
    }
    if (r) *reinterpret_cast<uint32_t*>(r) = answer;
    return answer;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  uint32_t Kind() const {
    const FrId kinds = Child(kUiNameKinds);
    const int32_t selected = CtlDropListGetSelection(kinds);
    const uint32_t kind = selected >= 0 ? CtlDropListGetItemData(kinds, selected) : kUiNameKindNone;
    EDASSERTMSG(kind <= kUiNameMaxKind, "UiNameCreator.cpp: no name kind chosen");
    return kind <= kUiNameMaxKind ? kind : uint32_t(NAME_SCRIPT_LATIN);
  }

  void RebuildRows() {
    for (uint32_t i = 0; i < kUiNameRows; ++i)
      if (const FrId row = Child(kUiNameFirstRow + int32_t(i))) FrShow(row, 0);
    const uint32_t kind = Kind();
    uint32_t mask = m_use == 2 ? kUiNameTagRules : NameKindLimit(kind, m_use);
    while (mask) {
      const UiNameRuleRow* next = nullptr;
      for (const UiNameRuleRow& r : kUiNameRuleRows)
        if (r.bits & mask) {
          next = &r;
          break;
        }
      if (!next) break;  // bits no row stands for
      const int32_t id = kUiNameFirstRow + int32_t(next->row);
      FrId row = Child(id);
      if (row) {
        FrShow(row, 1);
        FrMoveSibling(row, 1, 0);  // the rows are laid out in the order they are taken
      } else {
        const CtlPairRec spec = {next->row, m_use};
        row = FrCreate(frameId, kUiNameChildStyle, id, UiNameCreatorRowProc, reinterpret_cast<uintptr_t>(&spec),
                       nullptr);
      }
      FrSendMsg(row, 70, kind, 0);
      mask &= ~next->bits;
    }
    FrRequestLayout(frameId);
  }

  void ShowHint() {
    const uint32_t kind = Kind();
    const FrId hint = Child(kUiNameHint);
    const bool shown = m_use != 2 && kind != 0;
    if (shown) CtlTextSetText(hint, TextFromId(kUiNameHintTexts[kind]));
    FrShow(hint, shown ? 1 : 0);
  }

  void Check() {
    const FrId edit = Child(kUiNameEdit);
    wchar name[NAME_CREATE_CAPACITY + 1] = {};
    CtlEditGetText(edit, NAME_CREATE_CAPACITY + 1, name);
    wchar marker[NAME_CREATE_CAPACITY + 1] = {};
    uint32_t bits = 0, remaining = 0;
    NameCheck(m_use, marker, name, NAME_CREATE_CAPACITY + 1, Kind(), &bits, &remaining);
    // A flag per character of the edit's text: the refused ones, and all
    // past the part that was checked.
    const uint32_t length = CtlEditGetTextLength(edit);
    const size_t marked = StrLenW(marker);
    Array<uint32_t> flags;
    flags.GrowToCount(length);
    for (uint32_t i = 0; i < length; ++i) flags[i] = i >= marked || marker[i] == '#' ? 1 : 0;
    const CtlPairRec marks = {length, reinterpret_cast<uintptr_t>(flags.Data())};
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MARKS, reinterpret_cast<uintptr_t>(&marks), 0);
    const wchar* result = nullptr;
    if (bits & NAME_BIT_LONG)
      result = TextFromId(kUiNameTooLongText);
    else if (remaining)
      result = TextFormatId(kUiNameCountText, kUiNameNumber, remaining, 0);
    else
      result = TextFromId(kUiNameFullText);
    CtlTextMlSetText(Child(kUiNameResult), result);
    for (uint32_t i = 0; i < kUiNameRows; ++i) {
      const FrId row = Child(kUiNameFirstRow + int32_t(i));
      if (UiNameShown(row)) FrSendMsg(row, 71, (bits & UiNameRowBits(i)) ? 0 : 1, 0);
    }
    m_valid = bits == 0;
  }

  // The column from the top: the kind label and list when shown, the edit,
  // the result line, the hint when shown and the shown rule rows in the
  // order they were taken, each row inset by half a line. Places the
  // children in a client area of `width` x `height` or only measures them;
  // answers the size the column takes.
  Vec2 Column(float width, float height, bool place) {
    const float inset = FrGetLineHeight(frameId) / 2;
    Vec2 used = {kUiNameEditWidth, 0};
    enum class Fit { Own, Edit, Fill };  // its preferred width, the edit's, or the room left
    auto put = [&](FrId child, float left, Fit fit) {
      if (!UiNameShown(child)) return;
      const float room = width > left ? width - left : 0;
      Vec2 size = FrGetPreferredSize(child, {fit == Fit::Edit ? kUiNameEditWidth : room, 0});
      if (fit == Fit::Edit) size.x = kUiNameEditWidth;
      used.x = std::max(used.x, left + size.x);
      used.y += size.y;
      if (place) FrSetRect(child, {left, height - used.y}, {fit == Fit::Fill && room > 0 ? room : size.x, size.y});
    };
    put(Child(kUiNameLabel), 0, Fit::Fill);
    put(Child(kUiNameKinds), 0, Fit::Own);
    put(Child(kUiNameEdit), 0, Fit::Edit);
    put(Child(kUiNameResult), 0, Fit::Fill);
    put(Child(kUiNameHint), 0, Fit::Fill);
    for (FrId child = FrGetRelative(frameId, 1, 0); child; child = FrGetRelative(frameId, 5, child))
      if (FrGetChildId(child) >= kUiNameFirstRow) put(child, inset, Fit::Fill);
    return used;
  }

  uint32_t m_use = 0;
  bool m_valid = false;
};

}  // namespace

uint32_t UiNameCreatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // A broken creation datum is refused before the object is made.
  if (msg->message == FR_MSG_ATTACH)
    EDASSERTMSG(CtlCreationDatum(p1) < NAME_USE_COUNT, "UiNameCreator.cpp: an unknown use");
  if (msg->message == FR_MSG_FOCUS && msg->userData && *msg->userData)
    static_cast<UiNameCreatorObj*>(UiCtlInstanceGet(msg))->OnFocus(p1);
  return UiCtlInstanceProc<UiNameCreatorObj>(msg, p1, p2);
}

uint32_t UiNameCreatorRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    const auto* spec = reinterpret_cast<const CtlPairRec*>(CtlCreationDatum(p1));
    EDASSERTMSG(spec, "UiNameCreator: a rule row without its row and use");
    EDASSERTMSG(!spec || spec->first < kUiNameRows, "UiNameCreator: a rule row above 5");
    EDASSERTMSG(!spec || spec->second < NAME_USE_COUNT, "UiNameCreator: a rule row of an unknown use");
  }
  return UiCtlInstanceProc<UiNameCreatorRowObj>(msg, p1, p2);
}
