/*
 * Serves the program's built-in texts by row number, language and ANSI code page.
 * ConstGetEmbeddedText answers the two site address rows from the URL settings; for other rows it
 * has ConstEmbeddedColumn choose a column, then reads the row from that column of kColumns.
 * Language number, kColumnCodePage index and kColumns index are the same number, so the tables
 * must keep one order. Whatever a column cannot supply comes from kEnglish, which is column 0 and
 * the last resort. The tables are constant and no state is kept here between calls.
 */
#include "Base/rtl/ConstTxtEmbApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/UrlApi.h"

namespace {

// Counted from 0, these two must match the positions of the null entries in kEnglish. A row
// inserted above those entries without raising both numbers would make the getter return an
// address in place of an ordinary text, and null for a displaced entry.
constexpr uint32_t kProductSiteRow = 38;
constexpr uint32_t kSupportPageRow = 39;

// Rows 38 and 39 are the addresses of the site table, filled in on use.
constexpr const char* kEnglish[CONST_EMBEDDED_TEXT_COUNT] = {
    "Harrowmere is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Harrowmere from its current location",
    "> Reinstall Harrowmere to its current location",
    "> Uninstall Harrowmere",
    "> Patch Harrowmere",
    "Repairing data archive...",
    "Unable To Connect\n\nHarrowmere is unable to connect to the Quellbrook network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Harrowmere to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    "Unable To Open Archive File\n\nHarrowmere is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is currently "
    "using it.",
    "Already Running\n\nHarrowmere is unable to start because another copy is already running on "
    "this computer, or because the application has insufficient rights to successfully detect "
    "whether another copy is already running on this computer.",
    "Change...",
    "OK",
    "Connecting to Quellbrook",
    "Connecting to Quellbrook...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Harrowmere",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Harrowmere Web Site",
    "Harrowmere Support Web Site",
    nullptr,
    nullptr,
    "The location you've chosen to install Harrowmere is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or "
    "free additional disk space to proceed with installation.",
    "Uninstall Successful",
    "&Send report to Quellbrook",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your "
    "help can help prevent this error from occurring in the future by reporting the error to "
    "Quellbrook. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Quellbrook. Your help is appreciated!",
    "An error prevented your email from being sent to Quellbrook!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Harrowmere",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    // 0x92 is the code page's closing apostrophe.
    "Harrowmere has detected that your System\x92s Video Card is an unsupported hardware device. "
    "Please be certain that your Video Card meets the minimum system requirements to play "
    "Harrowmere as intended.",
    "Harrowmere has encountered an unrecoverable graphics driver error and must terminate.\n\n"
    "Clicking on the URL below will open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an "
    "updated video driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to revert to previous video settings. Please verify that you have installed DirectX 8 "
    "and an updated video driver.\n\nClick the URL below to open a web page with more information.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};

// The code page each language column needs (column 0 needs none).
constexpr uint32_t kColumnCodePage[CONST_LANGUAGE_COUNT] = {0,    949, 1252, 1252, 1252, 1252,
                                                           950, 936, 932,  1250, 1251};

// The columns the program carries; the translations are added as they exist.
constexpr const char* const* kColumns[CONST_LANGUAGE_COUNT] = {kEnglish};

}  // namespace

// The texts are plain bytes, readable only under the code page they were written for, so a
// language gets its own column only when the caller's code page is the one listed for it. Language
// 1 with code page 949 gives column 1; the same language with 1252 gives 0, the English column.
uint32_t ConstEmbeddedColumn(int language, uint32_t ansiCodePage) {
  // Zero, negative and too large languages all end up at column 0; the test also guards the table
  // index on the next line.
  if (language <= 0 || language >= int(CONST_LANGUAGE_COUNT)) return 0;
  return kColumnCodePage[language] == ansiCodePage ? uint32_t(language) : 0;
}

// The row must be below CONST_EMBEDDED_TEXT_COUNT; the assertion is the one check on it before it
// indexes the tables. The caller gets a pointer to a stored string, not a copy to free.
const char* ConstGetEmbeddedText(uint32_t row, int language, uint32_t ansiCodePage) {
  EDASSERTMSG(row < CONST_EMBEDDED_TEXT_COUNT, "ConstGetEmbeddedText: row out of range");
  // The address rows are answered before a column is chosen, so they do not depend on the
  // language, and the null entries kEnglish holds for them are never reached.
  if (row == kProductSiteRow) return UrlGetSettings().productSite;
  if (row == kSupportPageRow) return UrlGetSettings().supportPage;
  // kColumns has an initializer for column 0 alone, so the others are null. Language 2 with code
  // page 1252 passes the code page test and selects column 2, finds null there and ends with the
  // English row.
  const char* const* column = kColumns[ConstEmbeddedColumn(language, ansiCodePage)];
  const char* text = column ? column[row] : nullptr;
  // The fallback works row by row as well, so a column with some null entries still gives its own
  // text for the rest.
  return text ? text : kEnglish[row];
}
