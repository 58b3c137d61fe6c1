// Sound scripts: loading, contexts and the interpreter.
#include "Engine/Sound/SndScriptApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndReverbApi.h"
#include "Engine/Sound/SndSoundApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Loads sound scripts from RIFF chunks and runs their bytecode on a small stack machine.
// SndScriptLoad builds a code object that contexts share through handles of their own.
// SndScriptRun drops ended sounds, then executes instructions until one waits, the script ends or
// the run limit is reached, and returns the delay before the next run. Instructions fill in the
// context's play description, which the play instructions hand on; a bad operand sets
// Machine::error and ends that script. Other sound code gets in through hook slots filled at
// static initialisation.
constexpr uint32_t kSndScriptPathChars = 260;

// Filled by SndScriptLoad and only read afterwards, so contexts can share it. Names are kept as
// offsets because nameText may move while it grows.
class CSndScriptCode final : public CHandleObject {
 public:
  Array<uint8_t> code{256};
  Array<wchar> nameText{128};
  Array<uint32_t> names{64};  // offsets of the 0-terminated names in nameText
  wchar folder[kSndScriptPathChars] = {};
};

// A signal: the key is the hash link's hash.
struct KeyValue {
  HashLink link;
  int32_t value;
};

TBlockPool<KeyValue>& SignalPool() {
  static TBlockPool<KeyValue> pool("KeyValue");
  return pool;
}

// One running instance of a script. It owns its code, sound and music handles and its signal
// nodes, and the destructor gives them all back.
class CSndScriptContext final : public CHandleObject {
 public:
  ~CSndScriptContext() override;

  HSndScriptCode code = nullptr;  // the context's own handle on the code
  // Borrowed from `code`, whose handle keeps the object alive, so instructions need not look the
  // handle up.
  CSndScriptCode* c = nullptr;
  SndPlayDesc desc{};
  Array<HSound> sounds{64};
  HMusic music = nullptr;
  // Set by OpSetReverbPreset and cleared by SndScriptTakeNotify; notifyValue stays readable after
  // that.
  uint32_t notify = 0;
  int32_t notifyValue = -1;
  uint32_t initialFlags = 0;
  // 3 means the category has not been asked yet; 0 to 2 are its answers.
  uint32_t mode3dCache = 3;
  // A byte offset into the code, or SND_SCRIPT_PC_ENDED once the script is over.
  uint32_t pc = 0;
  uint32_t depth = 0;
  int32_t stack[SND_SCRIPT_STACK_SLOTS] = {};
  int32_t vars[SND_SCRIPT_VARS] = {};
  Hash<KeyValue> signals{HASH_LINK_OFFSET(KeyValue, link)};
};

// One generator serves all contexts, so a draw in one script changes what the next script draws.
RandomPm s_random{RANDOM_PM_DEFAULT_SEED, RANDOM_PM_DEFAULT_SEED};

CSndScriptCode* CodeOf(HSndScriptCode code) {
  auto* c = static_cast<CSndScriptCode*>(HandleGetObject(code, SND_SCRIPT_CODE_KEY));
  EDASSERTMSG(c, "SndScript: no code");
  return c;
}

CSndScriptContext* ContextOf(HSndScriptContext context) {
  auto* x = static_cast<CSndScriptContext*>(HandleGetObject(context, SND_SCRIPT_CONTEXT_KEY));
  EDASSERTMSG(x, "SndScript: no context");
  return x;
}

KeyValue* FindSignal(const CSndScriptContext* x, uint32_t key) {
  // The key is the hash itself, so equal hashes mean the same signal and the predicate has nothing
  // left to compare.
  return x->signals.Find(key, [](const KeyValue&) { return true; });
}

// False when a new signal would pass the bound.
bool SetSignal(CSndScriptContext* x, uint32_t key, int32_t value) {
  KeyValue* kv = FindSignal(x, key);
  if (!kv) {
    if (x->signals.Count() >= SND_SCRIPT_MAX_SIGNALS) return false;
    kv = SignalPool().New();
    x->signals.Add(kv, key);
  }
  kv->value = value;
  return true;
}

// The fade applies to the sounds only; the music just has its handle released.
void CloseSounds(CSndScriptContext* x, uint32_t fadeMs) {
  for (HSound h : x->sounds) {
    SndClose(h, fadeMs);
    HandleClose(h);
  }
  x->sounds.SetCount(0);
  HandleReleaseIfSet(&x->music);
}

CSndScriptContext::~CSndScriptContext() {
  while (KeyValue* kv = signals.First()) {
    signals.Remove(kv);
    SignalPool().Delete(kv);
  }
  HandleReleaseIfSet(&code);
  // Unlike CloseSounds, this gives the handles back without calling SndClose.
  for (HSound h : sounds) HandleClose(h);
  sounds.SetCount(0);
  HandleReleaseIfSet(&music);
}

// ---- The interpreter -------------------------------------------------------------------

constexpr uint32_t kFlagFireAndForget = 0x80000000u;
constexpr uint32_t kFlagCreator = 0x2000;
constexpr uint32_t kFlagVolume = 0x80;
constexpr uint32_t kFlagPan = SND_PLAY_PAN;
constexpr uint32_t kFlagPitch = SND_PLAY_PITCH;
constexpr uint32_t kFlagMusicSound = 0x10000000u;
// Mode 2 contains the bits of mode 1, and flags are only ORed in, so choosing mode 1 after mode 2
// changes nothing until the flags are reset.
constexpr uint32_t k3dModeFlags[3] = {0, 0x1400, 0x1C00};

// One run's view of a context: the stack and operand rules, with the error
// that ends the script after the current instruction.
struct Machine {
  CSndScriptContext* x;
  bool error = false;

  // On an empty stack the bottom slot's value is returned, so the instruction can finish without
  // reading outside the array before Run ends the script.
  int32_t Pop() {
    if (x->depth == 0) {
      error = true;
      return x->stack[0];
    }
    return x->stack[--x->depth];
  }
  void Push(int32_t v) {
    if (x->depth >= SND_SCRIPT_STACK_SLOTS) {
      error = true;
      return;
    }
    x->stack[x->depth++] = v;
  }
  // The top slot in place; an empty stack lends the bottom slot.
  int32_t& Top() {
    if (x->depth == 0) {
      error = true;
      return x->stack[0];
    }
    return x->stack[x->depth - 1];
  }
  int32_t& Var(uint32_t index) {
    if (index >= SND_SCRIPT_VARS) {
      error = true;
      return x->vars[0];
    }
    return x->vars[index];
  }
  // An out-of-range value is an error, not clamped to the nearer end: lo is returned only so that
  // the instruction can finish.
  int32_t Ranged(int32_t lo, int32_t hi) {
    int32_t v = Pop();
    if (v < lo || v > hi) {
      error = true;
      return lo;
    }
    return v;
  }
  // Operands are whole percents: 50 gives 0.5, while 150 for a volume of 0 to 1 sets the error and
  // gives 0.
  float Percent(float lo, float hi) {
    float v = static_cast<float>(Pop()) * 0.01f;
    if (!(v >= lo && v <= hi)) {
      error = true;
      return lo;
    }
    return v;
  }

  void AddPoint(SndEnvelopeKind kind, int32_t mb, float value, uint32_t timeMs);
  const wchar* Resolve(uint32_t index, wchar* buffer);
  bool StartMusic(uint32_t index, uint32_t a, uint32_t b, uint32_t c);
  void PlaySound(uint32_t index);
};

void Machine::AddPoint(SndEnvelopeKind kind, int32_t mb, float value, uint32_t timeMs) {
  Array<SndEnvelopePoint>& points = x->desc.envelopes[kind].points;
  // A point earlier than the last one is dropped without an error, which keeps the times in order;
  // equal times are kept.
  if (points.Count() > 0 && points.Last().timeMs > timeMs) return;
  // A first point later than time 0 is stored twice, so the envelope has a value from the start:
  // -600 mB at 500 ms becomes -600 at 0 and -600 at 500. The bound has to count both.
  uint32_t needed = points.Count() == 0 && timeMs != 0 ? 2 : 1;
  if (points.Count() + needed > SND_SCRIPT_MAX_POINTS) {
    error = true;
    return;
  }
  SndEnvelopePoint p{};
  if (kind == SND_ENV_VOLUME) {
    p.mb = mb;
  } else {
    p.value = value;
  }
  if (points.Count() == 0 && timeMs != 0) points.Add(p);  // at time 0
  p.timeMs = timeMs;
  points.Add(p);
}

// The result points into the code's name text or into the caller's buffer, so it must not outlive
// either. A negative index from a script arrives as a huge unsigned one and gives null.
const wchar* Machine::Resolve(uint32_t index, wchar* buffer) {
  const CSndScriptCode* c = x->c;
  if (index >= c->names.Count()) return nullptr;
  const wchar* name = &c->nameText[c->names[index]];
  if (c->folder[0] == 0) return name;
  return PathJoin(buffer, c->folder, name, kSndScriptPathChars) ? buffer : nullptr;
}

// False means only that the name could not be resolved, and then nothing has changed. A null
// handle from SndMusicPlay still counts as started.
bool Machine::StartMusic(uint32_t index, uint32_t a, uint32_t b, uint32_t c) {
  wchar buffer[kSndScriptPathChars];
  const wchar* name = Resolve(index, buffer);
  if (!name) return false;
  SndVoiceDesc& v = x->desc.voice;
  v.flags = (v.flags & ~SND_PLAY_CATEGORY_MASK) | SND_CATEGORY_MUSIC;
  SndMusicSetPluginParams(a, b, c);
  HandleReleaseIfSet(&x->music);
  x->music = SndMusicPlay(name, &x->desc);
  return true;
}

void Machine::PlaySound(uint32_t index) {
  SndVoiceDesc& v = x->desc.voice;
  if ((v.flags & SND_PLAY_CATEGORY_MASK) == SND_CATEGORY_MUSIC) {
    v.flags |= kFlagMusicSound;
    if (!StartMusic(index, 0, 0, 0)) error = true;
    return;
  }
  if (x->mode3dCache == 3) {
    uint32_t mode = SndCategoryFind(v.categoryId)->Get3dMode();
    // An answer of 3 or more is stored as 0, so that 3 keeps its meaning of not asked yet.
    x->mode3dCache = mode < 3 ? mode : 0;
    v.flags |= k3dModeFlags[x->mode3dCache];
  }
  wchar buffer[kSndScriptPathChars];
  const wchar* name = Resolve(index, buffer);
  if (!name || x->sounds.Count() >= SND_SCRIPT_MAX_SOUNDS) {
    error = true;
    return;
  }
  // A sound that does not start is no error; the script goes on without it.
  if (HSound h = SndPlay(name, &x->desc)) x->sounds.Add(h);
}

bool IsIdle(const CSndScriptContext* x) { return x->sounds.Count() == 0 && !x->music; }

// Drops the sounds and music that ended.
void Prune(CSndScriptContext* x) {
  for (uint32_t i = 0; i < x->sounds.Count();) {
    if (SndIsPlaying(x->sounds[i])) {
      ++i;
      continue;
    }
    HandleClose(x->sounds[i]);
    // Another entry may take the freed place, so i stays where it is and that entry is checked
    // next.
    x->sounds.DeleteAtUnordered(i);
  }
  if (x->music && !SndMusicIsPlaying(x->music)) HandleReleaseIfSet(&x->music);
}

// Executes the instruction at the reader (past its opcode); sets *delay and
// returns true when the run returns now.
bool Execute(Machine& m, uint32_t op, ByteReader& r, uint32_t* next, uint32_t* delay) {
  CSndScriptContext* x = m.x;
  SndVoiceDesc& v = x->desc.voice;
  uint32_t operand = 0;
  switch (op) {
    case OpLoadVar:
      r.U8(&operand);
      m.Push(m.Var(operand));
      break;
    case OpStoreVar: {
      r.U8(&operand);
      int32_t& var = m.Var(operand);
      // Copies the top without popping it, so the script can go on using the value or remove it
      // with OpDrop.
      var = m.Top();
      break;
    }
    case OpPushInt:
      r.U32(&operand);
      m.Push(static_cast<int32_t>(operand));
      break;
    case OpDrop:
      m.Pop();
      break;
    case OpAdd: {
      // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined:
      // 2147483647 + 1 gives -2147483648.
      uint32_t p1 = static_cast<uint32_t>(m.Pop());
      int32_t& top = m.Top();
      top = static_cast<int32_t>(static_cast<uint32_t>(top) + p1);
      break;
    }
    case OpSub: {
      // The value pushed last is subtracted: pushing 10 and then 3 leaves 7.
      uint32_t p1 = static_cast<uint32_t>(m.Pop());
      int32_t& top = m.Top();
      top = static_cast<int32_t>(static_cast<uint32_t>(top) - p1);
      break;
    }
    case OpLess:
    case OpEqual:
    case OpNotEqual: {
      // The value pushed first is the left side: pushing 3 and then 5 makes OpLess leave 1.
      int32_t p1 = m.Pop();
      int32_t& top = m.Top();
      top = op == OpLess ? top < p1 : op == OpEqual ? top == p1 : top != p1;
      break;
    }
    case OpJumpIfZero:
    case OpJumpIfNonZero: {
      // The target counts bytes from the start of the code, not from this instruction; one beyond
      // the end stops the loop in Run.
      r.U16(&operand);
      bool zero = m.Pop() == 0;
      // With 0 popped, OpJumpIfZero compares true with true and jumps; OpJumpIfNonZero compares
      // true with false and falls through.
      if (zero == (op == OpJumpIfZero)) *next = operand;
      break;
    }
    case OpJump:
      r.U16(&operand);
      *next = operand;
      break;
    case OpEnd:
      *next = SND_SCRIPT_PC_ENDED;
      break;
    // The next run resumes after this instruction. An operand out of range ends the script, and
    // this run still returns a delay of 1.
    case OpWait:
      *delay = static_cast<uint32_t>(m.Ranged(1, SND_SCRIPT_MAX_WAIT_MS));
      return true;
    case OpRandom: {
      int32_t p1 = m.Pop(), p2 = m.Pop();
      uint32_t lo = static_cast<uint32_t>(std::min(p1, p2));
      uint32_t hi = static_cast<uint32_t>(std::max(p1, p2));
      m.Push(static_cast<int32_t>(RandomPmRange(&s_random, lo, hi)));
      break;
    }
    case OpPlaySound:
      m.PlaySound(static_cast<uint32_t>(m.Pop()));
      // Flags and envelopes last for one sound, so a script sets them again for the next. Values
      // such as the pan, pitch and category id stay in the description, but without their flags.
      v.flags = x->initialFlags;
      for (SndEnvelope& e : x->desc.envelopes) e.points.SetCount(0);
      break;
    case OpSetPan:
      v.pan = m.Percent(-1.0f, 1.0f);
      v.flags |= kFlagPan;
      break;
    case OpSetVolume:
      v.envelopeMb = SndGainToMillibels(m.Percent(0.0f, 1.0f));
      v.flags |= kFlagVolume;
      break;
    case OpSetPitch:
      v.pitch = m.Percent(0.2f, 2.0f);
      v.flags |= kFlagPitch;
      break;
    case OpSet3dMode: {
      uint32_t mode = static_cast<uint32_t>(m.Pop());
      // A pan set earlier wins over the 3D mode, and a mode of 3 or more is ignored without an
      // error.
      if (mode < 3 && !(v.flags & kFlagPan)) v.flags |= k3dModeFlags[mode];
      break;
    }
    case OpDropMode:
      // The value goes unused, yet one outside 0 to 4 still ends the script.
      m.Ranged(0, 4);
      break;
    case OpSetPlayTime: {
      int32_t n = m.Pop();
      v.durationMs = static_cast<uint32_t>(n);
      // A positive time plays for that long and zero loops, except in a fire-and-forget context,
      // where zero sets no flag. A negative time sets neither flag.
      if (n > 0) {
        v.flags |= SND_PLAY_TIMED;
      } else if (n == 0 && !(x->initialFlags & kFlagFireAndForget)) {
        v.flags |= SND_PLAY_LOOP;
      }
      break;
    }
    case OpVolumePoint: {
      v.flags |= kFlagVolume | SND_PLAY_VOLUME_ENVELOPE;
      // The level is popped before the time, so the script pushes the time first.
      int32_t mb = m.Ranged(SND_SILENT_MB, 0);
      uint32_t t = static_cast<uint32_t>(m.Pop());
      m.AddPoint(SND_ENV_VOLUME, mb, 0.0f, t);
      break;
    }
    case OpPanPoint:
    case OpPitchPoint: {
      bool pan = op == OpPanPoint;
      v.flags |= pan ? kFlagPan | SND_PLAY_PAN_ENVELOPE : kFlagPitch | SND_PLAY_PITCH_ENVELOPE;
      float value = pan ? m.Percent(-1.0f, 1.0f) : m.Percent(0.2f, 2.0f);
      uint32_t t = static_cast<uint32_t>(m.Pop());
      m.AddPoint(pan ? SND_ENV_PAN : SND_ENV_PITCH, 0, value, t);
      break;
    }
    case OpSetVolumeMb:
      v.envelopeMb = m.Ranged(SND_SILENT_MB, 0);
      v.flags |= kFlagVolume;
      break;
    case OpSetCategory: {
      v.flags = (v.flags & ~SND_PLAY_CATEGORY_MASK) | SND_PLAY_HAS_CATEGORY;
      v.categoryId = static_cast<uint32_t>(m.Pop());
      // Only the category bits are taken from the sound type. If they say music, the next
      // OpPlaySound goes through StartMusic.
      v.flags |= SndCategoryFind(v.categoryId)->GetSoundType() & SND_PLAY_CATEGORY_MASK;
      break;
    }
    case OpPushMusicArea:
      m.Push(static_cast<int32_t>(SndGetFixedVar()));
      break;
    case OpPlayMusic: {
      uint32_t index = static_cast<uint32_t>(m.Pop());
      uint32_t a = static_cast<uint32_t>(m.Pop());
      uint32_t b = static_cast<uint32_t>(m.Pop());
      uint32_t c = static_cast<uint32_t>(m.Pop());
      // The result is ignored: a name that cannot be resolved leaves the current music alone and
      // the script goes on, whereas OpPlaySound treats it as an error.
      m.StartMusic(index, a, b, c);
      break;
    }
    case OpWaitSilence:
      // While anything plays, the instruction names itself as the next one and is run again after
      // the poll delay. Prune at the start of each run is what lets IsIdle become true.
      if (!IsIdle(x)) {
        *next = x->pc;
        *delay = SND_SCRIPT_SILENCE_POLL_MS;
        return true;
      }
      break;
    case OpSetReverbPreset:
      // Only records the value; the owner collects it through SndScriptTakeNotify and
      // SndScriptGetNotifyValue.
      x->notifyValue = m.Pop();
      x->notify = 1;
      break;
    case OpPushMusicPlaying:
      m.Push(x->music && SndMusicIsPlaying(x->music) ? 1 : 0);
      break;
    case OpStopMusic:
      SndMusicStopAll();
      break;
    case OpSetMusicArea:
      SndMusicPlayVars(static_cast<uint32_t>(m.Pop()), 0);
      break;
    case OpPushCreatorFlag:
      m.Push(static_cast<int32_t>(v.flags & kFlagCreator));
      break;
    case OpPushMusicState:
      m.Push(static_cast<int32_t>(SndMusicGetState()));
      break;
    case OpTestMusicState: {
      // The remainder keeps the shift within 32 bits. The bit itself is pushed, not 1: operand 35
      // tests bit 3 and gives 8 when it is set.
      uint32_t n = static_cast<uint32_t>(m.Pop());
      m.Push(static_cast<int32_t>((1u << (n % 32)) & SndMusicGetState()));
      break;
    }
    case OpEnableLevel:
      v.flags |= SND_PLAY_FILTERED;
      break;
    case OpCallback:
      // The callback may stop or restart this very script, which is why Run compares pc after each
      // instruction.
      SndInvokeCallback(static_cast<uint32_t>(m.Pop()));
      break;
    case OpFadeOutMusic:
      // Negative times would raise the gain above 1 along the fade.
      SndMusicFadeAll(std::clamp<int32_t>(m.Pop(), 0, SND_MUSIC_MAX_FADE_MS));
      break;
    case OpRandomOther: {
      // 64-bit values, because the span between two 32-bit numbers can reach 4,294,967,295.
      int64_t p1 = m.Pop(), p2 = m.Pop(), p3 = m.Pop();
      int64_t lo = std::min(p1, p2), hi = std::max(p1, p2);
      int64_t r = static_cast<int32_t>(
          RandomPmRange(&s_random, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)));
      // A draw equal to the excluded value moves on by at least 1 and wraps past hi to lo: in 1 to
      // 5, a draw of 5 with a step of 2 gives 7 and then 7 - 5 = 2.
      if (r == p3) {
        int64_t top = std::max<int64_t>(1, hi - lo - 1);
        // The span fits 32 bits unsigned: the range draw takes it as is.
        r += RandomPmRange(&s_random, 1, static_cast<uint32_t>(top));
        if (r > hi) r -= hi - lo + 1;
      }
      m.Push(static_cast<int32_t>(r));
      break;
    }
    case OpFadeCategory: {
      int32_t index = m.Pop();
      float gain = static_cast<float>(m.Pop()) * 0.01f;
      int32_t ms = m.Pop();
      // The category fade stops the program on values outside its ranges.
      if (index < 0 || index >= int32_t(SND_CATEGORIES) || !(gain >= 0.0f && gain <= 1.0f) ||
          ms < 0) {
        m.error = true;
        break;
      }
      SndSetCategoryGain(uint32_t(index), uint32_t(ms), gain);
      break;
    }
    case OpFadeOcclusion: {
      // No range check is needed as in OpFadeCategory, since SndOcclusionFade clamps the gain: 250
      // percent acts as 1.0.
      float gain = static_cast<float>(m.Pop()) * 0.01f;
      uint32_t ms = static_cast<uint32_t>(m.Pop());
      SndOcclusionFade(ms, gain);
      break;
    }
    case OpSetDistance:
      v.distanceScale = static_cast<float>(m.Pop()) * 12.0f;
      break;
    case OpSetSignal: {
      uint32_t key = static_cast<uint32_t>(m.Pop());
      int32_t value = m.Pop();
      if (!SetSignal(x, key, value)) m.error = true;
      break;
    }
    case OpGetSignal: {
      KeyValue* kv = FindSignal(x, static_cast<uint32_t>(m.Pop()));
      // A signal that was never set reads as 0, so a script cannot tell it from one set to 0.
      m.Push(kv ? kv->value : 0);
      break;
    }
    case OpSetVar: {
      // Popped in a statement of its own because C++ leaves the order of argument evaluation open;
      // two pops inside one call could swap id and value.
      uint32_t id = static_cast<uint32_t>(m.Pop());
      SndSetVar(id, static_cast<uint32_t>(m.Pop()));
      break;
    }
    case OpGetVar:
      m.Push(static_cast<int32_t>(SndGetVar(static_cast<uint32_t>(m.Pop()))));
      break;
    default:
      // Run has already turned away opcodes of length 0, so one that arrives here is in range but
      // has no case.
      EDASSERTMSG(false, "SndScript: an opcode without a case");
  }
  return false;
}

uint32_t Run(CSndScriptContext* x) {
  Prune(x);
  const Array<uint8_t>& code = x->c->code;
  Machine m{x};
  for (uint32_t counter = 1; x->pc < code.Count();) {
    ByteReader r(code.Data() + x->pc, code.Count() - x->pc);
    uint32_t op = 0;
    r.U8(&op);
    uint32_t length = SndScriptOpLength(op);
    // Length 0 marks an unknown opcode. The second test catches operands cut off by the end of the
    // code: OpPushInt needs 4 more bytes, so with 2 left the script ends.
    if (length == 0 || length - 1 > r.Left()) {
      x->pc = SND_SCRIPT_PC_ENDED;
      break;
    }
    uint32_t next = x->pc + length;
    uint32_t delay = 0;
    uint32_t at = x->pc;
    m.error = false;
    bool returns = Execute(m, op, r, &next, &delay);
    // Leaving here keeps the pc that the callback set; going on would overwrite it with next.
    if (x->pc != at) break;  // a callback stopped or restarted the script
    x->pc = m.error ? SND_SCRIPT_PC_ENDED : next;
    if (returns) return delay;
    // Ends a script that executes SND_SCRIPT_RUN_LIMIT instructions in one run without waiting; a
    // jump loop with no wait would otherwise never return to the caller.
    if (++counter >= SND_SCRIPT_RUN_LIMIT + 1) {
      x->pc = SND_SCRIPT_PC_ENDED;
      break;
    }
  }
  // 0 is returned only when nothing plays any more. Until then the caller is asked back, so that
  // later runs can prune what has ended.
  return IsIdle(x) ? 0 : SND_SCRIPT_ENDED_POLL_MS;
}

// The text "ab", 0, "cd", 0 gives offsets 0 and 3. As the loader adds a 0 of its own, text that is
// already terminated ends up with one extra, empty name.
void SplitNames(CSndScriptCode* c) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < c->nameText.Count(); ++i) {
    if (c->nameText[i] != 0) continue;
    c->names.Add(start);
    start = i + 1;
  }
  c->names.SetCapacity(c->names.Count(), c->names.Count());
}

}  // namespace

// Lengths include the opcode byte and must agree with what Execute reads: one byte for variables,
// two for jumps, four for a pushed integer.
uint32_t SndScriptOpLength(uint32_t op) {
  switch (op) {
    case OpLoadVar:
    case OpStoreVar:
      return 2;
    case OpPushInt:
      return 5;
    case OpJumpIfZero:
    case OpJumpIfNonZero:
    case OpJump:
      return 3;
    default:
      return op < SND_SCRIPT_OPS ? 1 : 0;
  }
}

HSndScriptCode SndScriptLoad(const wchar* path, HandleRec* riff) {
  EDASSERTMSG(path && riff, "SndScriptLoad: no path or file");
  auto* c = new CSndScriptCode();
  // An encoded archive name has no directory, so the folder stays empty and Resolve hands out the
  // names as they stand.
  if (FileNameToId(path) == 0) PathGetDir(c->folder, path, kSndScriptPathChars);

  uint32_t length = 0;
  if (const void* data = RiffFindChunk(riff, SND_SCRIPT_CHUNK_NAMES, &length)) {
    ByteReader r(data, length);
    uint32_t ch = 0;
    while (r.U16(&ch)) c->nameText.Add(static_cast<wchar>(ch));  // an odd last byte is dropped
    c->nameText.Add(0);  // completes a last name without its terminator
    RiffReleaseChunk(riff, SND_SCRIPT_CHUNK_NAMES);
  }
  SplitNames(c);

  // Without this chunk the code stays empty, and a run ends at once with a delay of 0.
  if (const void* data = RiffFindChunk(riff, SND_SCRIPT_CHUNK_CODE, &length)) {
    c->code.Append(static_cast<const uint8_t*>(data), length);
    // Code that runs past its last instruction meets this OpEnd.
    c->code.Add(OpEnd);
    RiffReleaseChunk(riff, SND_SCRIPT_CHUNK_CODE);
  }
  return HandleCreate(c, "HSndScriptCode", SND_SCRIPT_CODE_KEY);
}

HSndScriptContext SndScriptCreateContext(HSndScriptCode code, const SndVec3* position,
                                         float distance, uint32_t flags) {
  EDASSERTMSG(position, "SndScriptCreateContext: no position");
  auto* x = new CSndScriptContext();
  x->c = CodeOf(code);
  // A handle of its own lets the context outlive the caller's handle on the code.
  x->code = HandleDuplicate(code);
  // Other bits from the caller are masked off and bit 0 is always set. Every OpPlaySound returns
  // the flags to this value.
  x->initialFlags = (flags & SND_SCRIPT_CREATOR_FLAGS) | 1;
  x->desc.voice.flags = x->initialFlags;
  x->desc.voice.position = *position;
  x->desc.voice.distanceScale = distance;
  // The description starts zeroed, and a pitch of 0 is below the 0.2 that scripts may set.
  x->desc.voice.pitch = 1.0f;
  return HandleCreate(x, "HSndScriptContext", SND_SCRIPT_CONTEXT_KEY);
}

uint32_t SndScriptRun(HSndScriptContext context) {
  CSndScriptContext* x = ContextOf(context);
  // A callback may close the owner while the script runs.
  x->AddRef();
  uint32_t delay = Run(x);
  x->Release();
  return delay;
}

void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
  CSndScriptContext* x = ContextOf(context);
  // If a callback of this script makes the call, the changed pc is also what makes Run leave its
  // loop.
  x->pc = SND_SCRIPT_PC_ENDED;
  CloseSounds(x, fadeMs);
}

void SndScriptRestart(HSndScriptContext context) {
  CSndScriptContext* x = ContextOf(context);
  // Signals, the play description and the notify value survive a restart; only the position, the
  // stack and the variables are cleared below.
  CloseSounds(x, 0);
  x->pc = 0;
  x->depth = 0;
  std::memset(x->stack, 0, sizeof x->stack);
  std::memset(x->vars, 0, sizeof x->vars);
}

void SndScriptSetPosition(HSndScriptContext context, const SndVec3* position) {
  CSndScriptContext* x = ContextOf(context);
  // Stored for sounds started later; those already playing are moved one by one below.
  x->desc.voice.position = *position;
  for (HSound h : x->sounds) SndSetPosition(h, position);
}

// The gain is not stored, so it reaches only the sounds and music held now, not those the script
// starts later.
void SndScriptSetVolume(HSndScriptContext context, float gain) {
  CSndScriptContext* x = ContextOf(context);
  for (HSound h : x->sounds) SndSetVolume(h, gain);
  if (x->music) SndMusicSetVolume(x->music, gain);
}

int SndScriptTakeNotify(HSndScriptContext context) {
  CSndScriptContext* x = ContextOf(context);
  if (!x->notify) return 0;
  x->notify = 0;
  return 1;
}

int32_t SndScriptGetNotifyValue(HSndScriptContext context) {
  return ContextOf(context)->notifyValue;
}

// Gives the first value that is not 0, in list order; 0 means that no sound had one.
float SndScriptGetInstanceValue(HSndScriptContext context) {
  CSndScriptContext* x = ContextOf(context);
  for (HSound h : x->sounds) {
    float value = SndGetInstanceValue(h);
    if (value != 0.0f) return value;
  }
  return 0.0f;
}

void SndScriptSetSignal(HSndScriptContext context, uint32_t key, uint32_t value) {
  CSndScriptContext* x = ContextOf(context);
  // A full table is only logged here and the script runs on, while OpSetSignal ends the script in
  // the same case.
  if (!SetSignal(x, key, static_cast<int32_t>(value))) {
    LogMsg(2, "SndScriptSetSignal (key 0x%08x): the script holds %u signals", key,
           SND_SCRIPT_MAX_SIGNALS);
  }
}

void SndScriptSeedRandom(uint32_t seed) { RandomPmSeed(&s_random, seed); }

// The pointers lead into the code object and last only as long as it does.
SndScriptCodeInfo SndScriptGetCodeInfo(HSndScriptCode code) {
  CSndScriptCode* c = CodeOf(code);
  return SndScriptCodeInfo{c->code.Count(), c->names.Count(), c->code.Data(), c->folder};
}

const wchar* SndScriptGetName(HSndScriptCode code, uint32_t index) {
  CSndScriptCode* c = CodeOf(code);
  return index < c->names.Count() ? &c->nameText[c->names[index]] : nullptr;
}

void SndScriptGetState(HSndScriptContext context, SndScriptState* state) {
  CSndScriptContext* x = ContextOf(context);
  *state = SndScriptState{};
  state->pc = x->pc;
  state->depth = x->depth;
  std::memcpy(state->stack, x->stack, sizeof x->stack);
  std::memcpy(state->vars, x->vars, sizeof x->vars);
  state->initialFlags = x->initialFlags;
  state->mode3dCache = x->mode3dCache;
  // Points into the context, and the sound and music handles are copied without duplicating them,
  // so the snapshot owns nothing and must not outlive the context.
  state->desc = &x->desc;
  state->soundCount = x->sounds.Count();
  for (uint32_t i = 0; i < x->sounds.Count(); ++i) state->sounds[i] = x->sounds[i];
  state->music = x->music;
  state->signalCount = x->signals.Count();
  state->notify = x->notify;
  state->notifyValue = x->notifyValue;
}

// Unlike OpGetSignal, this tells a missing signal from one set to 0; when it is missing, *value is
// left as it was.
bool SndScriptGetSignal(HSndScriptContext context, uint32_t key, int32_t* value) {
  KeyValue* kv = FindSignal(ContextOf(context), key);
  if (kv) *value = kv->value;
  return kv != nullptr;
}

namespace {

// The instances, the cache and the front reach the scripts through their slots.
const bool s_sndScriptFilled = [] {
  SndScriptHooks* h = SndGetScriptHooks();
  h->createContext = SndScriptCreateContext;
  h->run = SndScriptRun;
  h->stop = SndScriptStop;
  h->restart = SndScriptRestart;
  h->setPosition = SndScriptSetPosition;
  h->setVolume = SndScriptSetVolume;
  h->setSignal = SndScriptSetSignal;
  h->takeNotify = SndScriptTakeNotify;
  h->getInstanceValue = SndScriptGetInstanceValue;
  h->notifyValue = SndScriptGetNotifyValue;
  SndGetCacheHooks()->scriptLoad = SndScriptLoad;
  SndGetHooks()->scriptSeedRandom = SndScriptSeedRandom;
  return true;
}();

}  // namespace
