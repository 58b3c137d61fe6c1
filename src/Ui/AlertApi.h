#pragma once
// The alert window: a small native window that speaks to the player when the
// game's own graphics cannot (no usable device, an adapter below the
// supported range, a device lost in play). It is the download layer's dialog
// (Archive/DnDlgApi.h) with a message, a web link and its buttons, drawn in
// software, and it blocks the calling thread in its own message loop until
// the player answers.
//
// Without a display (headless runs) nobody can answer: once no message is
// left the window counts as closed by the system, so the call returns (the
// message logged at level 1) instead of waiting for ever.
#include "Archive/DnDlgApi.h"

#include <cstdint>

// Shows the message, the link of URL page `urlId` and "OK" until the player
// presses OK or the window goes away.
void AlertShow(const char* message, uint32_t urlId);
// The message, the link and the question with "Yes" and "No": 1 for Yes, 0
// for No or when the window went away.
uint32_t AlertAsk(const char* message, const char* question, uint32_t urlId);

// Commands of the alert's controls.
constexpr uint32_t ALERT_CMD_LINK = 1;  // minimise the game's window, open the link
constexpr uint32_t ALERT_CMD_OK = 2;    // OK or Yes
constexpr uint32_t ALERT_CMD_NO = 3;

// The alert's control kinds: the dialog's button, fill, link and label with
// the alert's flags.
DnCtl* AlertButtonAt(uint32_t command, const DnRect& rect, uint32_t face, uint32_t textColour,
                     uint32_t flags, const char* text, const char* file, unsigned line);
DnCtl* AlertPanelAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line);
DnCtl* AlertLinkAt(uint32_t command, const DnRect& rect, uint32_t colour, uint32_t hoverColour,
                   uint32_t textFlags, const char* text, const char* file, unsigned line);
DnCtl* AlertLabelAt(const DnRect& rect, uint32_t colour, uint32_t textFlags, const char* text,
                    const char* file, unsigned line);
#define AlertButton(...) AlertButtonAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define AlertPanel(...) AlertPanelAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define AlertLink(...) AlertLinkAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)
#define AlertLabel(...) AlertLabelAt(__VA_ARGS__, XQ_SOURCE_NAME, __LINE__)

// The first control whose flags under `mask` equal `value`; a value with bits
// outside the mask is a fatal assertion.
DnCtl* AlertDialogFindControl(CDnDlg* dialog, uint32_t mask, uint32_t value);
// One input record of the native window, as the dialog handles it.
void AlertDialogOnEvent(CDnDlg* dialog, const OsInputRecord& record);

// Test seam: called once each alert is laid out, before its loop runs, with
// the dialog (its controls and native window); null for none.
using AlertStartProc = void (*)(CDnDlg* dialog);
void AlertSetStartProc(AlertStartProc proc);
