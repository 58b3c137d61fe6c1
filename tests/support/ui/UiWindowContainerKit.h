#pragma once
// A stand-in for the frame that holds the game's windows, as the options
// window's customization page meets it: windows given as rows, and the
// answer to the window request (GameEvtUiWindowRequest) made of them. A row
// that does not exist is answered but has no child frame. No test framework.
//
//   UiWindowContainerKit windows;
//   windows.Start(host, {{10, 0, 30, u"Chat", true, {50, 600, 150, 100}}}, 40);
//   FrCreate(host, 0, 1, DlgCustomizeProc, 0, nullptr);  // finds window 10
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct UiWindowContainerRow {
  int32_t childId;
  uint32_t flags;  // the request's flag word (UI_WINDOW_UNLISTED)
  uint32_t pref;   // the window preference
  std::u16string title;
  bool exists;
  FrRect rect;  // x, y, width, height in the container
};

class UiWindowContainerKit {
 public:
  UiWindowContainerKit() = default;
  ~UiWindowContainerKit() { Stop(); }
  UiWindowContainerKit(const UiWindowContainerKit&) = delete;
  UiWindowContainerKit& operator=(const UiWindowContainerKit&) = delete;

  // The container filling `parent`, with its windows; handles the
  // page lays over them take child ids from `firstFree` on.
  void Start(FrId parent, const std::vector<UiWindowContainerRow>& rows, int32_t firstFree);
  void Stop();

  FrId Container() const { return frame_; }
  // The window of a row; 0 for one that does not exist.
  FrId Window(uint32_t row) const { return FrGetChild(frame_, rows_[row].childId); }
  const std::vector<UiWindowContainerRow>& Rows() const { return rows_; }

 private:
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  FrId frame_ = 0;
  std::vector<UiWindowContainerRow> rows_;
  std::vector<int32_t> childIds_;
  std::vector<uint32_t> flags_, prefs_;
  int32_t firstFree_ = 0;
};
