// The effects monitor: one icon per skill effect on its agent (or, in upkeep
// mode, per effect the agent keeps up), sorted into groups and laid out from
// the screen corner nearest to the window towards the screen's middle.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectInternal.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

namespace {

// Keeps a frame's child icons in step with one agent. SetAgent builds them from the client's
// present state, and events reaching OnControl add more later. Each new icon passes through
// Create, which hands it to Activate to be placed among its siblings by sort group. OnLayout then
// turns sibling order into positions through GmEffectLayout. Icons answer through OnChildNotify:
// code 6 asks to be placed again, code 7 to be destroyed.
constexpr uint32_t kGmEffectIconStyle = 0x300, kGmEffectIconStyleSmall = 0x1300;
constexpr uint32_t kGmEffectSkillTypeSorted[] = {8, 4, 22, 5, 10, 3, 19, 12, 6};
constexpr uint32_t kGmEffectUpkeepMax = 0xFFFFFF;
constexpr uint32_t kGmEffectMoraleEven = 100;

// Child id 0, negative ids and ids from GM_EFFECT_CHILD_OTHER up are not icons, so sorting, layout
// and placement messages pass over them.
bool GmEffectIsIcon(FrId child) {
  const int32_t id = FrGetChildId(child);
  return id > 0 && id < GM_EFFECT_CHILD_OTHER;
}

// A child id encodes what its icon shows: fixed ids for counter, morale and special, and a base
// plus the skill or buff id for the others. Looking up that id is how a second icon for the same
// thing is avoided.
class GmEffect : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    // All four events are heard in both modes; OnControl drops those that don't fit the upkeep
    // style or the current agent.
    for (uint32_t e : {GameEvtCharEffectSource::kNumber, GameEvtCharMorale::kNumber, GameEvtCharBuffOn::kNumber,
                       GameEvtCharBuffMaintained::kNumber})
      FrListen(frameId, e);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    const bool upkeep = FrTestStyle(frameId, GM_EFFECT_STYLE_UPKEEP) != 0;
    switch (message) {
      case GM_EFFECT_MSG_AGENT: SetAgent(uint32_t(p1)); break;
      case GM_EFFECT_MSG_ICON_SIZE: {
        // The size travels as the bits of a float in p1, so it must be cast back bit by bit and
        // not converted as a number.
        const float size = std::bit_cast<float>(uint32_t(p1));
        if (size == iconSize_) break;
        iconSize_ = size;
        FrRequestLayout(frameId);
        FrRefreshPlacement(frameId);
        break;
      }
      case GameEvtCharBuffOn::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharBuffOn>(p1);
        if (!upkeep && agent_ && rec && rec->agent == agent_ && rec->buff) AddEffect(*rec->buff);
        break;
      }
      case GameEvtCharBuffMaintained::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharBuffMaintained>(p1);
        if (upkeep && agent_ && rec && rec->agent == agent_ && rec->buff) AddUpkeep(*rec->buff);
        break;
      }
      case GameEvtCharEffectSource::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharEffectSource>(p1);
        // A value of 0 makes no icon, and one that already stands is left alone here.
        if (!upkeep && agent_ && rec && rec->agent == agent_ && rec->value) Counter();
        break;
      }
      case GameEvtCharMorale::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharMorale>(p1);
        if (!upkeep && agent_ && rec && rec->agent == agent_ && GmEffectMoraleOf(agent_) != kGmEffectMoraleEven) Morale();
        break;
      }
      default: break;
    }
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId <= 0 || rec->childId >= GM_EFFECT_CHILD_OTHER) return;
    // An icon that speaks while it is being made: Create sorts it once made,
    // and destroys one that has nothing to show.
    if (rec->childId == creating_) {
      if (rec->code == 7) emptyAtCreation_ = true;
      return;
    }
    // The icon may already be gone by the time its notice is handled.
    const FrId icon = FrGetChild(frameId, rec->childId);
    if (!icon) return;
    if (rec->code == 6) Activate(icon, rec->childId);
    else if (rec->code == 7) {
      FrDestroy(icon);
      FrRequestLayout(frameId);
    }
  }

  void OnPlaced(uintptr_t) override {
    Vec2 size{0, 0}, screen{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrGetGeometry(0, nullptr, &screen, nullptr, nullptr);
    // The window's centre is mapped into frame 0, the frame whose size is read as the screen, so
    // both are compared in the same coordinates.
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    const uint32_t flags = GmEffectPlacementFlags(centre, screen, size);
    // Layout and icon messages are only needed when a flag flips. The stored flags also serve
    // icons made later, since Create sends them placement_.
    if (flags == placement_) return;
    placement_ = flags;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (GmEffectIsIcon(c)) FrSendMsg(c, GM_EFFECT_ICON_PLACEMENT, placement_, 0);
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    std::vector<FrId> icons = Icons();
    float e = 0;
    // GmEffectLayout answers one position per icon and the common edge e, so the sibling order
    // kept by Activate becomes the order on screen.
    const std::vector<Vec2> at = GmEffectLayout(size[0], size[1], iconSize_, placement_, uint32_t(icons.size()), &e);
    for (size_t i = 0; i < icons.size(); ++i) FrSetRect(icons[i], at[i], Vec2{e, e});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = GmEffectPreferredSize(rec->availWidth, rec->availHeight, iconSize_, uint32_t(Icons().size()),
                                         FrTestStyle(frameId, GM_EFFECT_STYLE_FILL) != 0);
  }

 private:
  std::vector<FrId> Icons() const {
    std::vector<FrId> out;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (GmEffectIsIcon(c)) out.push_back(c);
    return out;
  }

  void SetAgent(uint32_t agent) {
    // Naming the same agent again keeps the icons and their running state. Agent 0 empties the
    // monitor, and the event handlers then ignore everything.
    if (agent == agent_) return;
    agent_ = agent;
    FrDestroyChildren(frameId);
    if (!agent_) return;
    // The cursor must start at 0; the client's walk advances it until it answers null.
    uint32_t cursor = 0;
    if (FrTestStyle(frameId, GM_EFFECT_STYLE_UPKEEP)) {
      while (const BuffSource* entry = ChCliNextUpkeep(agent_, &cursor)) AddUpkeep(*entry);
      return;
    }
    if (ChCliGetCounter(agent_)) Counter();
    if (GmEffectMoraleOf(agent_) != kGmEffectMoraleEven) Morale();
    while (const BuffTarget* entry = ChCliNextEffect(agent_, &cursor)) AddEffect(*entry);
  }

  void Counter() {
    const GmEffectAgentIconRec rec{agent_};
    if (!FrGetChild(frameId, GM_EFFECT_CHILD_COUNTER)) Create(GM_EFFECT_CHILD_COUNTER, GmEffectCounterIconProc, &rec);
  }

  void Morale() {
    const GmEffectAgentIconRec rec{agent_};
    if (!FrGetChild(frameId, GM_EFFECT_CHILD_MORALE)) Create(GM_EFFECT_CHILD_MORALE, GmEffectMoraleIconProc, &rec);
  }

  void AddEffect(const BuffTarget& entry) {
    if (!GmEffectSkillOk("GmEffect", entry.skillId)) return;
    if (entry.skillId == GM_EFFECT_SKILL_SPECIAL) {
      const GmEffectAgentIconRec rec{agent_};
      if (!FrGetChild(frameId, GM_EFFECT_CHILD_SPECIAL)) Create(GM_EFFECT_CHILD_SPECIAL, GmEffectSpecialIconProc, &rec);
    } else if (!FrGetChild(frameId, GM_EFFECT_CHILD_SKILL + int32_t(entry.skillId))) {
      const GmEffectSkillIconRec rec{agent_, entry.skillId};
      const FrId icon = Create(GM_EFFECT_CHILD_SKILL + int32_t(entry.skillId), GmEffectSkillIconProc, &rec);
      // Only a new icon is handed the entry. On a buff-on event a standing icon hears the event
      // itself, and would count the instance twice if it were also sent here.
      FrSendMsg(icon, GM_EFFECT_ICON_ENTRY, reinterpret_cast<uintptr_t>(&entry), 0);
    }
    if (ConstGetSkill(entry.skillId)->type != 8) GmHelpGuideNoteSkill(entry.skillId);
  }

  void AddUpkeep(const BuffSource& entry) {
    // Both ids are checked: the buff id becomes part of the child id, and the skill id picks the
    // picture.
    if (!GmEffectSkillOk("GmEffect upkeep", entry.skillId) || !GmEffectUpkeepOk("GmEffect", entry.buffId)) return;
    const int32_t child = GM_EFFECT_CHILD_UPKEEP + int32_t(entry.buffId);
    if (FrGetChild(frameId, child)) return;
    const GmEffectUpkeepIconRec rec{agent_, entry};
    Create(child, GmEffectUpkeepIconProc, &rec);
  }

  FrId Create(int32_t child, FrProc proc, const void* rec) {
    EDASSERTMSG(!FrGetChild(frameId, child), "GmEffect.cpp: a second icon of one child id");
    const uint32_t style = FrTestStyle(frameId, GM_EFFECT_STYLE_SMALL) ? kGmEffectIconStyleSmall : kGmEffectIconStyle;
    // While this is set, OnChildNotify only records what the icon says. An icon that reports
    // itself empty is thus destroyed after FrCreate has returned, not in the middle of its own
    // creation. 0 can stand for none because icon ids are above 0.
    creating_ = child;
    emptyAtCreation_ = false;
    const FrId icon = FrCreate(frameId, style, child, proc, reinterpret_cast<uintptr_t>(rec), nullptr);
    creating_ = 0;
    if (emptyAtCreation_ && icon) {
      FrDestroy(icon);
      return 0;
    }
    FrSetLayer(icon, nextLayer_++);
    FrSendMsg(icon, GM_EFFECT_ICON_PLACEMENT, placement_, 0);
    // This marks the icon as unsorted, which makes the Activate call below work out its group and
    // play its first appearance.
    FrSetAppValue(icon, GM_EFFECT_GROUP_NONE);
    FrMoveSibling(icon, 1, 0);
    FrRequestLayout(frameId);  // a new icon takes its place at the next layout
    Activate(icon, child);
    return icon;
  }

  // Puts the icon at the end of its group, before the first sibling of a higher group. An icon
  // already there stays put and doesn't animate again. With groups 4, 4, 7, renewing the first
  // icon moves it behind the second and replays its appearance; renewing the second changes
  // nothing.
  void Activate(FrId icon, int32_t child) {
    EDASSERTMSG(child > 0 && child < GM_EFFECT_CHILD_OTHER, "GmEffect.cpp: an icon's child id out of range");
    bool changed = false;
    uint32_t group = FrGetAppValue(icon);
    if (group == GM_EFFECT_GROUP_NONE) {
      int32_t type = 0;
      if (child >= GM_EFFECT_CHILD_SKILL && child < GM_EFFECT_CHILD_UPKEEP) {
        const uint32_t skill = uint32_t(child - GM_EFFECT_CHILD_SKILL);
        type = int32_t(ConstGetSkill(skill)->type);
        // A type without a group leaves the icon marked as unsorted, so this branch runs again at
        // each activation. The set keeps the log to one line per skill.
        if ((type <= 0 || type >= 30) && loggedTypes_.insert(skill).second)
          LogMsg(2, "GmEffect: skill type %d of skill %u has no sort group", type, skill);
      }
      group = GmEffectSortGroup(child, type);
      FrSetAppValue(icon, group);
      changed = true;
    }
    // 0 means no higher group was found, and the icon then belongs at the very end.
    FrId before = 0;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (GmEffectIsIcon(c) && FrGetAppValue(c) > group) {
        before = c;
        break;
      }
    if (FrGetRelative(frameId, 5, icon) != before) {
      FrMoveSibling(icon, 1, before);
      FrRequestLayout(frameId);
      changed = true;
    }
    if (!changed) return;
    FrSendMsg(icon, GM_EFFECT_ICON_APPEAR, 0, 0);
    // The counter only rises, so the icon activated last holds a higher layer than its siblings.
    FrSetLayer(icon, nextLayer_++);
  }

  uint32_t agent_ = 0;
  int32_t creating_ = 0;  // the child id being made
  bool emptyAtCreation_ = false;
  float iconSize_ = GM_EFFECT_ICON_SIZE;
  int32_t nextLayer_ = 0;
  uint32_t placement_ = 0;
  std::set<uint32_t> loggedTypes_;  // skills whose type has no group, logged once each
};

}  // namespace

// Runs before the id is added to a child id base or used to look up the skill, so a bad id from
// the server is logged and dropped.
bool GmEffectSkillOk(const char* where, uint32_t skill) {
  if (skill && skill <= GM_SKIMG_SKILL_MAX) return true;
  LogMsg(2, "%s: skill %u from the server has no icon", where, skill);
  return false;
}

bool GmEffectUpkeepOk(const char* where, uint32_t upkeep) {
  if (upkeep && upkeep <= kGmEffectUpkeepMax) return true;
  LogMsg(2, "%s: upkeep %u from the server has no icon", where, upkeep);
  return false;
}

// Lower groups come first. Skill types follow the order of the sorted table: type 8 gives 4, type
// 4 gives 5, type 6 gives 12. Other types from 1 to 29 share 13, and the rest have no group.
uint32_t GmEffectSortGroup(int32_t child, int32_t skillType) {
  if (child == GM_EFFECT_CHILD_SPECIAL) return 0;
  if (child == GM_EFFECT_CHILD_MORALE) return 1;
  if (child == GM_EFFECT_CHILD_COUNTER) return 2;
  if (child >= GM_EFFECT_CHILD_UPKEEP) return 3;
  for (uint32_t i = 0; i < std::size(kGmEffectSkillTypeSorted); ++i)
    if (int32_t(kGmEffectSkillTypeSorted[i]) == skillType) return 4 + i;
  return skillType >= 1 && skillType <= 29 ? 13 : GM_EFFECT_GROUP_NONE;
}

// A centre exactly on the screen's middle counts as right but not as low. On a 1000 by 800 screen
// a centre at (700, 200) sets both, since 500 <= 700 and 400 > 200.
uint32_t GmEffectPlacementFlags(Vec2 centre, Vec2 screen, Vec2 window) {
  return (screen.x / 2 <= centre.x ? GM_EFFECT_PLACE_RIGHT : 0) | (screen.y / 2 > centre.y ? GM_EFFECT_PLACE_LOW : 0) |
         (window.y > window.x ? GM_EFFECT_PLACE_TALL : 0);
}

std::vector<Vec2> GmEffectLayout(float w, float h, float iconSize, uint32_t flags, uint32_t n, float* edge) {
  // The edge is at least 1, so a window of zero size can't cause a division by zero below.
  const float e = std::max(std::min({w, h, iconSize}), 1.0f);
  *edge = e;
  const Vec2 start{(flags & GM_EFFECT_PLACE_RIGHT) ? w - e : 0, (flags & GM_EFFECT_PLACE_LOW) ? 0 : h - e};
  const Vec2 step{(flags & GM_EFFECT_PLACE_RIGHT) ? -e : e, (flags & GM_EFFECT_PLACE_LOW) ? e : -e};
  const bool tall = h > w;
  // Lines run along the longer side. At 200 by 80 with 40 unit icons there are 5 per line and 2
  // lines.
  const uint32_t perLine = uint32_t(std::floor((tall ? h : w) / e)), lines = uint32_t(std::floor((tall ? w : h) / e));
  std::vector<Vec2> out;
  uint32_t along = 0, line = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float a = float(along), l = float(line);
    out.push_back(tall ? Vec2{start.x + l * step.x, start.y + a * step.y} : Vec2{start.x + a * step.x, start.y + l * step.y});
    ++along;
    // With room for a single line there is no wrapping: at 200 by 40, placed from the right, the
    // sixth icon lands at x = -40, outside the window.
    if (lines >= 2 && along >= perLine) along = 0, ++line;
  }
  return out;
}

Vec2 GmEffectPreferredSize(float availWidth, float availHeight, float iconSize, uint32_t n, bool fill) {
  if (fill) return {availWidth, availHeight};
  if (!n) return {0, 0};
  // An axis offered 0 has room for every icon; one narrower than a cell holds one.
  const float m = std::max(std::min({availWidth > 0 ? availWidth : iconSize, availHeight > 0 ? availHeight : iconSize,
                                     iconSize}),
                           1.0f);
  const uint32_t fitX = availWidth > 0 ? std::max(uint32_t(std::floor(availWidth / m)), 1u) : n;
  const uint32_t fitY = availHeight > 0 ? std::max(uint32_t(std::floor(availHeight / m)), 1u) : n;
  if (!(availHeight > availWidth)) {  // a strip across
    // Fills the short side first and rounds the other up. For 200 by 70, icons of 32 and n = 7,
    // fitY is 2, so rows are 2, columns (7 + 1) / 2 = 4, and the answer is 128 by 64.
    const uint32_t rows = std::min(fitY, n), columns = fitX > 1 ? (n + fitY - 1) / fitY : 1;
    return {float(columns) * m, float(rows) * m};
  }
  const uint32_t columns = std::min(fitX, n), rows = fitY > 1 ? (n + fitX - 1) / fitX : 1;
  return {float(columns) * m, float(rows) * m};
}

uint32_t GmEffectProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffect>(msg, p1, p2);
}
