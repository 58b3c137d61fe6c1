// The skill list of a store item that unlocks skills: one section per
// profession, a header row and rows of two skills, each section sorted by
// the skills' names once the last of them has been decoded.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kSkView = 0, kSkHeading = 1;
constexpr uint32_t kSkHeadingText = 353, kSkHeadingColour = 0xFFB8EAFFu, kSkHeadingStyle = 8;
constexpr uint32_t kSkViewStyle = 0x20300, kSkListStyle = 0x300;
constexpr uint32_t kSkMsgColour = 74, kSkMsgFlags = 75, kSkTextFlags = 16;
// Indexed by profession number; StoreSkillHeader checks its datum against the table's length
// first.
constexpr uint32_t kSkProfessionNames[STORE_SKILL_PROFESSIONS] = {57818, 2041, 2042, 2043, 2044, 2045,
                                                                  2046,  2047, 2048, 31548, 31549};
constexpr uint32_t kSkHeaderStyle = 8;
constexpr int32_t kSkHeaderName = 0, kSkHeaderPicture = 1;
constexpr float kSkIcon = 32;
constexpr uint32_t kSkIconLayer = 1;
// The rows' icons: the icon file (loaded as the game's icons are) at (4, 4)
// of a 56 x 56 cell, the frame cells over it (copy modes 2 and 3). The rows
// keep their own frame sheet: the game's does not exist before the game
// starts, and the store opens from the select screen.
constexpr uint32_t kSkIconCell = 56, kSkIconTextureFlags = 80, kSkIconListFlags = 1;
constexpr ImgPoint kSkIconInset = {4, 4};
constexpr uint32_t kSkIconStageOp = 7, kSkFrameStageFlags = 18, kSkFramesPage[2] = {256, 128}, kSkFramesCells = 5;
constexpr uint32_t kSkFrameOver = 2, kSkFrameMark = 3;
// The shared icon frames: 56 x 56 cells on a 256 x 128 page of one fixed
// file (5 cells), cell 0 over every icon, cell 2 over an elite skill's;
// loaded when the first row is made, freed with the last.
constexpr uint32_t kSkFramesFile = 104946, kSkFrameCell = 0, kSkEliteFrameCell = 2;
// These limits keep the parts of a name's key apart: OnDecodedText reads the campaign from the top
// 8 bits, the profession from the next 8 and the skill from the low 16. Campaign 1, profession 3,
// skill 500 is 0x010301F4.
constexpr uint32_t kSkLastCampaign = 254, kSkLastSkill = 65534;

// A skill the lists may show: not marked excluded.
bool StoreSkillListable(uint32_t skill) {
  // An id without a record is left out too, which is why AddSection can read nameId from the
  // record without a null test.
  const ConstSkillRec* rec = ConstGetSkill(skill);
  return rec && !(rec->flags & STORE_SKILL_EXCLUDED);
}

std::vector<uint32_t> StoreSkillsOf(uint32_t campaign, uint32_t profession) {
  std::vector<uint32_t> out;
  // The cursor carries the walk's position between calls and must start at 0 for each campaign and
  // profession.
  uint32_t cursor = 0, skill = 0;
  while (ChCliNextSkillOf(campaign, profession, &cursor, &skill))
    if (StoreSkillListable(skill)) out.push_back(skill);
  return out;
}

// An entry and whether its name has arrived (a name may decode empty).
struct StoreSkillSlot {
  StoreSkillEntry entry;
  bool named;
};

// One campaign and profession pair. Row r shows entries 2r and 2r + 1, so rows and entries must be
// rebuilt together; used tells whether the present item has this section.
struct StoreSkillSection {
  bool used = false;
  FrId header = 0;
  std::vector<StoreSkillSlot> entries;
  std::vector<FrId> rows;
};

// A fill message rebuilds the list for one item: Fill clears the old rows, AddSection makes each
// section's frames and asks for its names, and Assign hands the entries to the rows. Names come
// back through OnDecodedText, which sorts a section when its last one is in and assigns again.
class StoreSkillList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId heading = FrCreate(frameId, 0, kSkHeading, CtlTextProc,
                                  reinterpret_cast<uintptr_t>(TextFromId(kSkHeadingText)), nullptr);
    CtlSendMsg(heading, kSkMsgColour, kSkHeadingColour);
    CtlSendMsg(heading, kSkMsgFlags, kSkTextFlags);
    FrSetTextStyle(heading, kSkHeadingStyle);
    const FrId view = FrCreate(frameId, kSkViewStyle, kSkView, CtlViewProc, 0, nullptr);
    // The list starts empty; its rows are made by the first fill message.
    CtlViewCreateContent(view, kSkListStyle, CtlFrameListProc, 0);
  }

  void OnDetach() override {
    for (StoreSkillSection& s : sections_) Wipe(&s);
  }

  // The caller passes the item in p and may pass a place for the counts in r; the counts are
  // complete when the send returns.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == STORE_SKILLS_MSG_FILL) {
      const StoreSkillCounts counts = Fill(uint32_t(p));
      if (r) *reinterpret_cast<StoreSkillCounts*>(r) = counts;
    }
    return 0;
  }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec || !rec->text) return;
    const uint32_t campaign = rec->key >> 24, profession = (rec->key >> 16) & 0xFF, skill = rec->key & 0xFFFF;
    // The key's parts index sections_, so they are range-checked before use.
    if (campaign >= STORE_SKILL_CAMPAIGNS || profession >= STORE_SKILL_PROFESSIONS) return;
    StoreSkillSection& s = sections_[campaign * STORE_SKILL_PROFESSIONS + profession];
    // A name can arrive after the list was refilled for another item; it is dropped when its
    // section is no longer used or no longer holds the skill.
    if (!s.used) return;
    auto it = std::find_if(s.entries.begin(), s.entries.end(),
                           [skill](const StoreSkillSlot& e) { return e.entry.skill == skill; });
    if (it == s.entries.end()) return;
    StrCopyW(it->entry.name, rec->text, STORE_SKILL_NAME_CHARS);
    it->named = true;
    // Sorting waits for the last name, since before that blank names would be compared with real
    // ones. Until then the entries keep the order AddSection gave them.
    if (!std::all_of(s.entries.begin(), s.entries.end(), [](const StoreSkillSlot& e) { return e.named; })) return;
    std::stable_sort(s.entries.begin(), s.entries.end(), [](const StoreSkillSlot& a, const StoreSkillSlot& b) {
      return StrCmpW(a.entry.name, b.entry.name) < 0;
    });
    // The sort moved entries between slots, so the rows must be sent their pairs again.
    Assign();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float h = FrGetLineHeight(frameId) / 2;
    const FrId heading = FrGetChild(frameId, kSkHeading);
    const Vec2 hs = FrGetPreferredSize(heading, {size[0], 0});
    FrSetRect(heading, {0, size[1] - hs.y}, hs);
    // The heading takes the top and the view the rest, half a line below it: at height 400, with a
    // heading of 20 and a line height of 16, the view gets 372. The height never goes under 1.
    FrSetRect(FrGetChild(frameId, kSkView), {0, 0}, {size[0], std::max(1.0f, size[1] - hs.y - h)});
  }

 private:
  FrId List() const { return CtlViewGetContent(FrGetChild(frameId, kSkView)); }

  // Clears the bookkeeping only. The row frames are not destroyed here, so Fill does that first.
  static void Wipe(StoreSkillSection* s) {
    s->used = false;
    s->header = 0;
    s->entries.clear();
    s->rows.clear();
  }

  StoreSkillCounts Fill(uint32_t item) {
    StoreSkillCounts counts = {0, 0};
    const FrId list = List();
    // Headers and skill rows draw their ids from the same counter, so this one loop removes both
    // kinds.
    for (int32_t id = 0; id < rowCount_; ++id)
      if (const FrId row = CtlFrameListGetItem(list, id)) FrDestroy(row);
    // New rows take ids from 0 again, which is possible only because the old ones have just been
    // destroyed.
    rowCount_ = 0;
    for (StoreSkillSection& s : sections_) Wipe(&s);
    // An item with no skills gets a plan of 0 professions: the loop adds nothing, the list stays
    // empty and both counts are 0.
    const StoreSkillPlan plan = StoreSkillPlanOf(item);
    for (uint32_t profession = 0; profession < plan.professions; ++profession)
      AddSection(plan.campaign, profession, plan.withBase, &counts);
    // The rows show their skills at once (a name not decoded yet is shown as
    // the skill table has it), so a name that is late or never comes leaves
    // no row empty; a section is sorted when its last name arrives.
    Assign();
    FrRequestLayout(frameId);
    return counts;
  }

  // Builds one section in a fixed order: header, entries, rows, then the requests for names. With
  // withBase the skills of campaign 0 come first, but they are filed and keyed under the item's
  // own campaign, so their names return to this section.
  void AddSection(uint32_t campaign, uint32_t profession, bool withBase, StoreSkillCounts* counts) {
    EDASSERT(campaign <= kSkLastCampaign && profession <= kSkLastCampaign);
    StoreSkillSection& s = sections_[campaign * STORE_SKILL_PROFESSIONS + profession];
    s.used = true;
    // The header is added before the skill rows and so takes the lowest id of its section; the
    // profession travels as the creation datum.
    s.header = CtlFrameListAddFrame(List(), 0, rowCount_++, StoreSkillListRowProc, profession);
    std::vector<uint32_t> skills;
    if (withBase) {
      skills = StoreSkillsOf(0, profession);
      counts->base += uint32_t(skills.size());
    }
    const std::vector<uint32_t> own = StoreSkillsOf(campaign, profession);
    counts->own += uint32_t(own.size());
    skills.insert(skills.end(), own.begin(), own.end());
    for (uint32_t skill : skills) {
      EDASSERT(skill <= kSkLastSkill);
      // A zeroed slot has a blank name and is not yet named; the blank name makes the row fall
      // back to the skill table's text.
      StoreSkillSlot e = {};
      e.entry.skill = skill;
      s.entries.push_back(e);
    }
    // An odd count gets a last row with one skill: 5 entries give i = 0, 2, 4 and so 3 rows.
    for (size_t i = 0; i < s.entries.size(); i += 2)
      s.rows.push_back(CtlFrameListAddFrame(List(), 0, rowCount_++, StoreSkillRowProc, 0));
    // Asked after the rows exist: a name may be decoded before the call returns.
    for (uint32_t skill : skills)
      FrSetText(frameId, TextFromId(ConstGetSkill(skill)->nameId), StoreSkillKey(campaign, profession, skill));
    // An empty section hides its header, but one that was to include the base skills keeps it.
    if (s.entries.empty() && !withBase && s.header) FrShow(s.header, 0);
  }

  // Every section's rows take their entries again, two at a time.
  void Assign() {
    for (StoreSkillSection& s : sections_) {
      if (!s.used) continue;
      for (size_t r = 0; r < s.rows.size(); ++r) {
        // The pair lives on the stack and points into the entries, so a row may use it only during
        // the send. StoreSkillRow keeps the skill ids and sets the texts, not the pointers. The
        // second pointer is null when the last row is half full.
        StoreSkillPair pair = {
            {&s.entries[2 * r].entry, 2 * r + 1 < s.entries.size() ? &s.entries[2 * r + 1].entry : nullptr}};
        CtlSendMsg(s.rows[r], STORE_SKILL_ROW_MSG_SHOW, reinterpret_cast<uintptr_t>(&pair));
      }
    }
    // The texts may have changed height, so the list has to place its rows anew.
    FrRequestLayout(List());
  }

  StoreSkillSection sections_[STORE_SKILL_SECTIONS];
  // Both the number of rows in the list and the id the next one gets.
  int32_t rowCount_ = 0;
};

// A section's header: the profession's name centred, a line height below
// the row's top, and the small picture under it across the row.
class StoreSkillHeader : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const uintptr_t datum = CtlCreationDatum(p);
    // A datum out of range falls back to profession 0, so the name table is not read past its end.
    const uint32_t profession = datum < STORE_SKILL_PROFESSIONS ? uint32_t(datum) : 0;
    const FrId name = FrCreate(frameId, 0, kSkHeaderName, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kSkProfessionNames[profession])), nullptr);
    FrSetTextStyle(name, kSkHeaderStyle);
    FrSetMouseMask(name, 0, ~0u);
    const FrId picture = FrCreate(frameId, 0, kSkHeaderPicture, StoreSmallPictureProc, 0, nullptr);
    FrSetMouseMask(picture, 0, ~0u);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float line = FrGetLineHeight(frameId), h = line / 2;
    const FrId name = FrGetChild(frameId, kSkHeaderName);
    const Vec2 s = FrGetPreferredSize(name, {size[0], 0});
    // Heights count up from the row's bottom: one line stays free above the name, and the picture
    // stands directly under it.
    const float nameBottom = size[1] - line - s.y;
    FrSetRect(name, {(size[0] - s.x) / 2, nameBottom}, s);
    FrSetRect(FrGetChild(frameId, kSkHeaderPicture), {h, nameBottom - STORE_SMALL_PICTURE_SIZE},
              {std::max(0.0f, size[0] - 2 * h), STORE_SMALL_PICTURE_SIZE});
  }

  // Must add up the same parts as OnLayout. With a line of 16 and a name of 14 the row is 38 plus
  // the picture's height: 16 above the name and 8 left below the picture.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float line = FrGetLineHeight(frameId);
    const float name = FrGetPreferredSize(FrGetChild(frameId, kSkHeaderName), {rec->availWidth, 0}).y;
    *rec->answer = {rec->availWidth, line + name + STORE_SMALL_PICTURE_SIZE + line / 2};
  }
};

// Two skills side by side: icon, then the name. Each icon is composed in a
// list of its own: the icon file, the shared frame over it, and for an
// elite skill the elite frame too.
class StoreSkillRow : public UiCtlInstance {
 public:
  // Handles the class's own messages rather than one row's: the frame sheet is loaded at the first
  // use and released when the last row is gone. Each message is passed on afterwards.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_frames, "StoreSkillRow: the icon frames loaded twice");
      wchar file[FILE_NAME_CHARS];
      FileIdToName(kSkFramesFile, file);
      s_frames = g_uiIconListCalls.load(PixelFormat(0), kSkIconStageOp, kSkFrameStageFlags, kSkIconCell, kSkIconCell,
                                        kSkFramesPage[0], kSkFramesPage[1], file, kSkFramesCells);
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      // The handle has to be null again before the next first use, which the assertion above
      // checks.
      HandleReleaseIfSet(&s_frames);
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // Each half gets a text child, whose id is the half's number, and an image list with one cell
  // for its icon.
  void OnAttach(uintptr_t) override {
    for (int32_t c = 0; c < 2; ++c) {
      const FrId name = FrCreate(frameId, 0, c, CtlTextProc, 0, nullptr);
      FrSetMouseMask(name, 0, ~0u);
      icons_[c] = UiIconCreate(1, kSkIconListFlags);
      cells_[c] = FrImgListAlloc(icons_[c]);
    }
    // The tick is how an icon that was not ready in Show gets picked up later.
    FrListen(frameId, FR_BCAST_TICK);
  }

  void OnDetach() override {
    for (HFrameImageList& list : icons_) HandleReleaseIfSet(&list);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == STORE_SKILL_ROW_MSG_SHOW) {
      if (const auto* pair = reinterpret_cast<const StoreSkillPair*>(p)) Show(*pair);
    } else if (message == STORE_SKILL_ROW_MSG_STATE && r) {
      *reinterpret_cast<StoreSkillRowState*>(r) = {{skills_[0], skills_[1]}, {loaded_[0], loaded_[1]}};
    }
    return 0;
  }

  void OnTick(uintptr_t) override {
    bool changed = false;
    // TestIcon stands before the || on purpose: the other way round, a change in the first half
    // would keep the second from being tested in that tick.
    for (int32_t half = 0; half < 2; ++half) changed = TestIcon(half) || changed;
    if (changed) FrInvalidate(frameId);
  }

  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    // Only the pass for the icon layer draws here; the names are child frames of their own.
    if (!rec || !(rec->mask & (1u << kSkIconLayer))) return;
    const float h = FrGetLineHeight(frameId) / 2;
    for (int32_t half = 0; half < 2; ++half) {
      // Until its icon is loaded a half draws nothing, so the previous skill's picture left in the
      // cell does not show.
      if (!skills_[half] || !loaded_[half] || !icons_[half]) continue;
      const float x = half * rec->width / 2;
      const FrRect cell{x, h, x + kSkIcon, h + kSkIcon};
      FrAddImageListCell(frameId, &cell, icons_[half], cells_[half], kSkIconLayer, nullptr);
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float h = FrGetLineHeight(frameId) / 2, halfW = size[0] / 2;
    for (int32_t half = 0; half < 2; ++half) {
      const FrId name = FrGetChild(frameId, half);
      const float w = std::max(0.0f, halfW - kSkIcon - h);
      const Vec2 s = FrGetPreferredSize(name, {w, 0});
      const float room = std::max(0.0f, size[1] - h);
      // The name is centred on the icon. With a row of 300 x 40 and a line of 16, h is 8, the
      // names are 110 wide at x 40 and 190, and a name 16 high stands at y 16; its middle is at
      // 24, as is that of the icon, which spans 8 to 40.
      FrSetRect(name, {half * halfW + kSkIcon + h, h + (room - s.y) / 2}, {w, s.y});
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float h = FrGetLineHeight(frameId) / 2;
    // The same width as in OnLayout, so that a name wraps alike when measured and when placed. The
    // row takes the taller of the two names, but at least the icon, plus half a line.
    const float w = std::max(0.0f, rec->availWidth / 2 - kSkIcon - h);
    float name = 0;
    for (int32_t half = 0; half < 2; ++half) name = std::max(name, FrGetPreferredSize(FrGetChild(frameId, half), {w, 0}).y);
    *rec->answer = {rec->availWidth, std::max(name + h, kSkIcon + h)};
  }

 private:
  // Gives both halves new contents, including an empty one, so nothing remains of an earlier pair
  // after a sort or a refill.
  void Show(const StoreSkillPair& pair) {
    for (int32_t half = 0; half < 2; ++half) {
      const StoreSkillEntry* e = pair.entries[half];
      const FrId name = FrGetChild(frameId, half);
      // Skill 0 stands for an empty half; TestIcon and OnPaint pass over it.
      skills_[half] = e ? e->skill : 0;
      // Clearing the flag makes TestIcon compose the cell again, even if the same skill returns.
      loaded_[half] = false;
      if (!e) {
        CtlTextSetText(name, TextEncodedOrLiteral(u""));
        continue;
      }
      const ConstSkillRec* rec = ConstGetSkill(e->skill);
      CtlSendMsg(name, kSkMsgColour, rec && (rec->flags & STORE_SKILL_ELITE) ? STORE_SKILL_ELITE_COLOUR
                                                                            : STORE_SKILL_PLAIN_COLOUR);
      // The decoded name wins once it is there; before that the text comes from the skill table. A
      // skill without a record can only show the entry's name, even a blank one.
      CtlTextSetText(name, e->name[0] || !rec ? TextEncodedOrLiteral(e->name) : TextFromId(rec->nameId));
      // An icon that is ready now is composed at once; otherwise OnTick keeps trying. The result
      // can be ignored because the row is invalidated below anyway.
      TestIcon(half);
    }
    FrInvalidate(frameId);
    FrRequestLayout(frameId);
  }

  // Whether the half's icon has just become ready; a ready icon is composed
  // into the half's cell.
  bool TestIcon(int32_t half) {
    // Once a half is loaded it is not composed again until Show clears the flag.
    if (!skills_[half] || loaded_[half]) return false;
    const uint32_t icon = UiGetSkillIcon(skills_[half]);
    loaded_[half] = icon && StoreFileReady(icon) != 0;
    if (loaded_[half]) Compose(half, icon);
    return loaded_[half];
  }

  // The order builds the picture up: the icon fills the cell, the common frame goes over it, then
  // the elite frame. Setting the icon last would put it over the frames.
  void Compose(int32_t half, uint32_t icon) {
    if (!icons_[half]) return;
    wchar file[FILE_NAME_CHARS];
    FileIdToName(icon, file);
    HGrTexture texture = GrTextureLoad(file, kSkIconTextureFlags);
    if (!texture) return;
    const ImgRect whole = {0, 0, kSkIconCell, kSkIconCell};
    g_uiIconListCalls.setCell(icons_[half], cells_[half], kSkIconInset, texture, whole, 0, 0);
    // The row's handle to the texture is needed only for setting the cell and is closed here,
    // before the early return below can skip it.
    HandleClose(texture);
    // Without the frame sheet the icon stays in the cell unframed.
    if (!s_frames) return;
    g_uiIconListCalls.copyCell(icons_[half], cells_[half], s_frames, kSkFrameCell, kSkFrameOver);
    const ConstSkillRec* rec = ConstGetSkill(skills_[half]);
    if (rec && (rec->flags & STORE_SKILL_ELITE))
      g_uiIconListCalls.copyCell(icons_[half], cells_[half], s_frames, kSkEliteFrameCell, kSkFrameMark);
  }

  // Shared by the rows and owned by OnClass; a single row must not release it.
  static inline HFrameImageList s_frames = nullptr;
  uint32_t skills_[2] = {};
  bool loaded_[2] = {};
  HFrameImageList icons_[2] = {};
  uint32_t cells_[2] = {};
};

}  // namespace

// Gives the campaign, the number of professions counted from 0, and whether campaign 0's skills
// are listed too. Item 28 lists professions 0 to 8 of campaign 2 with the base skills in front;
// item 51 lists the same professions without them.
StoreSkillPlan StoreSkillPlanOf(uint32_t item) {
  switch (item) {
    case 27: return {1, 7, true};
    case 28: return {2, 9, true};
    case 29: return {3, 11, true};
    case 49: return {0, 7, false};
    case 50: return {1, 7, false};
    case 51: return {2, 9, false};
    case 52: return {3, 11, false};
    case 53: return {4, 11, false};
    default: return {0, 0, false};
  }
}

uint32_t StoreSkillListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreSkillList>(msg, p1, p2);
}

// Serves the section headers, with the profession as creation datum; the rows of skills use
// StoreSkillRowProc.
uint32_t StoreSkillListRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreSkillHeader>(msg, p1, p2);
}

uint32_t StoreSkillRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<StoreSkillRow>(msg, p1, p2);
}
