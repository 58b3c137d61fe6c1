// The developer sound dialog: sliders for the 3-D sound distance defaults,
// applied to the sound system as they move, and a volume slider per sound
// class.
#include "Ui/DlgDevApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Builds a form of sliders and value texts and writes what the sliders report into state kept for
// the process. Child ids tie the parts together: OnCreate, OnMsg and the form table derive them
// from the same row pattern of label, slider and value text, so a change to one needs the others
// changed too. Moving a distance slider rewrites all the distance texts and hands all four values
// to the sound system. Moving a class slider updates that class's table entry and text. The
// procedure admits one dialog at a time through a static frame id.
constexpr uint32_t kDlgDevSoundLiteral = 8;  // "%str1%"
constexpr float kDlgDevSoundInchesPerFoot = 12;
constexpr int32_t kDlgDevSoundClassMin = -4000, kDlgDevSoundClassMax = 0;

// The distance defaults, kept for the process.
struct DlgDevSoundDistances {
  int32_t falloff = 100;   // hundredths
  int32_t minimum = 30;    // per cent of the default distance
  int32_t maximum = 1200;  // per cent of the default distance
  int32_t distance = 90;   // feet
};
// Outlives the dialog, so the next one opens with its distance sliders where the last left them.
DlgDevSoundDistances s_dlgDevSoundDistances;

struct DlgDevSoundClass {
  const char16_t* name;
  int32_t volume;
};
// The position in this table sets a class's child ids and its row in the form, so inserting a name
// shifts all those after it, and DLG_DEV_SOUND_CLASSES has to follow the count.
DlgDevSoundClass s_dlgDevSoundClasses[DLG_DEV_SOUND_CLASSES] = {
    {u"default", 0}, {u"fires", 0},   {u"watfall", 0}, {u"shrine", 0},  {u"skillb", 0},  {u"skills", 0},
    {u"skillw", 0},  {u"axehit", 0},  {u"hamhit", 0},  {u"swohit", 0},  {u"arrhit", 0},  {u"maghit", 0},
    {u"woosh", 0},   {u"plyvoc", 0},  {u"monvoc", 0},  {u"ambloop", 0}, {u"ambone", 0},  {u"feet", 0},
    {u"chamhit", 0}, {u"caxehit", 0}, {u"cmaghit", 0}, {u"carrhit", 0}, {u"speech", 0},
};

// The open dialog's frame, 0 for none.
FrId s_dlgDevSoundOpen = 0;

// The distance rows: label and slider range.
struct DlgDevSoundRow {
  const char16_t* label;
  int32_t minimum, maximum;
};
// The order must match `values` in OnCreate and the DLG_DEV_SOUND_* slider ids: row r has its
// slider at child 3r + 1, which gives 1, 4, 7 and 10.
constexpr DlgDevSoundRow kDlgDevSoundDistanceRows[] = {
    {u"FallOff", 0, 1000}, {u"MinDist", 0, 100}, {u"MaxDist", 1, 10000}, {u"DefDist", 0, 500}};

// The form: rows of 24 units; label, slider and value text side by side.
constexpr uint32_t kDlgDevSoundRowHeight = 24;
constexpr uint32_t kDlgDevSoundLabelX = 8, kDlgDevSoundLabelW = 90;
constexpr uint32_t kDlgDevSoundSliderX = 100, kDlgDevSoundSliderW = 180;
constexpr uint32_t kDlgDevSoundValueX = 288, kDlgDevSoundValueW = 80;
constexpr uint32_t kDlgDevSoundWidth = 376;
// Four slider rows, two rows of derived distances, then one per class: 6 + 23 = 29 rows, or 696
// units of height.
constexpr uint32_t kDlgDevSoundRows = 6 + DLG_DEV_SOUND_CLASSES;
// Three items in each of the four distance rows, two single texts and three per class: 12 + 2 + 69
// = 83.
constexpr uint32_t kDlgDevSoundItems = 3 * 4 + 2 + 3 * DLG_DEV_SOUND_CLASSES;
constexpr uint32_t kDlgDevSoundAnchors = FR_FORM_LEFT | FR_FORM_TOP;

void DlgDevSoundSetText(FrId frame, int32_t child, const char* narrow) {
  wchar wide[64];
  // The capacity is given in characters, not bytes.
  StrUtf8ToUtf16(wide, narrow, std::size(wide));
  CtlTextSetTextLayout(FrGetChild(frame, child), wide);
}

void DlgDevSoundAddText(FrId frame, int32_t child, const char16_t* text) {
  FrCreate(frame, 0, child, CtlTextProc, 0, nullptr);
  // A null text leaves the child empty, for value texts that are filled in once they exist.
  if (text) CtlTextSetTextLayout(FrGetChild(frame, child), text);
}

void DlgDevSoundAddSlider(FrId frame, int32_t child, int32_t minimum, int32_t maximum, int32_t value) {
  CtlSliderRange range = {minimum, maximum};
  const FrId slider = FrCreate(frame, 0, child, UiCtlSliderSkinProc, reinterpret_cast<uintptr_t>(&range), nullptr);
  // The value goes through intptr_t so that a negative volume such as -4000 keeps its sign; OnMsg
  // casts back the same way.
  CtlSendMsg71(slider, uintptr_t(intptr_t(value)));
}

// The value text of a distance slider, then the default distances they give.
void DlgDevSoundDistanceTexts(FrId frame) {
  // All six texts are rewritten together because the last two depend on several sliders: a new
  // default distance changes both of them.
  const DlgDevSoundDistances& d = s_dlgDevSoundDistances;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(d.falloff) * 0.01);
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_FALLOFF + 1, text);
  std::snprintf(text, sizeof text, "%u%%", unsigned(d.minimum));
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_MIN + 1, text);
  std::snprintf(text, sizeof text, "%u%%", unsigned(d.maximum));
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_MAX + 1, text);
  std::snprintf(text, sizeof text, "%u'", unsigned(d.distance));
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_DEFAULT + 1, text);
  // Converting to double first keeps the fraction and avoids integer overflow. The starting values
  // give 90 * 30 / 100 = 27.00 feet here and 90 * 1200 / 100 = 1080.00 feet for the maximum.
  std::snprintf(text, sizeof text, "DefMinDist: %.2f'", double(d.distance) * d.minimum / 100);
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_DEF_MIN_TEXT, text);
  std::snprintf(text, sizeof text, "DefMaxDist: %.2f'", double(d.distance) * d.maximum / 100);
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_DEF_MAX_TEXT, text);
}

void DlgDevSoundClassText(FrId frame, uint32_t k) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", int(s_dlgDevSoundClasses[k].volume));
  DlgDevSoundSetText(frame, DLG_DEV_SOUND_CLASS + 3 * int32_t(k) + 2, text);
}

// The volume the sound system keeps for a class; it keeps none, so every
// class starts at full volume.
int32_t DlgDevSoundClassStart(uint32_t) { return std::clamp(0, kDlgDevSoundClassMin, kDlgDevSoundClassMax); }

void DlgDevSoundApplyForm(FrId frame) {
  // Holds eight words per item, and `item` does not check the bounds. A child added below has to
  // be counted in kDlgDevSoundItems as well.
  uint32_t table[kDlgDevSoundItems * 8] = {};
  uint32_t n = 0;
  auto item = [&](int32_t child, uint32_t row, uint32_t x, uint32_t width) {
    // The top is the row number times the row height: class 0 sits in row 6, so at 144.
    const uint32_t values[8] = {uint32_t(child), x, row * kDlgDevSoundRowHeight, width, kDlgDevSoundRowHeight,
                                kDlgDevSoundAnchors, 0, 0};
    std::copy(values, values + 8, table + 8 * n++);
  };
  // Relies on label, slider and value text having consecutive ids.
  auto row3 = [&](int32_t first, uint32_t row) {
    item(first, row, kDlgDevSoundLabelX, kDlgDevSoundLabelW);
    item(first + 1, row, kDlgDevSoundSliderX, kDlgDevSoundSliderW);
    item(first + 2, row, kDlgDevSoundValueX, kDlgDevSoundValueW);
  };
  for (uint32_t r = 0; r < 4; ++r) row3(int32_t(3 * r), r);
  item(DLG_DEV_SOUND_DEF_MIN_TEXT, 4, kDlgDevSoundLabelX, kDlgDevSoundWidth - 2 * kDlgDevSoundLabelX);
  item(DLG_DEV_SOUND_DEF_MAX_TEXT, 5, kDlgDevSoundLabelX, kDlgDevSoundWidth - 2 * kDlgDevSoundLabelX);
  for (uint32_t k = 0; k < DLG_DEV_SOUND_CLASSES; ++k) row3(DLG_DEV_SOUND_CLASS + 3 * int32_t(k), 6 + k);
  FrApplyFormData(frame, u"GmView-DlgDevSound", {kDlgDevSoundWidth, kDlgDevSoundRows * kDlgDevSoundRowHeight}, n,
                  table);
}

class DlgDevSoundWin : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    FrSetTitle(frameId, TextFormatId(kDlgDevSoundLiteral, 7, static_cast<const wchar*>(u"DlgDevSound"), 0));
    const DlgDevSoundDistances& d = s_dlgDevSoundDistances;
    const int32_t values[4] = {d.falloff, d.minimum, d.maximum, d.distance};
    for (int32_t r = 0; r < 4; ++r) {
      DlgDevSoundAddText(frameId, 3 * r, kDlgDevSoundDistanceRows[r].label);
      DlgDevSoundAddSlider(frameId, 3 * r + 1, kDlgDevSoundDistanceRows[r].minimum, kDlgDevSoundDistanceRows[r].maximum, values[r]);
      DlgDevSoundAddText(frameId, 3 * r + 2, nullptr);
    }
    DlgDevSoundAddText(frameId, DLG_DEV_SOUND_DEF_MIN_TEXT, nullptr);
    DlgDevSoundAddText(frameId, DLG_DEV_SOUND_DEF_MAX_TEXT, nullptr);
    // Looks its children up by id, so it has to come after all six distance texts are created.
    DlgDevSoundDistanceTexts(frameId);
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CLASSES; ++k) {
      const int32_t child = DLG_DEV_SOUND_CLASS + 3 * int32_t(k);
      // Unlike the distances, class volumes start afresh each time a dialog opens.
      s_dlgDevSoundClasses[k].volume = DlgDevSoundClassStart(k);
      DlgDevSoundAddText(frameId, child, s_dlgDevSoundClasses[k].name);
      DlgDevSoundAddSlider(frameId, child + 1, kDlgDevSoundClassMin, kDlgDevSoundClassMax,
                           s_dlgDevSoundClasses[k].volume);
      DlgDevSoundAddText(frameId, child + 2, nullptr);
      DlgDevSoundClassText(frameId, k);
    }
    // Comes last because the form places children by id, and by now all of them exist.
    DlgDevSoundApplyForm(frameId);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    if (msg->message != FR_MSG_CHILD_NOTIFY) return 0;
    const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
    if (note->code != CTL_NOTIFY_SLIDER_CHANGED) return 0;
    const int32_t value = int32_t(intptr_t(note->p1));
    if (note->childId >= DLG_DEV_SOUND_CLASS) {
      const int32_t k = (note->childId - DLG_DEV_SOUND_CLASS) / 3;
      // Only the middle child of each three is a slider. Child 18 gives 18 - 14 = 4, so class 1
      // with remainder 1, and is accepted; child 17 has remainder 0, being that class's label, and
      // is ignored.
      if ((note->childId - DLG_DEV_SOUND_CLASS) % 3 != 1 || k >= int32_t(DLG_DEV_SOUND_CLASSES)) return 0;
      s_dlgDevSoundClasses[k].volume = value;
      DlgDevSoundClassText(frameId, uint32_t(k));
      return 0;
    }
    DlgDevSoundDistances& d = s_dlgDevSoundDistances;
    switch (note->childId) {
      case DLG_DEV_SOUND_FALLOFF: d.falloff = value; break;
      case DLG_DEV_SOUND_MIN: d.minimum = value; break;
      case DLG_DEV_SOUND_MAX: d.maximum = value; break;
      case DLG_DEV_SOUND_DEFAULT: d.distance = value; break;
      // Leaves before the texts and the sound system are touched, as no distance has changed.
      default: return 0;
    }
    DlgDevSoundDistanceTexts(frameId);
    // Hundredths and per cents become factors and feet become inches: the starting values give
    // 1.0, 0.3, 12.0 and 1080.
    Snd3dSetDefaults(float(d.falloff) / 100, float(d.minimum) / 100, float(d.maximum) / 100,
                     float(d.distance) * kDlgDevSoundInchesPerFoot);
    return 0;
  }
};

}  // namespace

uint32_t DlgDevSoundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= DLG_DEV_CLASS_FLAG;
      *query->baseProc = UiCtlTipProc;
      // Answered here in full, without passing the query on to the window object.
      return 0;
    }
    case FR_MSG_ATTACH:
      // Checked before the object is made, so nothing is left half built.
      EDASSERTMSG(!s_dlgDevSoundOpen, "DlgDevSound.cpp: a second sound dialog");
      // The slot is claimed before CtlInstance handles the attach message, so it is already taken
      // while the window is being built.
      s_dlgDevSoundOpen = msg->frameId;
      break;
    case FR_MSG_DETACH:
      // Checked before the slot is cleared, so that another frame's end can't free the slot of the
      // dialog still open.
      EDASSERTMSG(s_dlgDevSoundOpen == msg->frameId, "DlgDevSound.cpp: the end of a sound dialog not open");
      s_dlgDevSoundOpen = 0;
      break;
    default:
      break;
  }
  return CtlInstance<DlgDevSoundWin>::Proc(msg, p1, p2);
}

void DlgDevSoundTestReset() {
  // Resets the stored values alone: the sliders of an open dialog, its frame id and the sound
  // system's current defaults stay as they are.
  s_dlgDevSoundDistances = DlgDevSoundDistances();
  for (DlgDevSoundClass& c : s_dlgDevSoundClasses) c.volume = 0;
}
