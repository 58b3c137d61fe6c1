// The driver's built-in service table reaches the real modules: each case
// calls an entry of the table and watches the module it names, inside a
// temporary file-system root, home, registry and preferences file.
#include "Main/ExeStartupApi.h"

#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "EdCrashTestUtil.h"
#include "Main/EdApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string Utf8(const wchar* text) {
  std::string out(StrUtf8Size(text), '\0');
  out.resize(StrUtf16ToUtf8(out.data(), text, out.size()));
  return out;
}

// Profile files are UTF-16 with a byte-order mark; these hold ASCII only.
void WriteProfile(const std::string& path, const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes += {c, '\0'};
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadProfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text;
  const std::string bytes = s.str();
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

struct Message {
  std::string text, caption;
};
std::vector<Message> g_messages;
int RecordMessage(const char* text, const char* caption, uint32_t) {
  g_messages.push_back({text, caption});
  return OS_IDOK;
}

std::string g_root;  // the temporary folder of the current case

// The start-up's installation texts from the table's own text entry.
void InitInstallFromTable(const ExeDriverServices& svc) {
  const wchar* texts[EXE_INSTALL_TEXT_COUNT];
  for (uint32_t i = 0; i < EXE_INSTALL_TEXT_COUNT; ++i) texts[i] = svc.getEmbeddedText(EXE_INSTALL_TEXT_FIRST + i, 0);
  svc.inInit(texts);
}

struct RouteCase {
  const char* entries;
  void (*run)(const ExeDriverServices& svc);
};

const RouteCase kCases[] = {
    {"urlSetLanguage",
     [](const ExeDriverServices& svc) {
       svc.urlSetLanguage(4);
       EXPECT_EQ(UrlGetLanguage(), 4);
     }},
    {"setCrashText: 8-bit in the ANSI code page; an empty text keeps the report's own",
     [](const ExeDriverServices& svc) {
       const std::string own = EdGetCrashText(4);
       svc.setCrashText(3, u"Caf\u00E9 \u20AC5 \u4E00");
       svc.setCrashText(4, u"");
       EXPECT_STREQ(EdGetCrashText(3), "Caf\xE9 \x80" "5 ?");
       EXPECT_EQ(EdGetCrashText(4), own);
       EXPECT_FALSE(own.empty());
     }},
    {"inInit with the built-in texts, inGetUserDir",
     [](const ExeDriverServices& svc) {
       InitInstallFromTable(svc);
       EXPECT_STREQ(InString(0), "Harrowmere");
       EXPECT_STREQ(InString(8), "C:\\Program Files");
       EXPECT_STREQ(InString(11), UrlGetSettings().productSite);
       EXPECT_STREQ(InString(12), UrlGetSettings().supportPage);
       EXPECT_STREQ(InString(14), "Uninstall Successful");
       wchar personal[OS_MAX_PATH], userDir[OS_MAX_PATH];
       GetPersonalDir(personal, OS_MAX_PATH);
       wchar documents[OS_MAX_PATH];
       ASSERT_TRUE(OsPathFromPosix((g_root + "/user/home/Documents").c_str(), documents, OS_MAX_PATH));
       EXPECT_EQ(Utf8(personal), Utf8(documents));
       svc.inGetUserDir(userDir, OS_MAX_PATH);
       EXPECT_EQ(Utf8(userDir), Utf8(personal) + "\\Harrowmere");
     }},
    {"inInit converts the texts to the ANSI code page and keeps them",
     [](const ExeDriverServices& svc) {
       const wchar* texts[EXE_INSTALL_TEXT_COUNT];
       for (const wchar*& text : texts) text = u"x";
       std::u16string product = u"Caf\u00E9 Quest";
       texts[0] = product.c_str();
       svc.inInit(texts);
       product = u"gone";  // the installation keeps its own copies
       EXPECT_STREQ(InString(0), "Caf\xE9 Quest");
       EXPECT_EQ(Utf8(InGetAppFolderName()), "Caf\xC3\xA9 Quest");
     }},
    {"inGetInstallPath, inGetTerritory, inSetTerritory",
     [](const ExeDriverServices& svc) {
       InitInstallFromTable(svc);
       wchar path[OS_MAX_PATH];
       svc.inGetInstallPath(path, OS_MAX_PATH);
       EXPECT_EQ(Utf8(path), "");
       EXPECT_EQ(svc.inGetTerritory(), -1);
       svc.inSetTerritory(5);  // nothing recorded: nothing written
       EXPECT_EQ(svc.inGetTerritory(), -1);

       wchar program[OS_MAX_PATH];
       ASSERT_TRUE(OsPathFromPosix((g_root + "/fs/opt/Harrowmere/Xq").c_str(), program, OS_MAX_PATH));
       OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_ALL_ACCESS);
       ASSERT_TRUE(key);
       EXPECT_EQ(OsRegSetString(key, u"Path", program), 0u);
       OsRegCloseKey(key);
       svc.inGetInstallPath(path, OS_MAX_PATH);
       EXPECT_EQ(Utf8(path), Utf8(program));
       EXPECT_EQ(svc.inGetTerritory(), 0);
       svc.inSetTerritory(5);
       EXPECT_EQ(svc.inGetTerritory(), 5);
     }},
    {"inRequireAdmin, inRelaunchElevated",
     [](const ExeDriverServices& svc) {
       InitInstallFromTable(svc);
       OsTestSetCommandLine(u"Xq -a \"x y\"");
       HostShellTestSetAdmin(1);
       EXPECT_EQ(svc.inRequireAdmin(), 1);
       svc.inRelaunchElevated();  // nothing recorded: no restart
       char line[256];
       HostShellLastRelaunch(line, sizeof line);
       EXPECT_STREQ(line, "");
       // Not a program file: the user is told, in the installation's texts.
       HostShellTestSetAdmin(0);
       OsSetExePathForTest(u"\\opt\\Harrowmere\\Xq.sh");
       EXPECT_EQ(svc.inRequireAdmin(), 0);
       ASSERT_EQ(g_messages.size(), 1u);
       EXPECT_EQ(g_messages[0].text, "Error: unable to create folder.");
       EXPECT_EQ(g_messages[0].caption, "Harrowmere");
       svc.inRelaunchElevated();
       HostShellLastRelaunch(line, sizeof line);
       EXPECT_STREQ(line, "");
       // The program file: a restart is recorded and handed to the shell at the end.
       OsSetExePathForTest(u"\\opt\\Harrowmere\\Xq");
       EXPECT_EQ(svc.inRequireAdmin(), 0);
       svc.inRelaunchElevated();
       HostShellLastRelaunch(line, sizeof line);
       EXPECT_STREQ(line, "\"/opt/Harrowmere/Xq\" -a \"x y\"");
     }},
    {"prLoad and the preference readers, prSaveOnExit",
     [](const ExeDriverServices& svc) {
       const std::string prefs = g_root + "/Prefs.ini";
       WriteProfile(prefs, "[Prefs]\r\nSoundEax=1\r\nVolMusic=40\r\nReflections=1\r\n"
                              "Email=a@b.example\r\nScreenSizeX=4294967295\r\n");
       svc.prLoad();
       ASSERT_TRUE(PrIsLoaded());
       EXPECT_EQ(svc.prGetBool(PR_BOOL_SOUND_EAX), 1u);
       EXPECT_EQ(svc.prGetNumber(PR_VALUE_VOL_MUSIC), 40);
       EXPECT_EQ(svc.prGetNumber(PR_VALUE_SCREEN_SIZE_X), -1);  // the driver reads numbers signed
       EXPECT_EQ(svc.prGetOption(PR_OPTION_REFLECTIONS), 1);
       EXPECT_EQ(Utf8(svc.prGetString(PR_STRING_EMAIL)), "a@b.example");

       svc.prSaveOnExit();  // nothing pending: the file stays as it was
       EXPECT_EQ(ReadProfile(prefs).find("SoundGlobalFocus"), std::string::npos);
       PrSetBool(PR_BOOL_SOUND_GLOBAL_FOCUS, !PrGetBool(PR_BOOL_SOUND_GLOBAL_FOCUS));
       svc.prSaveOnExit();
       EXPECT_NE(ReadProfile(prefs).find("SoundGlobalFocus="), std::string::npos);
     }},
};

// Saves wait for a timer that never fires here: only PrSaveOnExit writes.
void NoTimer(EvtHandlerFn, uintptr_t, float) {}
void NoKill(EvtHandlerFn, uintptr_t) {}
uint32_t NowMs() { return 1000; }
int NoPlayback() { return 0; }

// A module that is built fills in its entry from a static initialiser; this
// one stands for it, and passes the call on to the built-in stand-in.
void (*g_standIn)();
int g_registeredCalls;
void RegisteredSplashClose() {
  ++g_registeredCalls;
  g_standIn();
}
const bool g_registered = [] {
  g_standIn = ExeDriverGetServices()->dnSplashClose;
  ExeDriverGetServices()->dnSplashClose = RegisteredSplashClose;
  return true;
}();

}  // namespace

TEST(ExeDriverServices, ReturningToTheBuiltInTableKeepsWhatModulesFilledIn) {
  ASSERT_TRUE(g_registered);
  ExeDriverServices fake = *ExeDriverDefaultServices();
  EXPECT_EQ(fake.dnSplashClose, RegisteredSplashClose);
  fake.dnSplashClose = [] {};
  ExeDriverSetServices(&fake);
  fake.dnSplashClose = nullptr;  // the table in use is a copy
  ASSERT_NE(ExeDriverGetServices()->dnSplashClose, nullptr);
  ExeDriverGetServices()->dnSplashClose();
  EXPECT_EQ(g_registeredCalls, 0);

  ExeDriverSetServices(nullptr);
  EXPECT_EQ(ExeDriverGetServices(), ExeDriverDefaultServices());
  ExeDriverGetServices()->dnSplashClose();
  EXPECT_EQ(g_registeredCalls, 1);
  EXPECT_EQ(ExeDriverGetServices()->prLoad, PrLoad);  // the rest is built in as before
}

TEST(ExeDriverServices, BuiltInTableReachesTheModules) {
  const ExeDriverServices& svc = *ExeDriverDefaultServices();
  for (const RouteCase& c : kCases) {
    SCOPED_TRACE(c.entries);
    char tmpl[] = "/tmp/xq-driver-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_root = tmpl;
    TestHomeScope home(g_root + "/user");  // the user's folder lies in its documents folder
    ASSERT_TRUE(home.Ok());
    HostShellSetRoot((g_root + "/fs").c_str());
    HostRegSetBase((g_root + "/reg").c_str());
    OsShellSetMessageBoxProc(RecordMessage);
    g_messages.clear();
    OsTestSetCommandLine(u"Xq");
    ParamTestReset();
    ParamParse();
    InTestReset();
    EdTestReset();
    PrTestReset();
    PrHost host{};
    host.nowMs = NowMs;
    host.setTimer = NoTimer;
    host.killTimer = NoKill;
    host.isPlayback = NoPlayback;
    PrSetHost(&host);
    const std::u16string prefs = std::u16string(g_root.begin(), g_root.end()) + u"/Prefs.ini";
    PrSetLocalStorePath(prefs.c_str());

    c.run(svc);

    PrSetLocalStorePath(nullptr);
    PrSetHost(nullptr);
    PrTestReset();
    EdTestReset();
    InTestReset();
    UrlSetLanguage(0);
    ParamTestReset();
    OsTestSetCommandLine(nullptr);
    OsSetExePathForTest(nullptr);
    OsShellSetMessageBoxProc(nullptr);
    HostShellTestSetAdmin(-1);
    HostShellTestClearRelaunch();
    HostRegSetBase(nullptr);
    HostShellSetRoot(nullptr);
    EXPECT_EQ(system(("rm -rf '" + g_root + "'").c_str()), 0);
  }
}

// A crash report cannot look up its folder while the program fails: the
// table's entry that sets the folder tells the report at once.
TEST(ExeDriverServicesDeathTest, ReportFolderReachesTheCrashReport) {
  CrashTestRemoveLog();
  EXPECT_EXIT(
      {
        const std::string dir = CrashTestDir();
        const std::u16string wide(dir.begin(), dir.end());
        ExeDriverDefaultServices()->setReportDir(wide.c_str());
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(1), "Exception: c0000005");
  EXPECT_NE(CrashTestReadLog().find("*--> Crash <--*\r\nException: c0000005"), std::string::npos);
}
