// Running one event of a cinematic: texts and fades, sounds, the
// environment, character animations, post-processing and repeats.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Cinematic/CiScriptInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"

#include <string>
#include <vector>

namespace {

// Carries out one due event at a time: the switch on its id scales the raw numbers a, b and c and
// hands them to a broadcast, the sound table, the world services or the agent views. Characters,
// positions and texts are looked up in the cinematic through tokens and pool indexes. Sounds that
// start are recorded there, so that its teardown can close them. Command 90 feeds events back into
// the waiting list, and command 41 leaves a cue line for the sound callback to show.
const CiSoundSvc kSoundDefaults = {SndCreate, SndCreate3d, SndSetVolume, SndSetCategoryGain};
const CiSoundSvc* s_sound = &kSoundDefaults;

constexpr uint32_t kSpeechTextId = 754;  // "<name>: <line>"
constexpr uint32_t kSpeechMs = 10000;

struct FadeRow {
  uint32_t colour;  // 0xAARRGGBB
  uint32_t mode;
};
constexpr FadeRow kFadeRows[10] = {
    {0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4}, {0x4600051E, 7},
    {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7}, {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4},
};
constexpr FadeRow kFadeBlack = {0xFF000000, 7};

// Rows come from the script, so a number of 10 or more gets plain black instead of reading past
// the table.
const FadeRow& FadeOf(uint32_t row) { return row < 10 ? kFadeRows[row] : kFadeBlack; }

void TextLine(const char16_t* text, uint32_t ms) {
  GameEvtCinematicTextLineRec rec{text, ms};
  GameEvtSend<GameEvtCinematicTextLine>(&rec);
}

void Fade(float seconds, const FadeRow& row) {
  GameEvtCinematicFadeRec rec{seconds, row.colour, row.mode};
  GameEvtSend<GameEvtCinematicFade>(&rec);
}

// "<name>: <text>" for a bound character; empty for an unbound token.
std::u16string CiCommandSpeechLine(const CiCinematic* cin, uint32_t token, uint32_t textIndex) {
  auto it = cin->characters.find(token);
  if (it == cin->characters.end()) return {};
  const wchar* line = TextFormatId(kSpeechTextId, 7, CiCinematicPoolText(cin, it->second.nameIndex), 8,
                                   CiCinematicPoolText(cin, textIndex), 0);
  return line ? std::u16string(line) : std::u16string();
}

// Commands 14 to 19.
void Sound(CiCinematic* cin, uint32_t category, uint32_t file, uint32_t volume, const uint32_t* character,
           const uint32_t* positionToken, bool speech) {
  if (file == 0) return;
  // The number comes from the script and is checked before FileIdToName turns it into a name.
  if (file > FILE_ID_MAX) {
    LogMsg(2, "CiCliScriptRun (sound file %u): not a file id", file);
    return;
  }
  uint32_t agent = 0;
  Vec3 at{0, 0, 0};
  bool placed = false;
  if (character) {
    agent = CiCinematicViewedAgent(cin, *character);
    // An unbound character, or one not in view, makes no sound at all rather than an unplaced one.
    if (!agent) return;
    AvGetAgentPos(agent, &at);
    placed = true;
  }
  if (positionToken) {
    // Positions are stored while the script is parsed, by commands 8 and 9; an unknown token drops
    // the sound.
    auto it = cin->positions.find(*positionToken);
    if (it == cin->positions.end()) return;
    at = it->second;
    placed = true;
  }
  uint32_t flags = category | 0x2000;
  // Of the categories used here, 1, 3 and 4, only 4 has both low bits clear, so this applies to
  // command 19 and not to command 15.
  if (character && (category & 3) == 0) flags |= 0x10000;  // level analysis for talking characters
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HSound sound = nullptr;
  if (placed) {
    const SndVec3 pos{at.x, at.y, at.z};
    sound = s_sound->create3d(name, flags, &pos, 0);
  } else {
    sound = s_sound->create(name, flags);
  }
  if (!sound) return;
  // A volume of 40 becomes 0.4; from 100 up the sound keeps the volume it was created with.
  if (volume < 100) s_sound->setVolume(sound, float(volume) / 100.0f);
  // From here the cinematic owns the handle, and its teardown closes it.
  cin->sounds.push_back(sound);
  if (speech && agent) {
    AvCharSetSpeech(agent, sound);
    bool known = false;
    // Lists a talking agent once, however many lines it speaks, so teardown stops its speech once.
    for (uint32_t a : cin->talking) known |= a == agent;
    if (!known) cin->talking.push_back(agent);
  }
}

// Command 90: schedules the event's group again from the current clock.
void Repeat(CiCinematic* cin, const CiEvent& e) {
  // The count a says how many passes are left. With a = 2 the group is scheduled with its own
  // command 90 at 1, that one schedules it at 0, and the last stops here: two extra passes.
  if (e.a == 0) return;
  // The groups are built by script validation, so a cinematic created without a script has none.
  if (e.group >= cin->repeatGroups.size()) return;
  auto from = cin->events.begin();
  for (uint32_t index : cin->repeatGroups[e.group]) {
    const CiRecord& r = cin->records[index];
    // Record times are relative to the scene start and count from the present clock here. Command
    // 90 alone gets a changed value, taken from the running event because the record keeps its
    // first count.
    const CiEvent again{cin->clock + r.time, r.id, r.group, r.id == 90 ? e.a - 1 : r.a, r.b, r.c};
    std::list<CiEvent>::iterator placed;
    // A refusal means the event limit is reached, so the rest of the group would be refused too.
    if (!CiScheduleEvent(cin, again, from, &placed)) return;
    from = placed;
  }
}

// The cue line with its terminator; no storage while empty.
thread_local std::vector<char16_t> t_ciCueLine;

}  // namespace

// The pointer holds until the line is next set or cleared on this thread.
const char16_t* CiCueLine() { return t_ciCueLine.empty() ? nullptr : t_ciCueLine.data(); }

// The text must not point into the cue line itself, which is emptied before the copy.
void CiCueLineSet(const char16_t* text, size_t length) {
  // Grown in steps of 128 characters, so a run of cues rarely reallocates.
  t_ciCueLine.clear();
  // The extra one is for the terminator: 127 characters reserve 128, 128 characters reserve 256.
  t_ciCueLine.reserve((length + 1 + 127) / 128 * 128);
  t_ciCueLine.assign(text, text + length);
  t_ciCueLine.push_back(0);
}

void CiCueLineClear() {
  t_ciCueLine.clear();
  t_ciCueLine.shrink_to_fit();
}

// Keeps the pointer, not a copy, so the table must outlive its use. The returned table lets the
// caller put the former one back; null brings back the defaults.
const CiSoundSvc* CiSoundInstall(const CiSoundSvc* table) {
  const CiSoundSvc* old = s_sound;
  s_sound = table ? table : &kSoundDefaults;
  return old;
}

void CiCliScriptRun(CiCinematic* cin, const CiEvent& e) {
  const WorldSvc& world = WorldSvcGet();
  switch (e.id) {
    case 10: {
      GameEvtCinematicTimedRec rec{float(e.a) / 1000.0f};
      GameEvtSend<GameEvtCinematicTimed>(&rec);
      break;
    }
    case 11:
      Fade(float(e.a) / 1000.0f, kFadeBlack);
      break;
    case 12:
      Fade(float(e.a) / 1000.0f, FadeOf(e.b));
      break;
    case 13: {
      // The first bound guards the index into the four-entry table below; the second holds the
      // gain to 1.0 at most.
      if (e.a > 3 || e.b > 100) {
        LogMsg(2, "CiCliScriptRun (command 13, category %u, gain %u): out of range", e.a, e.b);
        break;
      }
      constexpr uint32_t kCategories[4] = {0, 1, 3, 4};
      // With a = 2, b = 50 and c = 1000, category 3 goes to gain 0.5 over 1000 ms. Category 2
      // cannot be reached from a script.
      s_sound->setCategoryGain(kCategories[e.a], e.c, float(e.b) / 100.0f);
      // Tells End to write back the volumes that Begin saved.
      cin->state |= CI_STATE_RESTORE_VOLUMES;
      break;
    }
    case 14: Sound(cin, 1, e.a, e.b, nullptr, nullptr, false); break;
    // When a names a character or position, the file and volume move on to b and c.
    case 15: Sound(cin, 1, e.b, e.c, &e.a, nullptr, false); break;
    case 16: Sound(cin, 3, e.a, e.b, nullptr, nullptr, false); break;
    case 17: Sound(cin, 1, e.b, e.c, nullptr, &e.a, false); break;
    case 18: Sound(cin, 4, e.a, e.b, nullptr, nullptr, false); break;
    // The one sound command that ties the sound to the character's speech.
    case 19: Sound(cin, 4, e.b, e.c, &e.a, nullptr, true); break;
    case 20:
      world.MapEnvFade(e.a, e.b, float(e.c) / 1000.0f);
      break;
    case 21: {
      GameEvtCinematicAmountRec rec{float(e.a) * 0.32f, float(e.b) / 1000.0f};
      GameEvtSend<GameEvtCinematicAmount>(&rec);
      break;
    }
    case 22: {
      GameEvtCinematicLevelsRec rec{float(e.a), float(e.b) / 100.0f, float(e.c) / 1000.0f};
      GameEvtSend<GameEvtCinematicLevels>(&rec);
      break;
    }
    case 27: {
      const uint32_t agent = CiCinematicViewedAgent(cin, e.a);
      if (!agent) {
        LogMsg(2, "Character token %d invalid agent", int(e.a));
        break;
      }
      // Relative to a height of 80: an agent 95 high gives an offset of 15. It stays until command
      // 28 or another command 27.
      cin->heightOffset = AvGetAgentHeight(agent) - 80.0f;
      break;
    }
    case 28:
      cin->heightOffset = 0;
      break;
    case 34:
      TextLine(CiCinematicPoolText(cin, e.a), e.b * 1000);
      break;
    case 37:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharFade(agent, float(e.b) / 100.0f, e.c);
      break;
    case 40:
    case 41: {
      const std::u16string line = CiCommandSpeechLine(cin, e.a, e.b);
      if (!line.empty()) TextLine(line.c_str(), kSpeechMs);
      // Command 41 shows line b now and stores line c, which appears when the sound system calls
      // back.
      if (e.id == 41) {
        const std::u16string cue = CiCommandSpeechLine(cin, e.a, e.c);
        if (!cue.empty()) CiCueLineSet(cue.data(), cue.size());
      }
      break;
    }
    case 44:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharSetHeldItems(agent, e.b);
      break;
    case 50:
    case 51:
    case 52:
    case 53: {
      // The four ids combine two choices: 51 and 53 loop, 52 and 53 take an offset from c. For 50
      // and 51 the offset is 0 whatever c holds, and a zero offset with 52 or 53 is logged but
      // still played.
      const bool loop = e.id == 51 || e.id == 53;
      const uint32_t offset = e.id >= 52 ? e.c : 0;
      if (e.id == 52 && offset == 0) LogMsg(2, "CharacterAnimateOffset will choose a random animation if offset is 0!");
      if (e.id == 53 && offset == 0)
        LogMsg(2, "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharAnimate(agent, e.b, loop ? 1 : 0, offset);
      break;
    }
    case 54:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharStopLoop(agent);
      break;
    case 55:
    case 58:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharStartSequence(agent, e.b, e.id == 58 ? 1 : 0);
      break;
    case 56:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a)) AvCharStopSequence(agent, e.b);
      break;
    case 57:
      if (uint32_t agent = CiCinematicViewedAgent(cin, e.a))
        AvCharSetSequenceValue(agent, e.b, float(e.c) / 100.0f);
      break;
    case 76: {
      // Both texts point into the cinematic's pool, which may move when a character is bound
      // later.
      GameEvtCinematicTextPairRec rec{CiCinematicPoolText(cin, e.a), CiCinematicPoolText(cin, e.b), e.c};
      GameEvtSend<GameEvtCinematicTextPair>(&rec);
      break;
    }
    case 82:
      // The post-processing entries may be absent, in which case the command does nothing.
      if (world.PostProcStartFade) world.PostProcStartFade(float(e.a) / 1000.0f);
      break;
    case 83:
      if (world.PostProcSetAmountTarget) world.PostProcSetAmountTarget(float(e.a) / 100.0f);
      break;
    case 84:
      if (world.PostProcSetPairTarget) world.PostProcSetPairTarget(float(e.a) / 100.0f, float(e.b) / 100.0f);
      break;
    case 85:
      if (world.PostProcStopFade) world.PostProcStopFade(float(e.a) / 1000.0f);
      break;
    case 86:
      if (world.PostProcSetColorTarget)
        world.PostProcSetColorTarget(FadeOf(e.c).colour, float(e.a) / 100.0f, float(e.b) / 100.0f);
      break;
    case 89:
      world.MapTerrainEnableTasks(int32_t(e.a));
      break;
    case 90:
      Repeat(cin, e);
      break;
    default:  // 1: a member of a repeat group only
      break;
  }
}
