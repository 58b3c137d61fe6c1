#pragma once
// The timed notice item every notice of the family derives from: its
// display time, the may-show question to its queue, showing (a fade in and
// timer 0), hiding (a fade out, with or without telling the queue), and the
// messages 55, 70 and 71 that drive them.
#include "Base/rtl/ArrayApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

// Measuring with unlimited height; a size spec of exact width and height;
// skill ids below the limit name a skill.
constexpr float GM_TIMED_UNLIMITED = 1e6f;
constexpr uint32_t GM_TIMED_SIZE_EXACT = 9;
constexpr uint32_t GM_TIMED_SKILL_LIMIT = 3422;

class GmTimedNoticeItem : public UiCtlInstance {
 public:
  void OnTimer(uintptr_t p) override;
  // Messages 70 and 71 (true when handled; *answer is the message's answer).
  bool OnQueueMessage(uint32_t message, uintptr_t r, uint32_t* answer);

 protected:
  // The queue allows showing now (notification 10).
  bool MayShow() const;
  // Shows when the display time is known and the queue allows.
  void ShowIfAllowed();
  // Stop timer 0, fade in, start timer 0 (TimerSeconds), to the front, then
  // the item's own step; nothing while it already shows.
  void Show();
  // Stop timer 0 and fade out; with `notify` the queue hears 7.
  void Hide(bool notify);
  // The display time from a text child's displayed text once it is known.
  void TimeFromText(FrId text, bool plain, float shortest = 0);

  virtual float TimerSeconds() const { return seconds_ + GM_TIMED_FADE_SECONDS; }
  virtual bool ToFront() const { return true; }
  virtual void OnShown() {}

  float seconds_ = 0;  // 0: not known yet
  // Nothing to show and no time: the queue removes it as soon as its turn comes.
  bool vacant_ = false;
  bool showing_ = false;
};

// Class queries: `base` below, class style bit 0x20 when asked, base flag 1.
uint32_t GmTimedNoticeClassQuery(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, FrProc base, bool style20);
// The characters of a text control's displayed text (plain or marked up).
uint32_t GmTimedNoticeDisplayedLength(FrId text, bool plain);
// Logs once for each distinct `what` of the family (the mends' reports).
void GmTimedNoticeLogOnce(const char* what, uint32_t value);

// Gives the portrait the item's opacity.
void GmTimedNoticeDollOpacity(FrId item, FrId portrait);
