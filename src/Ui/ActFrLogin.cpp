// The login frame: the login dialog, the steps after the sign-in, the
// rating notice, the logo and the other children of the first screen.
#include "Ui/ActLoginApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/ActDlgEulaApi.h"
#include "Ui/ActDlgSecondaryAuthApi.h"
#include "Ui/ActDlgValidationApi.h"
#include "Ui/ActMatrixCardApi.h"
#include "Ui/ActMotdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiErrorApi.h"


namespace {

// Children with fixed ids. FrLoginOnChild selects its case by these numbers, so an id must stay
// unique among the frame's children, the dialog ids below included.
constexpr int32_t kFrLoginBottomBar = 0, kFrLoginHideUi = 1, kFrLoginRatingCells = 2, kFrLoginRatingReason = 3,
                  kFrLoginNews = 4, kFrLoginOptions = 5, kFrLoginEulaStep = 6, kFrLoginRatingText = 9;
// Each of these ids must equal ACT_FR_LOGIN_FIRST_ROW_CHILD plus the dialog's row, because
// ActFrLoginOpenDialog computes the child id while FrLoginOnChild tests these constants. With a
// base of 10, row 2 opens as child 12, kFrLoginMatrix.
constexpr int32_t kFrLoginEula = 10, kFrLoginDlg = 11, kFrLoginMatrix = 12, kFrLoginRename = 13,
                  kFrLoginValidation = 14, kFrLoginChoose = 15, kFrLoginSecondary = 16;
// Indexes into kFrLoginRows. The order here, in the table and in the ids above has to change
// together.
constexpr uint32_t kFrLoginRowEula = 0, kFrLoginRowLogin = 1, kFrLoginRowMatrix = 2, kFrLoginRowRename = 3,
                   kFrLoginRowValidation = 4, kFrLoginRowChoose = 5, kFrLoginRowSecondary = 6;
// ActFrLoginOpenDialog sets a title only for string ids below this limit; a row with a title at or
// above it would keep the dialog untitled.
constexpr uint32_t kFrLoginTitleLimit = 100298;
constexpr uint32_t kFrLoginToggleStyle = 0x8000, kFrLoginOptionsStyle = 0x20000, kFrLoginRatingTextStyle = 0x4000;
constexpr uint32_t kFrLoginOptionsText = 1345, kFrLoginRatingTextId = 73187;
constexpr uint32_t kFrLoginMsgSetChecked = 71;
constexpr uint32_t kFrLoginArtLayer = 7;
constexpr uint32_t kFrLoginRenamedText = 315, kFrLoginValidationText = 338;
constexpr int32_t kFrLoginRenamedBox = 0, kFrLoginValidationBox = 6;
// Validation states of an account whose e-mail address is not yet confirmed.
constexpr uint32_t kFrLoginUnvalidatedA = 2, kFrLoginUnvalidatedB = 3;
// Territories 0 to 6 may be passed to ConstGetEula; FrLoginEulaStep checks the range first.
constexpr int32_t kFrLoginTerritories = 7;
// The country class of the rating notice.
constexpr int32_t kFrLoginRatedClass = 1;


// What ActFrLoginOpenDialog needs to build one dialog: the handler and name given to FrCreate, the
// value given to UiCtlDlgProc, and the string id of the title.
struct FrLoginRow {
  FrProc proc;
  const wchar* name;
  uint32_t dlgFlags;
  uint32_t title;
};
const FrLoginRow kFrLoginRows[ACT_FR_LOGIN_ROWS] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {ActDlgChooseAcctProc, u"ChooseAccount", 0, 1},
    {ActDlgSecondaryAuthProc, nullptr, 0, 1},
};

// The logo by language: width, height, offset of its top edge.
struct FrLoginLogo {
  // The offset is added to the frame's upper edge, and y grows upwards: -18 puts the logo's top 18
  // below that edge, 26 puts it 26 above.
  float width, height, offset;
};
constexpr FrLoginLogo kFrLoginLogos[3] = {{512, 128, -18}, {512, 256, 0}, {512, 256, 26}};

// ---- Small children ----------------------------------------------------------------------

uint32_t FrLoginBottomBarProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    // The mask has one bit for each layer being painted. Art is added only when bit 7 is set, so a
    // pass over other layers adds nothing here.
    if (paint->mask & (1u << kFrLoginArtLayer)) {
      const uint32_t source[2] = {256, 64};
      UiCtlAddArtRect(msg->frameId, &paint->outer, UI_ART_BOTTOM_BAR, source, UI_CTL_COMBINE_PLAIN, kFrLoginArtLayer);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The rating's image cells (85 x 128 on the 256 x 128 page) and its reason
// (167 x 128 of the page, framed).
uint32_t FrLoginRatingCellsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & (1u << kFrLoginArtLayer)) {
      const uint32_t source[2] = {85, 128};
      UiCtlAddArtRect(msg->frameId, &paint->outer, UI_ART_RATING_NOTICE, source, UI_CTL_COMBINE_PLAIN,
                      kFrLoginArtLayer);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t FrLoginRatingReasonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    if (paint->mask & (1u << kFrLoginArtLayer)) {
      const uint32_t source[2] = {167, 128};
      // The picture fills the client rectangle and the border the outer one, so the margins
      // answered below decide how far the picture stays inside its border.
      UiCtlAddArtRect(msg->frameId, &paint->client, UI_ART_RATING_NOTICE, source, UI_CTL_COMBINE_PLAIN,
                      kFrLoginArtLayer);
      const float margins[4] = {3, 5, 3, 12};
      UiCtlAddNineGrid(msg->frameId, &paint->outer, UI_ART_DLG_BODY, kFrLoginArtLayer, nullptr, margins);
    }
  } else if (msg->message == FR_MSG_MARGINS) {
    // The next handler answers first and the margins are written afterwards, so these values
    // replace whatever it stored.
    const uint32_t answer = FrCallNextProc(msg, p1, p2);
    auto* margins = reinterpret_cast<float*>(p2);  // left, bottom, right, top
    margins[0] = 9;
    margins[1] = 10;
    margins[2] = 9;
    margins[3] = 3;
    return answer;
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- The frame ---------------------------------------------------------------------------

struct FrLoginState {
  // -1 means that no region is known; FrLoginRegionValue then falls back to countryClass.
  int32_t region = -1;
  int32_t countryClass = 0;
  // A copy of the login's record. The validation, agreement and card steps run in later messages,
  // so they can't rely on the pointer the login dialog sent. It is wiped when the frame is
  // detached.
  GcLoginRecord result{};
  uint32_t validation = 0;
  const GcLoginRecord* resultAddress = nullptr;  // what notification 6 points at
};

FrId FrLoginChild(FrId frame, int32_t id) { return FrGetChild(frame, id); }

// A known region wins even when it is 0: region 0 with country class 1 gives 0, and region -1 with
// class 1 gives 1.
int32_t FrLoginRegionValue(const FrLoginState& s) { return s.region != -1 ? s.region : s.countryClass; }

// The login dialog is hidden, not destroyed, so that ActFrLoginShowLogin can bring it back and
// FrLoginAbandon can still send it a message. Either child may be absent.
void FrLoginHideLogin(FrId frame) {
  if (const FrId dlg = FrLoginChild(frame, kFrLoginDlg)) FrShow(dlg, 0);
  if (const FrId news = FrLoginChild(frame, kFrLoginNews)) FrShow(news, 0);
}

void FrLoginDestroyChild(FrId frame, int32_t id) {
  if (const FrId child = FrLoginChild(frame, id)) FrDestroy(child);
}

// Brings the rating children in line with the region value. They exist only for value 1: if the
// value goes from 1 to 0, the three are destroyed and none is created.
void FrLoginUpdateRating(FrId frame, FrLoginState& s) {
  const int32_t value = FrLoginRegionValue(s);
  const FrId cells = FrLoginChild(frame, kFrLoginRatingCells);
  // The value stored on the cells tells which rating is on screen. If it is unchanged, the
  // children are kept. With value 0 there are no cells, so the function runs through and only
  // applies the form again.
  if (cells && int32_t(FrGetAppValue(cells)) == value) return;
  FrLoginDestroyChild(frame, kFrLoginRatingCells);
  FrLoginDestroyChild(frame, kFrLoginRatingReason);
  FrLoginDestroyChild(frame, kFrLoginRatingText);
  if (value == kFrLoginRatedClass) {
    const FrId list = FrCreate(frame, 0, kFrLoginRatingCells, FrLoginRatingCellsProc, 0, u"RatingKorea");
    // Needed by the comparison at the top: it marks the value these children were built for.
    FrSetAppValue(list, uint32_t(value));
    FrCreate(frame, 0, kFrLoginRatingReason, FrLoginRatingReasonProc, 0, u"RatingKoreaReason");
    const FrId text = FrCreate(frame, kFrLoginRatingTextStyle, kFrLoginRatingText, CtlTextProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kFrLoginRatingTextId)), u"RatingKoreaTxt");
    FrSetTextStyle(text, 7);
  }
  FrApplyForm(frame, u"ActFrLogin");
}

// Creates the news once; later calls return at once. It can be called while the secondary dialog
// is open, and then the news starts hidden, just as FrLoginHideLogin left the rest of the screen.
void FrLoginEnsureNews(FrId frame) {
  if (FrLoginChild(frame, kFrLoginNews)) return;
  const FrId news = FrCreate(frame, 0, kFrLoginNews, ActMotdProc, 0, u"Motd");
  if (FrLoginChild(frame, kFrLoginSecondary)) FrShow(news, 0);
}

// The sequence ends: the player is signed in.
void FrLoginFinish(FrId frame, FrLoginState& s) {
  // Stops further input to the whole frame before the parent hears of the sign-in. Nothing in this
  // frame's code enables it again.
  FrEnable(frame, 0);
  s.resultAddress = &s.result;
  // The parameter is the address of a pointer to the record, not of the record itself. Both live
  // in the state, so they stay valid until the frame is detached.
  FrNotifyParent(frame, ACT_FR_LOGIN_SIGNED_IN, reinterpret_cast<uintptr_t>(&s.resultAddress), 0);
}

// The last step before the end. An account that needs no card finishes at once; otherwise the
// dialog opens and the sequence resumes with GC_EVENT_CODE in FrLoginOnPosted.
void FrLoginMatrixStep(FrId frame, FrLoginState& s) {
  if (!ActLoginMatrixRequired(s.result)) return FrLoginFinish(frame, s);
  uint32_t cells[3];
  ActLoginMatrixCells(s.result, cells);
  // One bad cell of the three is enough to log out and return to the login dialog. Valid cells are
  // 0 to ACT_MATRIX_CELLS - 1.
  for (uint32_t cell : cells) {
    if (cell < ACT_MATRIX_CELLS) continue;
    // The server's cells: one beyond the card cannot be answered.
    LogMsg(2, "ActFrLogin MatrixStep (%u, %u, %u): a cell beyond the card", cells[0], cells[1], cells[2]);
    ActLoginGetHooks().logout();
    return ActFrLoginShowLogin(frame);
  }
  FrLoginHideLogin(frame);
  // The cells are on this function's stack, so the card dialog has to read them while it is being
  // created and must not keep the pointer.
  ActFrLoginOpenDialog(frame, kFrLoginRowMatrix, 0, reinterpret_cast<uintptr_t>(cells));
}

// Asks for the territory's agreement if it is still to be accepted, otherwise goes straight on to
// the card step. Territory -1, an unknown one, also skips the agreement.
void FrLoginEulaStep(FrId frame, FrLoginState& s) {
  const int32_t territory = ActLoginGetHooks().territory();
  if (territory >= 0 && territory < kFrLoginTerritories) {
    const ConstEulaRec* eula = ConstGetEula(uint32_t(territory));
    // The page count doubles as the mark of the accepted agreement. With a count of 12, an
    // accepted value of 12 goes on and any other value opens the dialog; a count of 0 means there
    // is nothing to accept.
    if (eula->pageCount != 0 && eula->pageCount != ActLoginAcceptedEula(s.result)) {
      FrLoginHideLogin(frame);
      ActFrLoginOpenDialog(frame, kFrLoginRowEula, 0, reinterpret_cast<uintptr_t>(eula));
      return;
    }
  } else if (territory != -1) {
    LogMsg(2, "ActFrLogin EulaStep (%d): a territory outside 0 to 6 counts as unknown", territory);
  }
  FrLoginMatrixStep(frame, s);
}

// A cancel that leaves the account: log out and back to the login dialog.
void FrLoginBack(FrId frame, int32_t child) {
  FrLoginDestroyChild(frame, child);
  ActLoginGetHooks().logout();
  ActFrLoginShowLogin(frame);
}

// A cancel of a step the running login waits on: the login's commands are
// cancelled and the login dialog, which would wait for an answer that never
// comes, is given back to the player.
void FrLoginAbandon(FrId frame) {
  // The choose and secondary dialogs open before the login dialog reports a sign-in, so the login
  // request is cancelled here, where FrLoginBack logs out.
  ActLoginGetHooks().cancelCommands(GC_REQ_LOGIN);
  if (const FrId dlg = FrLoginChild(frame, kFrLoginDlg)) FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_ABANDON, 0, 0);
  ActFrLoginShowLogin(frame);
}

// Turns the login dialog's notifications into steps. A sign-in goes through validation if the
// address is unconfirmed, then the agreement, then the card, and ends in FrLoginFinish; a step
// with nothing to ask is passed over.
void FrLoginOnLogin(FrId frame, FrLoginState& s, const FrNotifyRec& n) {
  switch (n.code) {
    case ACT_DLG_LOGIN_SIGNED_IN: {
      const auto* signedIn = reinterpret_cast<const ActLoginResult*>(n.p1);
      if (!signedIn || !signedIn->record) return;
      s.result = *signedIn->record;
      s.validation = signedIn->validation;
      // The sign-in can succeed while the secondary dialog is still open, so it is closed before
      // the next step opens.
      FrLoginDestroyChild(frame, kFrLoginSecondary);
      if (s.validation == kFrLoginUnvalidatedA || s.validation == kFrLoginUnvalidatedB) {
        FrShow(FrLoginChild(frame, kFrLoginDlg), 0);
        // The start record is on the stack and is good only while the dialog is being created. The
        // login record it points to is in the state and lasts longer.
        const ActValidationStart start = {&s.result, s.validation};
        ActFrLoginOpenDialog(frame, kFrLoginRowValidation, 0, reinterpret_cast<uintptr_t>(&start));
      } else {
        FrLoginEulaStep(frame, s);
      }
      break;
    }
    case ACT_DLG_LOGIN_CREATE:
      // The parent gets the region value, so account creation starts from the same region as the
      // rating notice.
      FrNotifyParent(frame, ACT_FR_LOGIN_CREATE, uintptr_t(FrLoginRegionValue(s)), 0);
      break;
    case ACT_DLG_LOGIN_FORGOT:
      FrNotifyParent(frame, ACT_FR_LOGIN_FORGOT, 0, 0);
      break;
    case ACT_DLG_LOGIN_CHOOSE:
      FrLoginHideLogin(frame);
      FrLoginDestroyChild(frame, kFrLoginSecondary);
      ActFrLoginOpenDialog(frame, kFrLoginRowChoose, 0, 0);
      break;
    case ACT_DLG_LOGIN_SECONDARY:
      FrLoginHideLogin(frame);
      ActFrLoginOpenDialog(frame, kFrLoginRowSecondary, 0, n.p1);
      break;
    default:
      break;
  }
}

void FrLoginOnChild(FrId frame, FrLoginState& s, const FrNotifyRec& n) {
  const ActLoginHooks& hooks = ActLoginGetHooks();
  switch (n.childId) {
    case kFrLoginHideUi:
      if (n.code == CTL_NOTIFY_BTN_CHECKED) PrSetBool(ACT_LOGIN_PREF_HIDE_UI, 1);
      else if (n.code == CTL_NOTIFY_BTN_UNCHECKED) PrSetBool(ACT_LOGIN_PREF_HIDE_UI, 0);
      break;
    case kFrLoginOptions:
      if (n.code == CTL_NOTIFY_BTN_CLICKED) GameEvtSend<GameEvtUiOpenOptions>();
      break;
    case kFrLoginEulaStep:
      if (n.code == 6) FrLoginEulaStep(frame, s);
      break;
    case kFrLoginEula:
      if (n.code == 6) {
        // Accepting leads directly to the card step. The agreement step isn't run again, so it
        // doesn't depend on the accepted value in s.result, which stays as the server sent it.
        hooks.acceptEula(uint32_t(n.p1));
        FrLoginDestroyChild(frame, kFrLoginEula);
        FrLoginMatrixStep(frame, s);
      } else if (n.code == 7) {
        FrLoginBack(frame, kFrLoginEula);
      }
      break;
    case kFrLoginDlg:
      FrLoginOnLogin(frame, s, n);
      break;
    case kFrLoginMatrix:
      if (n.code == ACT_MATRIX_ANSWER) {
        hooks.sendMatrixAnswer(reinterpret_cast<const wchar*>(n.p1));
        // Blocks a second answer while the first is under way. The GC_EVENT_CODE case enables the
        // dialog again.
        FrEnable(FrLoginChild(frame, kFrLoginMatrix), 0);
      } else if (n.code == ACT_MATRIX_CANCEL) {
        FrLoginBack(frame, kFrLoginMatrix);
      }
      break;
    case kFrLoginRename:
      if (n.code == 6) {
        FrLoginBack(frame, kFrLoginRename);
        if (const FrId dlg = FrLoginChild(frame, kFrLoginDlg)) FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_CLEAR_ALL, 0, 0);
        const auto* names = reinterpret_cast<const GcAccountNameRecord*>(n.p1);
        if (names) {
          // The names are server text: kept within their fields.
          wchar from[GC_ACCOUNT_NAME_CHARS], to[GC_ACCOUNT_NAME_CHARS];
          StrCopyW(from, names->currentName, GC_ACCOUNT_NAME_CHARS);
          StrCopyW(to, names->newName, GC_ACCOUNT_NAME_CHARS);
          // The arguments after the string id come in pairs of a 7 and a text, closed by a 0.
          UiMessageBoxCreate(frame, kFrLoginRenamedBox, TextFormatId(kFrLoginRenamedText, 7, from, 7, to, 0), 0, 0);
        }
      } else if (n.code == 7) {
        FrLoginBack(frame, kFrLoginRename);
      }
      break;
    case kFrLoginValidation:
      // Code 6 opens the rename dialog, 7 logs out, 8 resumes the sequence at the agreement step,
      // and 9 returns to the login dialog with a message naming the account.
      if (n.code == 6) {
        FrLoginDestroyChild(frame, kFrLoginValidation);
        // Hidden when validation opened, but FR_MSG_SHOWN_CHANGED may have shown the login dialog
        // again since then.
        FrShow(FrLoginChild(frame, kFrLoginDlg), 0);
        ActFrLoginOpenDialog(frame, kFrLoginRowRename, 0, reinterpret_cast<uintptr_t>(&s.result));
      } else if (n.code == 7) {
        FrLoginBack(frame, kFrLoginValidation);
      } else if (n.code == 8) {
        FrLoginDestroyChild(frame, kFrLoginValidation);
        FrLoginEulaStep(frame, s);
      } else if (n.code == 9) {
        FrLoginDestroyChild(frame, kFrLoginValidation);
        ActFrLoginShowLogin(frame);
        wchar account[GC_ACCOUNT_NAME_CHARS];
        StrCopyW(account, s.result.accountName, GC_ACCOUNT_NAME_CHARS);
        UiMessageBoxCreate(frame, kFrLoginValidationBox, TextFormatId(kFrLoginValidationText, 7, account, 0), 0, 0);
      }
      break;
    case kFrLoginChoose:
      if (n.code == ACT_CHOOSE_ACCT_CHOSEN) {
        // The chosen name is used before the dialog that sent it is destroyed; in the other order
        // the pointer could dangle.
        hooks.chooseGameAccount(reinterpret_cast<const wchar*>(n.p1));
        FrLoginDestroyChild(frame, kFrLoginChoose);
        // The login is still running after the choice, so its dialog returns to the screen and
        // receives the outcome.
        ActFrLoginShowLogin(frame);
      } else if (n.code == ACT_CHOOSE_ACCT_CANCELLED) {
        FrLoginDestroyChild(frame, kFrLoginChoose);
        FrLoginAbandon(frame);
      }
      break;
    case kFrLoginSecondary:
      if (n.code == ACT_SECONDARY_AUTH_CLOSE) {
        FrLoginDestroyChild(frame, kFrLoginSecondary);
        FrLoginAbandon(frame);
      }
      break;
    default:
      break;
  }
}

// The first word is the event's kind, the third the size in bytes of the data at rest. Sizes are
// checked before copying, since the data may be short or absent.
void FrLoginOnPosted(FrId frame, FrLoginState& s, const FrPostedRec& posted) {
  const uint32_t kind = posted.words[0], size = posted.words[2];
  switch (kind) {
    case GC_EVENT_REGION: {
      if (size < sizeof(int32_t) || !posted.rest) return;
      // A received -1 is stored as well and makes the rating fall back to the country class.
      MemCopy(&s.region, posted.rest, sizeof s.region);
      FrLoginUpdateRating(frame, s);
      break;
    }
    case GC_EVENT_MOTD_DONE:
      FrLoginEnsureNews(frame);
      FrApplyForm(frame, u"ActFrLogin");
      break;
    case GC_EVENT_CODE: {
      // The result matters only while the card dialog is open; otherwise the event is ignored.
      const FrId matrix = FrLoginChild(frame, kFrLoginMatrix);
      if (!matrix) return;
      // Enabled before the result is looked at, so that after an error the player can answer
      // again.
      FrEnable(matrix, 1);
      GcResultRecord rec{};
      if (size >= sizeof rec && posted.rest) MemCopy(&rec, posted.rest, sizeof rec);
      else rec.result = ~0u;
      if (rec.result != 0) {
        UiErrorRecord error{};
        error.code = rec.result;
        UiErrorShowDialog(frame, 7, GC_EVENT_CODE, &error);
      } else {
        FrDestroy(matrix);
        FrLoginFinish(frame, s);
      }
      break;
    }
    default:
      break;
  }
}

void FrLoginPaintLogo(FrId frame, const FrPaintRec* paint) {
  const ActLoginHooks& hooks = ActLoginGetHooks();
  const uint32_t text = hooks.textLanguage();
  const int system = hooks.systemLanguage();
  // A 6 in either language is tested before a 7: text language 7 with system language 6 gives row
  // 1. Everything else uses row 0.
  const uint32_t row = text == 6 || system == 6 ? 1 : text == 7 || system == 7 ? 2 : 0;
  const FrLoginLogo& logo = kFrLoginLogos[row];
  const float centre = (paint->outer.x0 + paint->outer.x1) / 2;
  const float top = paint->outer.y1 + logo.offset;
  // For a frame from x 0 to 1024 with its top at 768, row 0 gives centre 512 and top 750, so the
  // rectangle is 256, 622, 768, 750.
  const FrRect rect = {centre - logo.width / 2, top - logo.height, centre + logo.width / 2, top};
  const uint32_t source[2] = {uint32_t(logo.width), uint32_t(logo.height)};
  UiCtlAddArtRect(frame, &rect, UI_ART_LOGO, source, UI_CTL_COMBINE_PLAIN, kFrLoginArtLayer);
}

void FrLoginCreate(FrId frame, FrLoginState& s) {
  const FrId toggle = FrCreate(frame, kFrLoginToggleStyle, kFrLoginHideUi, UiCtlHideUiProc, 0, u"HideUi");
  if (PrGetBool(ACT_LOGIN_PREF_HIDE_UI)) FrSendMsg(toggle, kFrLoginMsgSetChecked, 1, 0);
  ActFrLoginOpenDialog(frame, kFrLoginRowLogin, 0, 0);
  FrCreate(frame, kFrLoginOptionsStyle, kFrLoginOptions, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kFrLoginOptionsText)), u"OptionsBtn");
  const FrId bar = FrCreate(frame, 0, kFrLoginBottomBar, FrLoginBottomBarProc, 0, u"BottomBar");
  FrSetLayer(bar, -1);
  FrSetMouseMask(bar, 0, ~0u);

  const ActLoginHooks& hooks = ActLoginGetHooks();
  s.region = -1;
  // Only class 1 is rated; -1 (another country) counts as 0.
  s.countryClass = hooks.countryClass() == kFrLoginRatedClass ? kFrLoginRatedClass : 0;
  // The frame listens before it asks for the region: if the region isn't known yet, it arrives
  // later as GC_EVENT_REGION.
  FrListen(frame, FR_BCAST_POSTED);
  int32_t region = -1;
  // Only an answer of 0 counts as success. On failure the region stays -1 and the country class
  // decides the rating.
  if (hooks.authRegion(&region) == 0) s.region = region;
  FrLoginUpdateRating(frame, s);
  ActFrLoginShowLogin(frame);
  FrLoginEnsureNews(frame);
  FrApplyForm(frame, u"ActFrLogin");
  FrListen(frame, FR_BCAST_FONT_SET);
}

}  // namespace

void ActLoginMatrixCells(const GcLoginRecord& rec, uint32_t out[3]) {
  static_assert(sizeof rec.markerBytes == 3 * sizeof(uint32_t));
  // The record holds the three cells as raw bytes, copied in the machine's byte order: on a
  // little-endian machine 5, 0, 0, 0 becomes cell 5. The range is not checked here but in
  // FrLoginMatrixStep.
  MemCopy(out, rec.markerBytes, sizeof rec.markerBytes);
}

FrId ActFrLoginOpenDialog(FrId frame, uint32_t row, uint32_t style, uintptr_t data) {
  EDASSERTMSG(row < ACT_FR_LOGIN_ROWS, "ActFrLogin: a dialog row beyond the table");
  // This sum ties a row to its child id, and so to the case in FrLoginOnChild that handles the
  // dialog's notifications.
  const int32_t child = ACT_FR_LOGIN_FIRST_ROW_CHILD + int32_t(row);
  if (const FrId open = FrGetChild(frame, child)) {
    // The portal may ask again while a step is open: the new request wins.
    LogMsg(1, "ActFrLogin OpenDialog (%u): the row was open; opened again", row);
    // The old dialog must go first, because the new one takes the same child id.
    FrDestroy(open);
  }
  const FrLoginRow& r = kFrLoginRows[row];
  const FrId dlg = FrCreate(frame, style, child, r.proc, data, r.name);
  // The row's own handler is set at creation and the common dialog handler is added to it, so a
  // row's procedure need not supply the dialog behaviour itself.
  FrAddHandler(dlg, UiCtlDlgProc, r.dlgFlags);
  if (r.title < kFrLoginTitleLimit) FrSetTitle(dlg, TextFromId(r.title));
  FrApplyForm(frame, u"ActFrLogin");
  return dlg;
}

// The common way back from a step. It also undoes a disabled login dialog and gives it the focus;
// a child that doesn't exist yet is skipped, as the news is when FrLoginCreate calls this.
void ActFrLoginShowLogin(FrId frame) {
  if (const FrId dlg = FrGetChild(frame, kFrLoginDlg)) {
    FrShow(dlg, 1);
    FrEnable(dlg, 1);
    FrSetFocus(dlg);
  }
  if (const FrId news = FrGetChild(frame, kFrLoginNews)) FrShow(news, 1);
}

void ActFrLoginAutoSubmit(FrId frame, const wchar* password) {
  if (const FrId dlg = FrGetChild(frame, kFrLoginDlg))
    FrSendMsg(dlg, ACT_DLG_LOGIN_MSG_SUBMIT, reinterpret_cast<uintptr_t>(password), 0);
}

uint32_t ActFrLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  // Class query, attach and detach are handled before the state is looked up, because they run
  // without a state or create and free it.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefGroupProc);
      return 0;
    case FR_MSG_ATTACH: {
      // The state has to exist before FrLoginCreate, which fills it and creates the children whose
      // notifications need it.
      FrLoginState* s = CTL_OBJECT_NEW(FrLoginState, msg, true);
      FrLoginCreate(frame, *s);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH: {
      EDASSERTMSG(CtlObject<FrLoginState>(msg), "ActFrLogin: no instance to free");
      // The record is overwritten before its memory is freed, so the account data does not linger
      // there.
      if (FrLoginState* s = CtlObject<FrLoginState>(msg)) MemWipe(&s->result, sizeof s->result);
      CtlObjectDelete<FrLoginState>(msg);
      return FrCallNextProc(msg, p1, p2);
    }
    default:
      break;
  }
  FrLoginState* s = CtlObject<FrLoginState>(msg);
  // Messages that arrive before attach or after detach find no state and go on to the next
  // handler.
  if (!s) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      if (paint->mask & (1u << kFrLoginArtLayer)) FrLoginPaintLogo(frame, paint);
      break;
    }
    case FR_MSG_CHILD_NOTIFY:
      FrLoginOnChild(frame, *s, *reinterpret_cast<const FrNotifyRec*>(p1));
      break;
    case FR_MSG_SHOWN_CHANGED:
      if (p1) ActFrLoginShowLogin(frame);
      break;
    case FR_BCAST_FONT_SET:
      FrInvalidate(frame);
      break;
    case FR_BCAST_POSTED:
      FrLoginOnPosted(frame, *s, *reinterpret_cast<const FrPostedRec*>(p1));
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
