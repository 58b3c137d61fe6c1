/*
 * Runs the wrapper around the music plug-in by itself: loading the library from its registry
 * folder, passing stream calls on under a handle, and refusing bad answers. The tests set fields
 * in a StandInPluginControl to choose the library's answers, then read its counters to see which
 * calls got through. A load must come before a start, and a start before the read, format and
 * volume calls that take its handle.
 */
#include "SndMusicTestSupport.h"
#include "support/TestAssert.h"

#include <cstring>

using namespace sndmusic;

namespace {

class SndMusicPlugin : public SndMusicTest {};

TEST_F(SndMusicPlugin, LoadStatesFollowWhatIsInstalled) {
  char emptyTmpl[] = "/tmp/xq-music-empty-XXXXXX";
  ASSERT_NE(mkdtemp(emptyTmpl), nullptr);
  struct Row {
    const char* what;
    std::string folder;  // empty: no registry value
    int loaded;
    // A failed load stays visible after the unload; a library that had loaded goes back to none.
    uint32_t state, afterUnload;
  } rows[] = {
      {"no value", "", 0, SND_PLUGIN_NONE, SND_PLUGIN_NONE},
      {"folder without the library", emptyTmpl, 0, SND_PLUGIN_FAILED, SND_PLUGIN_FAILED},
      {"an export missing", PluginFolder("novolume"), 0, SND_PLUGIN_FAILED, SND_PLUGIN_FAILED},
      {"the logging export missing", PluginFolder("nologging"), 0, SND_PLUGIN_FAILED,
       SND_PLUGIN_FAILED},
      {"initialisation fails", PluginFolder("initfails"), 0, SND_PLUGIN_FAILED, SND_PLUGIN_FAILED},
      {"loads", PluginFolder("ok"), 1, SND_PLUGIN_READY, SND_PLUGIN_NONE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The row without a value must run first: a folder set by an earlier row would still be in
    // force.
    if (!r.folder.empty()) SetPluginFolder(r.folder);
    EXPECT_EQ(MusicPluginLoad(), r.loaded);
    EXPECT_EQ(MusicPluginGetState(), r.state);
    EXPECT_EQ(SndGetMusicPluginState(), r.state);
    MusicPluginUnload();
    EXPECT_EQ(MusicPluginGetState(), r.afterUnload);
  }
  rmdir(emptyTmpl);

  // Long folders: one of 400 characters loads; one whose path with the file
  // name is over 512 characters does not.
  for (size_t length : {400u, 497u}) {
    SCOPED_TRACE(length);
    std::string folder = m_plugin->Base() + "/" + std::to_string(length);
    while (folder.size() < length - 101) folder += "/" + std::string(100, 'b');
    // The loop leaves 1 to 101 characters to fill. From a start of 40 toward 400 it goes 141, 242,
    // 343 and stops, being past 299; the slash and 56 letters then make exactly 400.
    folder += "/" + std::string(length - folder.size() - 1, 'c');
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && cp '" + PluginFolder("ok") + "/" +
                      SND_MUSIC_PLUGIN_FILE + "' '" + folder + "/'").c_str()),
              0);
    SetPluginFolder(folder);
    EXPECT_EQ(MusicPluginLoad(), length == 400u ? 1 : 0);
    MusicPluginUnload();
  }

  // The failed initialisation was undone through ArtistryDestroy.
  StandInPluginControl* c = Control(PluginFolder("initfails"));
  SetPluginFolder(PluginFolder("initfails"));
  EXPECT_EQ(MusicPluginLoad(), 0);
  EXPECT_EQ(c->initCalls, 1);
  EXPECT_EQ(c->destroyCalls, 1);
}

TEST_F(SndMusicPlugin, TheMachineValueComesBeforeTheUsers) {
  SetPluginFolder("/nonexistent/xq-music", OsRegCurrentUser());
  SetPluginFolder(PluginFolder("ok"), OsRegLocalMachine());
  EXPECT_EQ(MusicPluginLoad(), 1);
}

TEST_F(SndMusicPlugin, StreamCallsTakeOnlyTheCurrentHandle) {
  uint32_t params[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(MusicPluginStart(params), 0u);  // nothing loaded
  StandInPluginControl* c = LoadOk();
  EXPECT_EQ(c->initCalls, 1);

  uint32_t h = MusicPluginStart(params);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_STREAMING);
  EXPECT_EQ(std::memcmp(c->params, params, sizeof params), 0);

  SndWaveFormat f{};
  uint8_t buffer[10000];
  EXPECT_EQ(MusicPluginGetFormat(h + 1, &f), 0);
  EXPECT_EQ(MusicPluginRead(h + 1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(MusicPluginGetVolume(h + 1), 0);
  MusicPluginStop(h + 1);
  // A sum of zero shows that none of the four calls with the wrong handle was passed on to the
  // plug-in.
  EXPECT_EQ(c->formatCalls + c->dataCalls + c->volumeCalls + c->stopCalls, 0);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_STREAMING);

  ASSERT_EQ(MusicPluginGetFormat(h, &f), 1);
  EXPECT_EQ(f.samplesPerSec, 22050u);
  EXPECT_EQ(f.blockAlign, 4u);
  EXPECT_EQ(MusicPluginGetVolume(h), -300);
  // 4096 bytes a call: three calls fill 10000.
  EXPECT_EQ(MusicPluginRead(h, buffer, sizeof buffer), 10000u);
  EXPECT_EQ(c->dataCalls, 3);
  // A call that gives nothing ends the read.
  c->totalBytes = c->givenBytes + 100;
  EXPECT_EQ(MusicPluginRead(h, buffer, sizeof buffer), 100u);
  // The fourth call gives the last 100 bytes and the fifth gives none, so the read returns short.
  EXPECT_EQ(c->dataCalls, 5);

  MusicPluginStop(h);
  EXPECT_EQ(c->stopCalls, 1);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_READY);
  EXPECT_EQ(MusicPluginRead(h, buffer, sizeof buffer), 0u);

  // Each start makes the next handle; a refused start leaves none.
  uint32_t h2 = MusicPluginStart(params);
  EXPECT_EQ(h2, h + 1);
  // A refusal comes back as handle 0, and the state falls to ready, not failed: the library itself
  // stays loaded.
  c->startResult = 0;
  EXPECT_EQ(MusicPluginStart(params), 0u);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_READY);
  EXPECT_EQ(c->stopCalls, 2);  // the open stream was ended first

  MusicPluginUnload();
  EXPECT_EQ(c->destroyCalls, 1);
  EXPECT_EQ(c->loggingCalls, 0);  // exported, never called
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_NONE);
}

TEST_F(SndMusicPlugin, AnOverlongAnswerEndsTheStream) {
  StandInPluginControl* c = LoadOk();
  uint32_t params[6] = {};
  uint32_t h = MusicPluginStart(params);
  // Asked for 4096 it claims 4098, then 904 for the remaining 902. The result is held to the 5000
  // wanted, and the wrapper itself stops the stream, which makes h stale for the next read.
  c->overReport = 2;
  std::vector<uint8_t> buffer(5000, 0xAA);
  // A claim of 4098 of 5000 passes; the second claims 904 of the 902 left.
  EXPECT_EQ(MusicPluginRead(h, buffer.data(), 5000), 5000u);
  EXPECT_EQ(c->dataCalls, 2);
  EXPECT_EQ(c->stopCalls, 1);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_READY);
  EXPECT_EQ(MusicPluginRead(h, buffer.data(), 5000), 0u);
  EXPECT_TRUE(Logged("Music plug-in gave 904 bytes for 902 asked; its stream ends"));
}

TEST_F(SndMusicPlugin, OnlyPlainPcmFormatsAreAccepted) {
  auto pcm = [](uint16_t ch, uint32_t rate) { return sndtest::PcmFormat(ch, rate); };
  struct Row {
    const char* what;
    // The block is channels times bytes per sample, and the byte rate is the sample rate times the
    // block: 16-bit stereo at 22050 gives 4 and 88200. The three-channel and 8-bit rows keep these
    // sums right, so their refusal rests on the channel count and the sample size.
    SndWaveFormat f;
    bool valid;
  } rows[] = {
      {"mono 8 kHz", pcm(1, 8000), true},
      {"stereo 48 kHz", pcm(2, 48000), true},
      {"below 8 kHz", pcm(1, 7999), false},
      {"above 48 kHz", pcm(2, 48001), false},
      {"three channels", {1, 3, 22050, 22050 * 6, 6, 16, 0}, false},
      {"no channels", {1, 0, 22050, 0, 0, 16, 0}, false},
      {"8 bits", {1, 1, 22050, 22050, 1, 8, 0}, false},
      {"a float tag", {3, 2, 22050, 88200, 4, 16, 0}, false},
      {"a wrong block", {1, 2, 22050, 88200, 2, 16, 0}, false},
      {"a wrong byte rate", {1, 2, 22050, 88201, 4, 16, 0}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(MusicPluginFormatValid(r.f), r.valid);
  }

  // A refused format is not handed on.
  StandInPluginControl* c = LoadOk();
  uint32_t params[6] = {};
  uint32_t h = MusicPluginStart(params);
  // Row 6 is the 8-bit one. Its bytes are copied because the plug-in's format is a separate type.
  std::memcpy(&c->format, &rows[6].f, sizeof c->format);
  SndWaveFormat f{};
  EXPECT_EQ(MusicPluginGetFormat(h, &f), 0);
  EXPECT_EQ(f.channels, 0u);
  // A good format again, so the refusal below comes from the plug-in's own result of 0.
  c->format = StandInFormat{1, 2, 22050, 88200, 4, 16, 0};
  c->formatResult = 0;
  EXPECT_EQ(MusicPluginGetFormat(h, &f), 0);
}

}  // namespace
