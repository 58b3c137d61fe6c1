// The alert's controls: the dialog's kinds with the flags the alert gives them.
#include "Ui/AlertApi.h"

#include "Base/rtl/AssertApi.h"

// Forwards each alert control to the matching dialog maker, passing on the source file and line
// that the header's macros supply from the call site. The button maker adds DN_CTL_HOVER
// arithmetically, so callers must not include that flag themselves.
DnCtl* AlertButtonAt(uint32_t command, const DnRect& rect, uint32_t face, uint32_t textColour,
                     uint32_t flags, const char* text, const char* file, unsigned line) {
  // The dialog's button is a default-capable focusable one; the alert's also
  // reacts to hovering.
  return DnCtlButtonAt(command, rect, face, textColour, flags + DN_CTL_HOVER, text, file, line);
}

DnCtl* AlertPanelAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line) {
  return DnCtlFillAt(rect, colour, file, line);
}

DnCtl* AlertLinkAt(uint32_t command, const DnRect& rect, uint32_t colour, uint32_t hoverColour,
                   uint32_t textFlags, const char* text, const char* file, unsigned line) {
  return DnCtlLinkAt(command, rect, colour, hoverColour, textFlags, text, file, line);
}

DnCtl* AlertLabelAt(const DnRect& rect, uint32_t colour, uint32_t textFlags, const char* text,
                    const char* file, unsigned line) {
  return DnCtlLabelAt(0, rect, colour, textFlags, text, file, line);
}

// Searches in list order and returns null when nothing matches. A value of 0 finds the first
// control with none of the mask's flags set.
DnCtl* AlertDialogFindControl(CDnDlg* dialog, uint32_t mask, uint32_t value) {
  EDASSERTMSG(!(value & ~mask), "AlertDialogFindControl: the value has bits outside the mask");
  for (DnCtl* ctl : dialog->controls) {
    if ((ctl->flags & mask) == value) return ctl;
  }
  return nullptr;
}

// The qualified name bypasses virtual dispatch, so an OnInput override in a derived dialog would
// not run here.
void AlertDialogOnEvent(CDnDlg* dialog, const OsInputRecord& record) { dialog->CDnDlg::OnInput(record); }
