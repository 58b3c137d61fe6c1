#pragma once
// The help guide's suites' fixture: the guide opened under the game-view
// stand-in with its neighbours stubbed (GmHelpGuideStub), over the skill
// icon kit's archive so that a suite can load the content set's strings
// (GmUseContentStrings) when it reads captions; the guide's parts by role
// and their geometry. Header only: the suites link the panels' library.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "support/gameui/GmHelpGuideStub.h"
#include "support/gameui/GmSkIconKit.h"

#include <string>
#include <vector>

class GmHelpGuideKit : public GmSkIconKit {
 protected:
  static constexpr int32_t kHelpGuideChild = GM_CHILD_WINDOW_FIRST + 16;
  FrId Open(Vec2 size = {256, 256}) {
    const FrId w = view().Open(kHelpGuideChild, HelpGuideProc);
    FrSetRect(w, {100, 100}, size);
    Frame();
    return w;
  }
  static FrId Body(FrId w) { return CtlViewGetContent(FrGetChild(w, GM_HELP_CHILD_VIEW)); }
  static FrId List(FrId w, uint32_t group) {
    return FrGetChild(Body(w), group == 5 ? GM_HELP_BODY_TOPICS : GM_HELP_BODY_GROUPS);
  }
  static FrId Group(FrId w, uint32_t group) { return CtlFrameListGetItem(List(w, group), int32_t(group)); }
  // Per group "made/shown", then "+" when the body shows it and "-" when not.
  static std::string Counts(FrId w) {
    std::string out;
    for (uint32_t g = 0; g < GM_HELP_GROUPS; ++g) {
      uint32_t made = 0, shown = 0;
      GmHelpGroupCounts(Group(w, g), &made, &shown);
      out += (g ? " " : "") + std::to_string(made) + "/" + std::to_string(shown) +
             (CtlFrameListIsItemShown(List(w, g), int32_t(g)) ? "+" : "-");
    }
    return out;
  }
  // Entry child ids of a group's list in order.
  static std::vector<int32_t> EntryIds(FrId w, uint32_t group) {
    std::vector<int32_t> ids;
    const FrId list = FrGetChild(Group(w, group), GM_HELP_GROUP_LIST);
    for (FrId c = FrGetRelative(list, 1, 0); c; c = FrGetRelative(list, 5, c)) ids.push_back(FrGetChildId(c));
    return ids;
  }
  static Vec2 Pos(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return pos;
  }
  static Vec2 Size(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return size;
  }
  GmHelpGuideStub peers;
};
