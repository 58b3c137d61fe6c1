// Expansion of the delivered animation chunk: the builder's packed chunk
// against its own expanded form, the refused sections, the sound triggers'
// binding, the rotation keys, and the animation files joined from an
// in-memory archive.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/LogLines.h"
#include "support/content/Content.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// Holds copies of what one call of MdlExpandAnimation gave, so a test can look at them after the
// call's own arrays are gone.
struct Expanded {
  bool ok = false;
  uint32_t animationWord = 0;
  std::vector<uint8_t> chunk, points;
  std::vector<std::string> log;
};

// The log is collected from just before the call and read right after it, so it holds that call's
// messages. The file list the call may fill is dropped here; the tests of joined files go through
// ExpandModel.
Expanded Expand(const ContentBytes& packed, const wchar* name = u"model.mdl") {
  Expanded e;
  Array<uint8_t> out, points, files;
  LogLines log;
  e.ok = MdlExpandAnimation(packed.data(), uint32_t(packed.size()), &out, name, &e.animationWord, &points, nullptr,
                            &files);
  e.log = log.Lines();
  e.chunk.assign(out.begin(), out.end());
  e.points.assign(points.begin(), points.end());
  return e;
}

// Copies the bytes out because a float in the chunk need not lie on a 4-byte boundary: a bone's
// track head is 6 bytes long and shifts what follows it.
float F(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Every byte equal except the rotation keys, which agree within their
// quantising; the header's flags are the packed chunk's, section bits included.
void ExpectSameAnimation(const std::vector<uint8_t>& got, const ContentModel& m) {
  // The flags at bytes 8 to 11 are taken over from the packed chunk before comparing, as expansion
  // keeps them while the builder's own expanded form may differ there.
  const ContentModelFile expanded = ContentModelExpanded(m);
  ContentBytes want = *expanded.Chunk(4001);
  const ContentBytes packed = *ContentModelDelivered(m).Chunk(3001);
  std::copy(packed.begin() + 8, packed.begin() + 12, want.begin() + 8);
  // A failing ASSERT leaves this helper but not the test that called it. It has to come before the
  // loops below, which index both buffers by the same position.
  ASSERT_EQ(got.size(), want.size());
  std::vector<uint8_t> rotation(got.size(), 0);  // 1 where a rotation float starts, 2 inside it
  if (const ContentModelPlace* bones = expanded.Place(4001, ContentModelSection::Bones)) {
    // The 16-byte bone records stand together first; the tracks follow, bone by bone, which is why
    // the walk starts past all the records.
    size_t at = bones->offset + 16 * m.bones.size();
    for (const auto& b : m.bones) {
      // A bone's tracks are a 6-byte head, 16 bytes per translation, the rotation times and then
      // the rotation values. For the first bone of Rich(), with 4 translations and 2 rotations,
      // the values start 6 + 64 + 8 = 78 bytes in.
      at += 6 + 16 * b.translations.size() + 4 * b.rotations.size();
      for (size_t i = 0; i < 16 * b.rotations.size(); ++i) rotation[at + i] = i % 4 ? 2 : 1;
      // The times were already passed above, so 16 of a rotation's 20 bytes are left to skip, then
      // 16 bytes per scale key.
      at += 20 * b.rotations.size() - 4 * b.rotations.size() + 16 * b.scales.size();
    }
  }
  // Bytes marked 2 are passed over, since the float read at the mark 1 before them covers them.
  for (size_t i = 0; i < got.size(); ++i) {
    if (!rotation[i]) {
      ASSERT_EQ(got[i], want[i]) << "at byte " << i;
    } else if (rotation[i] == 1) {
      // The components are compared with their signs, so a key that came back negated would fail
      // here although it is the same rotation.
      EXPECT_NEAR(F(&got[i]), F(&want[i]), 3e-4) << "at byte " << i;
    }
  }
}

// The square root of one half, so that {0, kH, 0, kH} has length 1: 0.5 + 0.5.
const float kH = 0.70710678f;

// Every section present, with three sequences (one id twice) and triggers
// on both of those, on the first and on the reserved id.
ContentModel Rich() {
  // Starts from the arm and replaces or fills in sections. Other tests take this model as a valid
  // base and break one thing in it, so it has to stay one that expands.
  ContentModel m = ContentModelArm();
  m.animationWord = 0xF2;
  m.finalPopCount = 3;
  m.texTransformWord = 9;
  m.points = {{0, {1, 2, 3}}, {2, {4, 5, 6}}};
  m.linkPoints = {{}};
  m.linkPoints[0][0] = 7;
  // Two keys share the time 100 on purpose: equal times are accepted, while a falling time is
  // refused, as BrokenChunksAreRefused shows. The step to 5000000 is far beyond what 16 bits can
  // hold.
  m.bones[0].translations = {{0, {1, 0, 0}}, {100, {2, 0, 0}}, {100, {3, 0, 0}}, {5000000, {4, 0, 0}}};
  m.bones[0].scales = {{7, {1, 1, 1}}};
  m.bones[0].rotations = {{0, {0, kH, 0, kH}}, {3, {0.5f, 0.5f, 0.5f, 0.5f}}};
  m.visibilityTracks = {{3, 1, {0, 10, 20}}};
  m.events = {{5, 1}, {9, 2}};
  m.sequences = {{0, 5, 0, 100, 0, 1, 10, 11}, {0, 7, 100, 200, 1, 2, 0, 0}, {0, 7, 200, 300, 2, 2, 0, 0}};
  m.deformers = {{1, 7, 0, {1, 2}}};
  // The first number is the index of the bound sequence, the second the time. The triggers must
  // stand in the order expansion gives, by index and then signed time (-5 before 20), because the
  // result is compared byte by byte with this order.
  m.soundTriggers = {{0, 10, 1, 2, {1, -2, 3}}, {2, -5, 3, 4, {}}, {2, 20, 5, 6, {}}, {0x10000, 0, 7, 8, {}}};
  m.keyedNames = {{1, 2, 3}};
  ContentModelTexTransform t;
  t.values = {1, 2, 3};
  t.key = 4;
  t.translations = {{0, {0, 1, 0}}, {40, {0, 2, 0}}};
  t.scales = {{0, {1, 1, 1}}};
  m.texTransforms = {t};
  m.colourTracks = {{1, {{0, {1, 2, 3, 4}}}}};
  m.cloudScaleTracks = {{2, {{0, {5, 6, 7, 8}}, {9, {1, 1, 1, 1}}}}};
  m.floatTracks = {{3, {{4, 0.5f}}}};
  m.byteTracks = {{4, {{1, 2}, {3, 4}}}};
  m.fourFloatTracks = {{5, {{6, {1, 2, 3, 4}}}}};
  m.attachments = {{10, 0, 1}, {0x7FFFFFFF, 0, 2}};
  return m;
}

TEST(MdlExpandAnimation, BuilderSamplesComeBackAsTheBuilderExpandsThem) {
  // The wide form stores the occurrence in two bytes instead of one, which changes the packed
  // records.
  ContentModel wide = Rich();
  wide.wideSoundTriggers = true;
  const std::pair<const char*, ContentModel> samples[] = {
      {"triangle", ContentModelTriangle()}, {"arm", ContentModelArm()}, {"every section", Rich()},
      {"21-byte sound triggers", wide}};
  for (const auto& [name, m] : samples) {
    SCOPED_TRACE(name);
    const Expanded e = Expand(*ContentModelDelivered(m).Chunk(3001));
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(e.log.empty());
    ExpectSameAnimation(e.chunk, m);
    EXPECT_EQ(e.animationWord, m.animationWord);
    // A point takes 16 bytes: one 32-bit word and three floats. The two points of Rich() give 32.
    EXPECT_EQ(e.points.size(), 16 * m.points.size());
  }
}

// Chunk 4007 carries the points and 4012 the animation word, through the whole file.
TEST(MdlExpandAnimation, CollisionChunksGetPointsAndWord) {
  const ContentModel m = Rich();
  const ContentModelFile delivered = ContentModelDelivered(m);
  const ContentBytes bytes = ContentRiffChunks(2, delivered.chunks);
  HRiff in = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
  ASSERT_TRUE(in);
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  EXPECT_EQ(MdlExpandChunks(u"model.mdl", in, bloated, collision), 1);
  // Copies the chunk before releasing it. A missing chunk leaves a null pointer and a count of 0,
  // which gives an empty vector and nothing to release.
  auto chunk = [](HRiff riff, uint32_t id) {
    uint32_t n = 0;
    const auto* p = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &n));
    std::vector<uint8_t> v(p, p + n);
    if (p) RiffReleaseChunk(riff, id);
    return v;
  };
  const ContentModelFile wantCollision = ContentModelCollision(m);
  EXPECT_EQ(chunk(collision, 4007), *wantCollision.Chunk(4007));
  EXPECT_EQ(chunk(collision, 4012), *wantCollision.Chunk(4012));
  ExpectSameAnimation(chunk(bloated, 4001), m);
  // The contents were copied into vectors above, so closing the files here takes nothing away from
  // the checks.
  for (HRiff h : {in, bloated, collision}) HandleClose(h);
}

// Sound triggers bind to the first sequence of their id plus their
// occurrence; the reserved id without a sequence gets index 0x10000 and
// time 0; the others without one are dropped; the kept ones are sorted by
// index, then signed time, equal keys in record order.
TEST(MdlExpandAnimation, SoundTriggersBindBySequenceId) {
  ContentModel m = ContentModelTriangle();
  // Id 5 is at index 0 and id 7 at indices 1 and 2, so occurrence 1 of id 7 means index 1 + 1 = 2.
  m.sequences = {{0, 5}, {0, 7}, {0, 7}};
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "21-byte" : "20-byte");
    ContentModelFile delivered = ContentModelDelivered(m);
    ContentBytes packed = *delivered.Chunk(3001);
    // Raw records: time, id, occurrence, name.
    struct Raw {
      int32_t time;
      uint32_t id, occurrence, name;
    };
    // Eight records, of which six are kept. Id 9 has no sequence, and occurrence 2 of id 7 would
    // be index 3, past the end; these two are dropped and logged in record order. The names 1 to 8
    // tell the records apart after sorting.
    const Raw raws[] = {{50, 7, 1, 1}, {-3, 7, 1, 2}, {8, 5, 0, 3}, {99, 0xD3BDF2C9, 0, 4},
                        {1, 9, 0, 5},  {1, 7, 2, 6},  {1, 5, 0, 7}, {8, 5, 0, 8}};
    // The header flags gain the section; it comes right after the sequences.
    packed[9] |= 0x02;
    ContentBytes section;
    // Appends a 32-bit value, lowest byte first.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) section.push_back(uint8_t(v >> (8 * i))); };
    // The count is in the low half and 0x10000 marks the wide records: eight wide ones give
    // 0x10008.
    u32(uint32_t(std::size(raws)) | (wide ? 0x10000 : 0));
    u32(0);
    for (const Raw& r : raws) {
      u32(uint32_t(r.time));
      u32(r.id);
      // The occurrence is the one field whose size differs. With it a record is 4 + 4 + 1 + 1 + 4
      // + 6 = 20 bytes, or 21 when the zero high byte follows.
      section.push_back(uint8_t(r.occurrence));
      if (wide) section.push_back(0);
      section.push_back(uint8_t(r.name));
      u32(r.name * 100);
      // Six equal bytes make three 16-bit values of name * 0x101, for example 0x0303 for name 3. A
      // reader that is off by one byte would pick up something else in the fields before them.
      for (int i = 0; i < 6; ++i) section.push_back(uint8_t(r.name));
    }
    // Appending at the end puts the section in its right place because the triangle has nothing
    // after its sequences.
    packed.insert(packed.end(), section.begin(), section.end());
    const Expanded e = Expand(packed);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.log, (std::vector<std::string>{"Model (model.mdl): Sound effect missing sequence 9:0",
                                               "Model (model.mdl): Sound effect missing sequence 7:2"}));
    // Stops here on a wrong count, as the loop below reads six indices and six records without
    // further checks.
    ASSERT_EQ(MdlGet(e.chunk.data(), MdlAnimHeader::soundTriggerCount), 6u);
    // The triangle has one bone with no keys and no other sections.
    const size_t at = MdlAnimHeader::SIZE + 16 * m.points.size() + 16 + 6 + 3 * MdlSequence::SIZE;
    // Records 3 and 8 tie at index 0 and time 8 and keep their order. At index 2 the time -3 comes
    // before 50, which an unsigned comparison would turn round. The reserved record's time of 99
    // has become 0.
    const uint32_t wantIndex[] = {0, 0, 0, 2, 2, 0x10000};
    const int32_t wantTime[] = {1, 8, 8, -3, 50, 0};
    const uint32_t wantName[] = {7, 3, 8, 2, 1, 4};
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(ByteGetU32(e.chunk.data() + at + 4 * k), wantIndex[k]);
      // The six 4-byte indices stand together first, 24 bytes, and the records follow them.
      const uint8_t* rec = e.chunk.data() + at + 24 + MdlSoundTrigger::SIZE * k;
      EXPECT_EQ(MdlGet(rec, MdlSoundTrigger::timeOffset), wantTime[k]);
      EXPECT_EQ(MdlGet(rec, MdlSoundTrigger::soundName), wantName[k]);
      EXPECT_EQ(MdlGet(rec, MdlSoundTrigger::value), wantName[k] * 100);
      EXPECT_EQ(MdlGet(rec, MdlSoundTrigger::z), int16_t(wantName[k] * 0x101));
    }
    EXPECT_EQ(e.chunk.size(), at + 24 + 6 * MdlSoundTrigger::SIZE);
  }
}

// Refused chunks leave the output as it was; the ones of 4 bytes or fewer write nothing.
TEST(MdlExpandAnimation, BrokenChunksAreRefused) {
  const ContentModel m = Rich();
  const ContentBytes good = *ContentModelDelivered(m).Chunk(3001);
  ContentModel decreasing = m;
  decreasing.bones[0].translations = {{10, {1, 0, 0}}, {5, {1, 0, 0}}};
  ContentModel manyVisibilityKeys = ContentModelTriangle();
  // 65,536 is one more than a 16-bit count can hold.
  manyVisibilityKeys.visibilityTracks = {{0, 0, std::vector<uint32_t>(65536, 1)}};
  ContentModel manyFloatTracks = ContentModelTriangle();
  // 256 is one more than a count of one byte can hold.
  manyFloatTracks.floatTracks.resize(256);
  ContentBytes trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* name;
    ContentBytes chunk;
    bool ok;
  };
  // A chunk of 4 bytes counts as success although it yields nothing; from 5 bytes on, a chunk too
  // short to be read is refused.
  const Case cases[] = {
      {"4 bytes", ContentBytes(good.begin(), good.begin() + 4), true},
      {"43 bytes", ContentBytes(good.begin(), good.begin() + 43), false},
      {"5 bytes", ContentBytes(good.begin(), good.begin() + 5), false},
      {"cut short", ContentBytes(good.begin(), good.end() - 1), false},
      {"a byte after the last section", trailing, false},
      {"decreasing key times", *ContentModelDelivered(decreasing).Chunk(3001), false},
      {"65,536 visibility keys", *ContentModelDelivered(manyVisibilityKeys).Chunk(3001), false},
      {"256 float tracks", *ContentModelDelivered(manyFloatTracks).Chunk(3001), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Array<uint8_t> out, points, files;
    // Two bytes are put in beforehand so that a partial append, or an output cleared on failure,
    // would show in the count below.
    out.Append(reinterpret_cast<const uint8_t*>("ab"), 2);
    uint32_t word = 0;
    EXPECT_EQ(MdlExpandAnimation(k.chunk.data(), uint32_t(k.chunk.size()), &out, u"m", &word, &points, nullptr,
                                 &files),
              k.ok);
    EXPECT_EQ(out.Count(), 2u);
    EXPECT_EQ(points.Count(), 0u);
  }
}

// A deformer section present with a count of 0 fails.
TEST(MdlExpandAnimation, EmptyDeformerSectionFails) {
  ContentModel m = ContentModelTriangle();
  m.deformers = {{1, 7, 0, {}}};
  ContentBytes packed = *ContentModelDelivered(m).Chunk(3001);
  // The chunk must expand before it is changed, so that the failure below can come from the zero
  // count and not from the rest of the model.
  ASSERT_TRUE(Expand(packed).ok);
  // The deformer section is the last one: its count, then one 16-byte head.
  packed.resize(packed.size() - 16);
  // With the head gone, the last four bytes are the count. The header flag still announces the
  // section, so it is present but empty.
  for (int i = 1; i <= 4; ++i) packed[packed.size() - i] = 0;
  EXPECT_FALSE(Expand(packed).ok);
}

// Random rotations come back within one quantising step of each angle as
// the same rotation, in one hemisphere with the key before.
TEST(MdlExpandAnimation, RotationsRoundTrip) {
  // The fixed seed gives the same keys on each run with the same standard library.
  std::mt19937 rng(7);
  std::normal_distribution<float> normal;
  ContentModel m = ContentModelTriangle();
  m.bones.resize(1);
  std::vector<ContentVec4> want;
  for (uint32_t k = 0; k < 500; ++k) {
    // Four normal values scaled to length 1 give a rotation with no preferred direction, so the
    // keys spread over the whole range of angles.
    ContentVec4 q{normal(rng), normal(rng), normal(rng), normal(rng)};
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q) v /= len;
    m.bones[0].rotations.push_back({k, q});
    want.push_back(q);
  }
  const Expanded e = Expand(*ContentModelDelivered(m).Chunk(3001));
  ASSERT_TRUE(e.ok);
  // Passes the header, the points, the one bone record, its 6-byte head and the 500 key times. The
  // bone has no translation keys, so the rotation values come straight after the times.
  const uint8_t* q = e.chunk.data() + MdlAnimHeader::SIZE + 16 * m.points.size() + 16 + 6 + 4 * want.size();
  const uint8_t* before = nullptr;
  for (size_t k = 0; k < want.size(); ++k, q += 16) {
    float dot = 0, side = 0;
    for (int i = 0; i < 4; ++i) {
      // A quaternion and its negation are the same rotation, so the product with the wanted key
      // may be near 1 or near -1; its size is what counts.
      dot += F(q + 4 * i) * want[k][size_t(i)];
      // The sign is checked against the decoded key before. The first key has none, so its last
      // component is taken instead, which means comparing it with the identity (0, 0, 0, 1).
      side += before ? F(q + 4 * i) * F(before + 4 * i) : (i == 3 ? F(q + 12) : 0);
    }
    EXPECT_GT(std::fabs(dot), 1 - 1e-6) << "key " << k;
    // Neighbouring keys on the same side let a blend between them take the shorter way round.
    EXPECT_GE(side, 0) << "key " << k;
    before = q;
    // The builder's angle words decode to the same words' angles.
    const auto words = ContentModelRotationWords(want[k]);
    float back[4];
    // Decodes a single key with no neighbour to choose a sign by, so again the size of the product
    // is compared.
    MdlRotationFromWords(words.data(), back);
    float d2 = 0;
    for (int i = 0; i < 4; ++i) d2 += back[i] * want[k][size_t(i)];
    EXPECT_GT(std::fabs(d2), 1 - 1e-6) << "key " << k;
  }
}

}  // namespace

// ---- Animation files ----------------------------------------------------------------------

namespace {

std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// A model and its animation files in an in-memory default archive.
class AnimArchive {
 public:
  AnimArchive() {
    uint32_t error = 0;
    handle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, &error, nullptr);
    FileSetDefaultArchive(handle_);
  }
  ~AnimArchive() { HandleClose(handle_); }
  // Stores both forms of an animation file.
  void Add(uint32_t id, const ContentModel& m) {
    // Stream 0 holds the delivered form and stream 2 the expanded one. Joining needs stream 2:
    // with stream 0 alone the file counts as not found.
    mem.Add(id, 0, ContentModelDelivered(m).Bytes());
    mem.Add(id, 2, ContentModelExpanded(m).Bytes());
  }
  MemArchive mem;

 private:
  HArchive handle_ = nullptr;
};

struct Combined {
  int result = 0;
  std::vector<uint8_t> animation, files;
  std::vector<std::string> log;
};

// Runs a whole model file through MdlExpandChunks. The name matters beyond the messages: listed
// disk names are resolved from its folder, and a list that leads back to the model is recognised
// by it. The default is an id name, to go with the archive.
Combined ExpandModel(const ContentModel& m, std::u16string name = IdName(0x100)) {
  Combined c;
  const ContentBytes bytes = ContentModelDelivered(m).Bytes();
  HRiff delivered = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  LogLines log;
  c.result = MdlExpandChunks(name.c_str(), delivered, bloated, collision);
  c.log = log.Lines();
  // A chunk that was not written comes back empty, which the tests use to see that no file was
  // joined.
  auto chunk = [](HRiff riff, uint32_t chunkId) {
    uint32_t n = 0;
    const auto* p = static_cast<const uint8_t*>(RiffFindChunk(riff, chunkId, &n));
    std::vector<uint8_t> v(p, p + n);
    if (p) RiffReleaseChunk(riff, chunkId);
    return v;
  };
  c.animation = chunk(bloated, 4001);
  c.files = chunk(bloated, 4008);
  for (HRiff h : {delivered, bloated, collision}) HandleClose(h);
  return c;
}

// Builds an arm with the given ids and event counts. Events are numbered on through the sequences:
// {{5, 1}, {9, 2}} gives event times 5000, 9000 and 9001, with ranges 0 to 1 and 1 to 3. The
// ranges are stored as bytes, so the total must stay at 255 or below.
ContentModel WithSequences(std::vector<std::pair<uint32_t, uint32_t>> idsAndEvents) {
  ContentModel m = ContentModelArm();
  m.sequences.clear();
  m.events.clear();
  for (const auto& [id, events] : idsAndEvents) {
    ContentModelSequence s;
    s.id = id;
    s.start = id * 1000;
    s.firstEvent = uint8_t(m.events.size());
    for (uint32_t e = 0; e < events; ++e) m.events.push_back({id * 1000 + e, uint8_t(id)});
    s.endEvent = uint8_t(m.events.size());
    m.sequences.push_back(s);
  }
  return m;
}

// What the joining tests compare of a sequence. File 0 is the model itself and the joined files
// count from 1 in the order of chunk 4008; end is one past the last event.
struct Seq {
  uint32_t file, id, first, end;
  bool operator==(const Seq&) const = default;
};

// Walks the expanded chunk to its sequences, as their place depends on the sizes of the sections
// before them. A model with visibility tracks would throw the walk off.
std::vector<Seq> Sequences(const std::vector<uint8_t>& chunk, std::vector<uint32_t>* eventTimes = nullptr) {
  const uint32_t n = MdlGet(chunk.data(), MdlAnimHeader::sequenceCount);
  const uint32_t events = MdlGet(chunk.data(), MdlAnimHeader::eventCount);
  // Points, link points, bones and their tracks; no visibility tracks.
  std::vector<Seq> out;
  MdlCursor r(chunk.data(), uint32_t(chunk.size()));
  r.Take(MdlAnimHeader::SIZE);
  r.TakeArray(MdlGet(chunk.data(), MdlAnimHeader::pointCount), 16);
  r.TakeArray(MdlGet(chunk.data(), MdlAnimHeader::linkPointCount), 24);
  const uint32_t bones = MdlGet(chunk.data(), MdlAnimHeader::boneCount);
  r.TakeArray(bones, 16);
  for (uint32_t b = 0; b < bones; ++b) {
    // The head holds three 16-bit counts, for translations, rotations and scales. A rotation takes
    // 20 bytes, 4 for the time and 16 for the values.
    const uint8_t* h = r.Take(6);
    r.TakeArray(ByteGetU16(h), 16);
    r.TakeArray(ByteGetU16(h + 2), 20);
    r.TakeArray(ByteGetU16(h + 4), 16);
  }
  const uint8_t* ev = r.TakeArray(events, 5);
  if (eventTimes) {
    // An event takes 5 bytes, but the times stand together in front, so they are 4 bytes apart and
    // the single bytes follow after the last time.
    for (uint32_t e = 0; e < events; ++e) eventTimes->push_back(ByteGetU32(ev + 4 * e));
  }
  const uint8_t* seq = r.TakeArray(n, MdlSequence::SIZE);
  for (uint32_t s = 0; s < n; ++s, seq += MdlSequence::SIZE)
    out.push_back({MdlGet(seq, MdlSequence::animationFile), MdlGet(seq, MdlSequence::id),
                   MdlGet(seq, MdlSequence::firstEvent), MdlGet(seq, MdlSequence::endEvent)});
  return out;
}

TEST(MdlCombineAnimFiles, SequencesOfEveryFileJoinByIdEarliestFileFirst) {
  AnimArchive archive;
  ContentModel model = WithSequences({{5, 1}, {9, 2}});
  model.animationFiles = {IdName(0x101), IdName(0x102)};
  archive.Add(0x101, WithSequences({{5, 3}, {7, 1}}));
  archive.Add(0x102, WithSequences({{7, 2}, {8, 1}}));
  std::vector<uint32_t> times;
  const Combined c = ExpandModel(model);
  EXPECT_EQ(c.result, 1);
  EXPECT_TRUE(c.log.empty());
  // The model's own 5 wins over the one in 0x101, and the 7 of 0x101 over the one in 0x102. The
  // events of the losing sequences go with them, and the rest are renumbered: id 9 had 1 to 3 in
  // the model and now has 3 to 5.
  EXPECT_EQ(Sequences(c.animation, &times),
            (std::vector<Seq>{{0, 5, 0, 1}, {1, 7, 1, 2}, {2, 8, 2, 3}, {0, 9, 3, 5}}));
  EXPECT_EQ(times, (std::vector<uint32_t>{5000, 7000, 8000, 9000, 9001}));
  EXPECT_EQ(c.files, ContentModelStringList({IdName(0x101), IdName(0x102)}));
}

TEST(MdlCombineAnimFiles, RefusedFilesAreSkippedWithTheirMessage) {
  const ContentModel good = WithSequences({{7, 0}});
  ContentModel otherSkeleton = good, otherVisibility = good, oneBone = good, manyKeys = good;
  otherSkeleton.skeletonSignature = 1;
  otherVisibility.visibilitySignature = 1;
  oneBone.bones.resize(1);
  manyKeys.visibilityTracks = {{0, 0, std::vector<uint32_t>(65536, 1)}};
  // One extra byte after the last section makes the expanded chunk longer than its counts account
  // for.
  ContentModelFile trailing = ContentModelExpanded(good);
  trailing.AppendToChunk(4001, {0});
  struct Case {
    const char* name;
    std::function<void(MemArchive&)> place;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no expanded stream", [&](MemArchive& a) { a.Add(0x101, 0, ContentModelDelivered(good).Bytes()); },
       {"MdlBloat: unable to find anim file 0x101"}},
      {"no data", [&](MemArchive& a) {
         a.Add(0x101, 2, ContentModelExpanded(good).Bytes());
         a.FailReads(0x101, 2, true);
       },
       {"MdlBloat: unable to lock file 101"}},
      {"not a chunked file", [&](MemArchive& a) { a.Add(0x101, 2, {1, 2, 3, 4, 5, 6, 7, 8}); },
       {"failed to create riff"}},
      {"a byte after the walk", [&](MemArchive& a) { a.Add(0x101, 2, trailing.Bytes()); },
       {"MdlBloat: Parse error"}},
      {"65,536 visibility keys", [&](MemArchive& a) { a.Add(0x101, 2, ContentModelExpanded(manyKeys).Bytes()); },
       {"PartialSkeleton decomp error", "MdlBloat: Parse error"}},
      {"another skeleton", [&](MemArchive& a) { a.Add(0x101, 2, ContentModelExpanded(otherSkeleton).Bytes()); },
       {"MdlBloat: Model signatures differ"}},
      {"another bone count", [&](MemArchive& a) { a.Add(0x101, 2, ContentModelExpanded(oneBone).Bytes()); },
       {"MdlBloat: Animation counts differ"}},
      {"another visibility", [&](MemArchive& a) { a.Add(0x101, 2, ContentModelExpanded(otherVisibility).Bytes()); },
       {"MdlBloat: Vis signatures differ"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new archive for each case keeps the file of one case from being found in the next.
    AnimArchive archive;
    k.place(archive.mem);
    ContentModel model = WithSequences({{5, 0}});
    model.animationFiles = {IdName(0x101)};
    const Combined c = ExpandModel(model);
    std::vector<std::string> want = k.log;
    // Whatever the reason for the refusal, this line with the file's id closes the messages.
    want.push_back("failed to combine skeleton 0x000101");
    // Whatever the file layer logs of its own comes first.
    ASSERT_GE(c.log.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(c.log.end() - ptrdiff_t(want.size()), c.log.end()), want);
    // A refused file does not fail the model: it is still expanded, with its own sequences and
    // without a file list.
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(c.files.empty());
    EXPECT_EQ(Sequences(c.animation), (std::vector<Seq>{{0, 5, 0, 0}}));
  }
}

TEST(MdlCombineAnimFiles, NestedListsFollowDepthFirstAndEachFileJoinsOnce) {
  {
    SCOPED_TRACE("A names B, B names C");
    AnimArchive archive;
    ContentModel model = WithSequences({{1, 0}});
    // A is the model, 0x100; B is 0x101 and C is 0x102. C is reached through B's list alone.
    model.animationFiles = {IdName(0x101)};
    ContentModel b = WithSequences({{2, 0}});
    b.animationFiles = {IdName(0x102)};
    archive.Add(0x101, b);
    archive.Add(0x102, WithSequences({{3, 0}}));
    const Combined c = ExpandModel(model);
    EXPECT_EQ(c.files, ContentModelStringList({IdName(0x101), IdName(0x102)}));
    EXPECT_EQ(Sequences(c.animation), (std::vector<Seq>{{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}}));
  }
  {
    SCOPED_TRACE("A names B, B names A and B");
    AnimArchive archive;
    ContentModel model = WithSequences({{1, 0}});
    model.animationFiles = {IdName(0x101)};
    ContentModel b = WithSequences({{2, 0}});
    b.animationFiles = {IdName(0x100), IdName(0x101)};
    // The model is stored too, so that its absence from the result comes from having been visited
    // already and not from a failed lookup.
    archive.Add(0x100, model);
    archive.Add(0x101, b);
    const Combined c = ExpandModel(model);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.files, ContentModelStringList({IdName(0x101)}));
  }
  {
    SCOPED_TRACE("256 names");
    AnimArchive archive;
    ContentModel model = WithSequences({{1, 0}});
    // The names run from 0x200 to 0x2FF. The first 255 are joined and the last one, 0x2FF, is
    // refused and logged.
    for (uint32_t k = 0; k < 256; ++k) {
      model.animationFiles.push_back(IdName(0x200 + k));
      archive.Add(0x200 + k, WithSequences({{10 + k, 0}}));
    }
    const Combined c = ExpandModel(model);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.log, (std::vector<std::string>{"MdlBloat: too many animation files",
                                               "failed to combine skeleton 0x0002ff"}));
    ASSERT_GE(c.files.size(), 4u);
    EXPECT_EQ(ByteGetU32(c.files.data()), 255u);
    // One sequence of the model's own and one from each of the 255 joined files.
    EXPECT_EQ(MdlGet(c.animation.data(), MdlAnimHeader::sequenceCount), 256u);
  }
}

// Events past index 255 cannot be named by the records' bytes: the
// sequences they belong to keep none.
TEST(MdlCombineAnimFiles, EventsPastTheByteIndexAreDroppedOnce) {
  AnimArchive archive;
  // The model's 200 events leave room for 55 more. Id 3 would end at 260 and loses its 60 events,
  // while id 4 still fits and ends at 240, so one sequence without room does not stop the later
  // ones.
  ContentModel model = WithSequences({{1, 100}, {2, 100}});
  model.animationFiles = {IdName(0x101)};
  archive.Add(0x101, WithSequences({{3, 60}, {4, 40}}));
  const Combined c = ExpandModel(model);
  EXPECT_EQ(c.log, (std::vector<std::string>{"skeleton exceeds maximum events after combination"}));
  EXPECT_EQ(Sequences(c.animation),
            (std::vector<Seq>{{0, 1, 0, 100}, {0, 2, 100, 200}, {1, 3, 200, 200}, {1, 4, 200, 240}}));
  EXPECT_EQ(MdlGet(c.animation.data(), MdlAnimHeader::eventCount), 240u);
}

// Lists that name nothing usable: another version, absolute and missing disk names.
TEST(MdlCombineAnimFiles, ListsOfAnotherVersionAndBadDiskNamesJoinNothing) {
  AnimArchive archive;
  // This file could be joined, so an empty result in the version case is due to the list and not
  // to a missing file.
  archive.Add(0x101, WithSequences({{7, 0}}));
  {
    SCOPED_TRACE("version 2");
    ContentModel model = WithSequences({{5, 0}});
    model.animationFiles = {IdName(0x101)};
    ContentModelFile delivered = ContentModelDelivered(model);
    ASSERT_TRUE(delivered.SetField(3005, 0, 2, 4));
    const ContentBytes bytes = delivered.Bytes();
    HRiff in = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
    HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
    // Called directly, because ExpandModel builds the file from the model again and would lose the
    // changed version.
    EXPECT_EQ(MdlExpandChunks(IdName(0x100).c_str(), in, bloated, collision), 1);
    uint32_t n = 0;
    // No list chunk is written at all, and the expansion still succeeds.
    EXPECT_EQ(RiffFindChunk(bloated, 4008, &n), nullptr);
    for (HRiff h : {in, bloated, collision}) HandleClose(h);
  }
  struct Case {
    const char* name;
    std::u16string listed;
    std::string shown;
  };
  const Case cases[] = {{"absolute", u"C:\\anims\\walk.mdl", "C:\\anims\\walk.mdl"},
                        {"rooted", u"\\anims\\walk.mdl", "\\anims\\walk.mdl"},
                        {"missing", u"walk.mdl", "walk.mdl"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContentModel model = WithSequences({{5, 0}});
    model.animationFiles = {k.listed};
    const Combined c = ExpandModel(model, u"models\\knight.mdl");
    EXPECT_EQ(c.result, 1);
    ASSERT_EQ(c.log.size(), 2u);
    // Searching backwards from position 0 tests whether the text starts with the prefix.
    EXPECT_EQ(c.log[0].rfind("MdlBloat: unable to find anim file ", 0), 0u) << c.log[0];
    // The name is looked for anywhere in the message, so a folder put in front of it is allowed.
    EXPECT_NE(c.log[0].find(k.shown), std::string::npos) << c.log[0];
    EXPECT_EQ(c.log[1].rfind("failed to combine skeleton ", 0), 0u) << c.log[1];
    EXPECT_TRUE(c.files.empty());
  }
}

// Disk names join the folder of the file that lists them, and 4008 shows
// them relative to the model.
TEST(MdlCombineAnimFiles, DiskFilesJoinByPathsRelativeToTheListingFile) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char pattern[] = "/tmp/xq-anim-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string posix = pattern;
  std::filesystem::create_directories(posix + "/models/anims");
  wchar dir[OS_MAX_PATH];
  ASSERT_TRUE(OsPathFromPosix(pattern, dir, OS_MAX_PATH));
  // A disk file holds the expanded chunks and, for its own list, chunk 3005.
  auto put = [&](const std::string& name, const ContentModel& m) {
    ContentModelFile file = ContentModelDisk(m);
    const ContentModelFile delivered = ContentModelDelivered(m);
    if (const ContentBytes* list = delivered.Chunk(3005)) file.chunks.push_back({3005, *list});
    const ContentBytes bytes = file.Bytes();
    std::ofstream(posix + "/models/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  ContentModel walk = WithSequences({{7, 1}});
  // Found beside walk.mdl in the anims folder, not in the model's folder, although the model is
  // where the expansion started.
  walk.animationFiles = {u"run.mdl"};
  put("anims/walk.mdl", walk);
  put("anims/run.mdl", WithSequences({{8, 2}}));
  ContentModel model = WithSequences({{5, 1}});
  model.animationFiles = {u"anims\\walk.mdl"};
  const Combined c = ExpandModel(model, std::u16string(dir) + u"\\models\\knight.mdl");
  // Removed before the checks, which need nothing from the disk, so a failing check leaves no
  // folder behind.
  std::filesystem::remove_all(posix);
  EXPECT_EQ(c.result, 1);
  EXPECT_TRUE(c.log.empty());
  EXPECT_EQ(Sequences(c.animation), (std::vector<Seq>{{0, 5, 0, 1}, {1, 7, 1, 2}, {2, 8, 2, 4}}));
  // run.mdl is shown with the anims folder, which its own listing did not mention.
  EXPECT_EQ(c.files, ContentModelStringList({u".\\anims\\walk.mdl", u".\\anims\\run.mdl"}));
}

TEST(MdlCombineAnimFiles, SequencesPastTheLimitAreCut) {
  AnimArchive archive;
  std::vector<std::pair<uint32_t, uint32_t>> own, other;
  for (uint32_t id = 1; id <= 30000; ++id) own.push_back({id, 0});
  // 30,000 and 35,536 sequences make 65,536, one more than the limit of 65,535. The ids do not
  // overlap, so none is lost as a duplicate and the one that is cut is the highest, 65536.
  for (uint32_t id = 30001; id <= 65536; ++id) other.push_back({id, 0});
  ContentModel model = WithSequences(own);
  model.animationFiles = {IdName(0x101)};
  archive.Add(0x101, WithSequences(other));
  const Combined c = ExpandModel(model);
  EXPECT_EQ(c.log, (std::vector<std::string>{"skeleton exceeds maximum sequences after combination"}));
  const std::vector<Seq> seqs = Sequences(c.animation);
  ASSERT_EQ(seqs.size(), 65535u);
  EXPECT_EQ(seqs.back().id, 65535u);
}

}  // namespace

