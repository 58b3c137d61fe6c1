#pragma once
// The agent view as the world-state tests see it: every name of AvApi.h and
// CpsApi.h defined here (library XqAvRecorder, linked in place of the real
// view XqAgentView, never beside it), each call recorded with its arguments.
// It knows which agents have a view (created by the calls, or declared by
// the test), keeps the values of the "pending" operations for an agent
// without a view and hands them to the view created afterwards, and keeps
// deferred actions until the test runs them. A call that breaks one of the
// view's preconditions (agent 0 where it is refused, a view that must exist,
// a second gadget model) is recorded as broken instead of asserting, so a
// test or a fuzz target decides what to do about it.
// Process-wide, like the view; for the game thread only. No test framework.
#include "Base/rtl/RtlMathApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "support/MsgRecordedCall.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

enum class AvRecViewKind : uint32_t { kNone = 0, kChar, kGadget, kItem };

// One agent's view as the calls left it.
struct AvRecView {
  AvRecViewKind kind = AvRecViewKind::kNone;
  uint32_t charId = 0;
  uint32_t playerNumber = 0;
  uint32_t gadgetType = 0;
  uint32_t itemId = 0;
  Vec3 position{0, 0, 0};
  float height = 0;
  Vec2 facing{1, 0};
  uint32_t charState = 0;    // what AvGetCharState answers
  uint32_t healthState = 0;  // the health record's state word
  // The bar records AvGetCharHealth (its state word is healthState) and
  // AvGetCharEnergy answer; the colour AvGetAgentColor and the colour index
  // AvGetCharTeamColorIndex answer.
  AvBarRecord health{}, energy{};
  uint32_t colour = 0, colourIndex = 0;
  uint32_t alpha = 255;      // the opacity AvSetAgentAlpha set last
  uint32_t agentKind = 0;    // what AvGetAgentKind answers (219 a character)
  uint32_t stance = 0;       // what AvGetCharDisplayState answers
  uint32_t allegiance = 1;   // what AvGetCharAllegiance (and AvGetCharStance) answers
  bool entryFlag4 = false;   // what AvIsCharEntryFlag4 answers
  // AvCharBuildDoll makes a composite (of the recorder's model file, when
  // one is set) for this view; without, it answers none.
  bool dollModel = false;
  // The filters the view passes in AvListAgents, AvListAgentsEach and AvListAgentsInRect
  // (any bit in common; all at start).
  uint32_t listMask = 0xFFFFFFFFu;
  // The last call of each pending operation (by name and, where the
  // operation has one, its selector), whether it reached the view directly
  // or was handed over from the pending data at creation.
  std::map<std::pair<std::string, uint32_t>, MsgRecordedCall> values;
};

class AvRecorder {
 public:
  static AvRecorder& Get();
  // Forgets everything: calls, views, pending values, deferred actions, flags.
  void Reset();

  // ---- The test's side
  // A character view of `agent` exists from now on (without a call).
  void DeclareView(uint32_t agent, uint32_t charId = 0);
  void SetPosition(uint32_t agent, Vec3 position);
  void SetHeight(uint32_t agent, float height);
  // The view of `agent`, to set its other answers; null when it has none.
  AvRecView* Edit(uint32_t agent) { return Find(agent); }
  // What AvGetFocusAgent answers (0 when that agent has no view).
  void SetFocusAgent(uint32_t agent) { focus_ = agent; }
  void SetViewFlags(uint32_t word) { flags_ = word; }
  // What AvGetAutoTarget answers.
  void SetAutoTarget(uint32_t agent) { autoTarget_ = agent; }
  // What AvGetTarget answers (0 until set).
  void SetCurrentTarget(uint32_t agent) { current_ = agent; }
  // Deferred actions are kept while the queue is active (the default); off,
  // they run at once.
  void SetQueueActive(bool active) { queueActive_ = active; }
  // The files that CpsAddAllComposites adds, and those that CpsCollectManifest
  // adds for each composite item it is given (none until set).
  std::vector<uint32_t> allCompositeFiles;
  // What CpsDataIsLoaded answers (a loaded catalogue until set).
  bool compositeDataLoaded = true;
  std::map<uint32_t, std::vector<uint32_t>> compositeItemFiles;
  // What CpsGetCompositeInfo describes for the default player (null handle);
  // without it there is no default player.
  bool hasDefaultPlayer = false;
  CpsCompositeInfo defaultPlayer{};
  // The catalogue's kind of each composite id CpsGetKind and CpsIsItem
  // answer from (20, no record, for an id not listed).
  std::map<uint32_t, uint32_t> compositeKinds;
  // What CpsGetFeatureCount answers for every kind, race and profession.
  uint32_t featureCount = 3;
  // The model file composites are made of. With one set, CpsCreatePlayer and
  // CpsCreateComposite make a composite (a live handle that its holders
  // close) and hand out a new model of the file at the position given, and
  // CpsGetModel hands out another at the origin; 0 (the default): no
  // composite and no model is made, as when the catalogue refuses.
  uint32_t compositeModelFile = 0;
  // The composites made and not yet closed (process-wide: handles outlive a Reset).
  static uint32_t LiveComposites();
  // What AvGetPathGrid answers: columns x rows cells (none while empty).
  std::vector<uint16_t> pathGrid;
  uint32_t pathColumns = 0, pathRows = 0;
  size_t DeferredCount() const { return deferred_.size(); }
  // Runs the actions queued so far, in order (those they queue wait); how many ran.
  size_t RunDeferred();
  void DropDeferred() { deferred_.clear(); }

  // ---- What happened
  const std::vector<MsgRecordedCall>& Calls() const { return calls_; }
  std::vector<MsgRecordedCall> TakeCalls() { return std::move(calls_); }
  // The calls of one operation, in order.
  std::vector<MsgRecordedCall> CallsOf(const std::string& op) const;
  // Null when the agent has no view.
  const AvRecView* View(uint32_t agent) const;
  // The value kept for a view not yet created; null when none.
  const MsgRecordedCall* Pending(uint32_t agent, const std::string& op, uint32_t selector = 0) const;
  // The value a view holds of a pending operation; null when none.
  const MsgRecordedCall* ViewValue(uint32_t agent, const std::string& op, uint32_t selector = 0) const;
  uint32_t Target() const { return target_; }
  // The broken preconditions, one line each ("AvCharSetEquipment (agent 5): no view").
  const std::vector<std::string>& Broken() const { return broken_; }

  // ---- The view's side (AvRecorder.cpp's definitions of the names)
  MsgRecordedCall& Record(const char* op);
  void CreateChar(uint32_t agent, uint32_t charId, uint32_t playerNumber);
  void Destroy(uint32_t agent);
  // A pending operation: onto the view, or kept for the view to come.
  void KeepOrApply(uint32_t agent, const MsgRecordedCall& call, uint32_t selector);
  AvRecView* Find(uint32_t agent);
  // True when the agent has a view of `kind` (kNone: any); else records why not.
  bool Require(const char* op, uint32_t agent, AvRecViewKind kind);
  void Break(const char* op, uint32_t agent, const char* problem);
  void Defer(AvAction action);
  AvRecView& Make(uint32_t agent, AvRecViewKind kind);
  uint32_t flags_ = 0;
  uint32_t target_ = 0;
  uint32_t focus_ = 0;
  uint32_t autoTarget_ = 0;
  uint32_t current_ = 0;
  uint32_t shadowMode_ = 3;  // the agent shadow mode, 3 at start
  // The views in id order, for the lists.
  const std::map<uint32_t, AvRecView>& Views() const { return views_; }

 private:
  std::vector<MsgRecordedCall> calls_;
  std::map<uint32_t, AvRecView> views_;
  std::map<uint32_t, std::map<std::pair<std::string, uint32_t>, MsgRecordedCall>> pending_;
  std::vector<AvAction> deferred_;
  std::vector<std::string> broken_;
  bool queueActive_ = true;
};

// Resets the recorder when made and when destroyed: one test's view state
// never reaches the next.
class AvRecorderScope {
 public:
  AvRecorderScope() { AvRecorder::Get().Reset(); }
  ~AvRecorderScope() { AvRecorder::Get().Reset(); }
  AvRecorderScope(const AvRecorderScope&) = delete;
  AvRecorderScope& operator=(const AvRecorderScope&) = delete;
  AvRecorder& operator*() const { return AvRecorder::Get(); }
  AvRecorder* operator->() const { return &AvRecorder::Get(); }
};
