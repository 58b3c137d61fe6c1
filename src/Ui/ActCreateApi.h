#pragma once
// Account creation: the wizard the Game frame shows as its child 1 when the
// player asks for a new account from the login screen, and its two forms.
//
// The wizard (ActCreateProc; creation datum: an ActCreateData*, or null) keeps
// its pages as children shown by the state of an interface-state machine:
// the start page (state 2), the postal address (state 3) and the e-mail
// address with the password (state 5). Its create button queues the
// create-account request behind a connecting dialog (child 16); a created
// account gets the address record and a message (child 19) whose button
// closes the wizard. It notifies its parent ACT_CREATE_CLOSED when it closes
// (after a fade of 0.25 s), and logs out.
#include "Engine/Frame/FrApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstdint>
#include <initializer_list>

struct ActCreateData {
  int32_t region;  // -1: none (taken as 0)
};

constexpr uint32_t ACT_CREATE_CLOSED = 6;
// The wizard's states and the value its next link takes while the e-mail
// form is complete: outside the ten states, it only enables the create button.
constexpr int32_t ACT_CREATE_STATE_START = 2, ACT_CREATE_STATE_ADDRESS = 3, ACT_CREATE_STATE_EMAIL = 5,
                  ACT_CREATE_STATE_COUNT = 10, ACT_CREATE_MARKER = 10;
// Children of the wizard besides its page rows.
constexpr int32_t ACT_CREATE_CHILD_CONNECTING = 16, ACT_CREATE_CHILD_ERROR = 18, ACT_CREATE_CHILD_DONE = 19;

uint32_t ActCreateProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Both forms notify their parent ACT_CR_COMPLETE after each change that
// leaves them complete and ACT_CR_INCOMPLETE otherwise.
constexpr uint32_t ACT_CR_COMPLETE = 6, ACT_CR_INCOMPLETE = 7;
// Control messages of both forms: ACT_CR_MSG_READ copies the form into the
// record parameter 1 points at; ACT_CR_MSG_FILL (address form only) fills the
// fields from the record parameter 1 points at.
constexpr uint32_t ACT_CR_MSG_READ = 70, ACT_CR_MSG_FILL = 71;

// The e-mail form's record: the address, then the password from character 64.
// Whoever reads it wipes it after use.
constexpr uint32_t ACT_CR_EMAIL_CHARS = 64, ACT_CR_PASSWORD_CHARS = 101;
struct ActCrEmailRecord {
  wchar address[ACT_CR_EMAIL_CHARS];
  wchar password[ACT_CR_PASSWORD_CHARS];
};
static_assert(sizeof(ActCrEmailRecord) == (ACT_CR_EMAIL_CHARS + ACT_CR_PASSWORD_CHARS) * sizeof(wchar));
// The e-mail form's children: the edits, the hint texts that focus them and
// the check marks (cell 1 of the shared mark list passed, cell 3 failed).
constexpr int32_t ACT_CR_EMAIL_EDIT = 3, ACT_CR_EMAIL_AGAIN = 5, ACT_CR_PASSWORD_EDIT = 7, ACT_CR_PASSWORD_AGAIN = 9,
                  ACT_CR_EMAIL_HINT_FIRST = 16, ACT_CR_EMAIL_MARK_FIRST = 11;
constexpr uint32_t ACT_CR_MARK_PASSED = 1, ACT_CR_MARK_FAILED = 3;
uint32_t ActCrEmailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The address form (its record is the connection layer's GcAccountDetails:
// first name, last name, two address lines, postal code, city, country name).
constexpr int32_t ACT_CR_ADDR_FIRST = 1, ACT_CR_ADDR_LAST = 3, ACT_CR_ADDR_LINE1 = 6, ACT_CR_ADDR_LINE2 = 8,
                  ACT_CR_ADDR_CITY = 10, ACT_CR_ADDR_POSTAL = 12, ACT_CR_ADDR_COUNTRY = 14, ACT_CR_ADDR_HINT = 18,
                  ACT_CR_ADDR_MARK = 16;
uint32_t ActCrAddressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The country list's order: non-zero when entry a (display name, value)
// comes after entry b. Value 0 is the placeholder row ("__"); value i + 1 the
// game constants' country i.
uint32_t ActCrAddressCountryAfter(const wchar* nameA, uint32_t valueA, const wchar* nameB, uint32_t valueB);
// The two-letter code of a country row's value ("__" for the placeholder).
const char* ActCrAddressCountryCode(uint32_t value);

// The check marks both forms show: one list of four 32 x 32 cells on a 64 x
// 64 page, loaded at the first use of the first form class and released at
// the final release of the last (a class that takes it twice, or gives it
// back without holding it, is a program error).
constexpr uint32_t ACT_CR_MARKS_EMAIL = 1, ACT_CR_MARKS_ADDRESS = 2;
void ActCrMarksAcquire(uint32_t classBit);
void ActCrMarksRelease(uint32_t classBit);
// A form class's messages 4 to 6: takes the list at 5, gives it back at 6.
uint32_t ActCrMarksClassMsg(uint32_t classBit, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The list while a form class holds it, else null.
HFrameImageList ActCrMarks();
// Shows cell 1 (passed) or 3 (failed) of the list on an image-list control.
void ActCrMarkShow(FrId mark, bool passed);

// The forms' own placement, for a form file without their controls: rows
// from the top of a client area `width` wide and `height` high, the cursor
// `top` moving down by each row. A row is one text across the width, or a
// label, an edit and a mark (any may be -1).
constexpr float ACT_CR_ROW_HEIGHT = 24;
void ActCrPlaceWide(FrId form, int32_t child, Vec2 size, float* top);
void ActCrPlaceField(FrId form, int32_t label, int32_t edit, int32_t mark, Vec2 size, float* top);

// The account wizards' own placement, for a form file without their rows
// (`size` the client area): the title along the top, the bottom bar with
// the buttons `left` at its left and `right` at its right, and every page
// between, in the rectangle answered (position, then size). Missing
// children are skipped.
constexpr float ACT_WIZARD_MARGIN = 16, ACT_WIZARD_BUTTON_HEIGHT = 32;
struct ActWizardArea {
  Vec2 pos, size;
};
ActWizardArea ActWizardPlace(FrId wizard, Vec2 size, int32_t title, int32_t bar, std::initializer_list<int32_t> left,
                             std::initializer_list<int32_t> right, std::initializer_list<int32_t> pages);

