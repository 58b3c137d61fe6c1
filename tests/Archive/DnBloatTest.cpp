// The bloat step: kinds of builder-made files, and expansion through
// recording expanders in the slots.
#include "Archive/ArchiveTestUtil.h"
#include "Archive/DnBloatApi.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

namespace {

// Checks how a file's bytes are sorted into kinds and how DnBloatFile passes them to the expander
// slots. The fixture saves the shared slot table, fills it with recording functions and points
// Recorder::current at its own recorder. A test sets the recorder's answer, slices and output
// first, calls Bloat, then looks at the recorded calls, the failure flag, output_ or the log. The
// recorder and output_ keep their contents between cases, so loops reset what they compare.
TEST(DnBloat, KindsOfEveryFile) {
  const ContentBytes plain = ContentPlain(300, 1);
  struct Case {
    const char* name;
    ContentBytes bytes;
    uint32_t kind;
  };
  // The chunked type is the byte after 'ffbq': those four bytes alone are plain, while a fifth
  // byte of 3 is already enough for map data, the same kind as ContentRiff(3, ...).
  const Case cases[] = {
      {"plain", plain, DN_BLOAT_PLAIN},
      {"texture", ContentAtex(16, 8, 1), DN_BLOAT_TEXTURE},
      {"terrain texture", ContentAttx(16, 16, 2), DN_BLOAT_TERRAIN_TEX},
      {"server map", ContentRiff(1, 2, 3), DN_BLOAT_SERVER_MAP},
      {"model", ContentRiff(2, 2, 3), DN_BLOAT_MODEL},
      {"map data", ContentRiff(3, 2, 3), DN_BLOAT_MAP_DATA},
      {"type 4", ContentRiff(4, 2, 3), DN_BLOAT_PLAIN},
      {"model of type 5", ContentRiff(5, 2, 3), DN_BLOAT_MODEL_5},
      {"type 6", ContentRiff(6, 2, 3), DN_BLOAT_PLAIN},
      {"type 7", ContentRiff(7, 2, 3), DN_BLOAT_PLAIN},
      {"type 8", ContentRiff(8, 2, 3), DN_BLOAT_RIFF_8},
      {"three bytes", {'A', 'T', 'E'}, DN_BLOAT_PLAIN},
      {"no bytes", {}, DN_BLOAT_PLAIN},
      {"chunked head cut before its type", {'f', 'f', 'b', 'q'}, DN_BLOAT_PLAIN},
      {"chunked head alone", {'f', 'f', 'b', 'q', 3}, DN_BLOAT_MAP_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DnBloatKind(uint32_t(c.bytes.size()), c.bytes.data()), c.kind);
    EXPECT_EQ(DnBloatIncremental(uint32_t(c.bytes.size()), c.bytes.data()),
              c.kind == DN_BLOAT_MAP_DATA ? DN_BLOAT_INCREMENTAL_MAP : 0u);
  }
}

// Expanders that record their calls and answer as the test says.
struct Recorder {
  // One text per call: expander name, id where it has one, byte count, and " cont" if it was
  // entered with a continuation set.
  std::vector<std::string> calls;
  int answer = 1;
  int slices = 0;             // further calls that leave a continuation
  ContentBytes output;        // what the texture expanders write
  // The slots are plain functions with no context argument, so they find the running test's
  // recorder through this pointer.
  static Recorder* current;
};
Recorder* Recorder::current = nullptr;

int Atex(uint32_t count, const void*, Array<uint8_t>* out, DnBloatContinuation* cont) {
  Recorder& r = *Recorder::current;
  // Must come before the next line, which overwrites the continuation that " cont" reports on.
  r.calls.push_back("atex " + std::to_string(count) + (cont && *cont ? " cont" : ""));
  // The recorder's address serves only as a non-null mark. With slices = 2 the first two calls
  // leave it set and the third clears it.
  if (cont) *cont = r.slices-- > 0 ? static_cast<void*>(&r) : nullptr;
  // Output is written once, by the call that ends the expansion; a call without a continuation
  // ends at once.
  if (!cont || !*cont) out->Append(r.output.data(), uint32_t(r.output.size()));
  return r.answer;
}
int Map(uint32_t id, uint32_t count, const void*) {
  Recorder::current->calls.push_back("map " + std::to_string(id) + " " + std::to_string(count));
  return Recorder::current->answer;
}
int Model(uint32_t id, uint32_t count, const void*, DnBloatContinuation* cont) {
  Recorder& r = *Recorder::current;
  r.calls.push_back("model " + std::to_string(id) + " " + std::to_string(count) + (cont && *cont ? " cont" : ""));
  if (cont) *cont = r.slices-- > 0 ? static_cast<void*>(&r) : nullptr;
  return r.answer;
}
int Terrain(uint32_t count, const void*, Array<uint8_t>* out) {
  Recorder& r = *Recorder::current;
  r.calls.push_back("terrain " + std::to_string(count));
  out->Append(r.output.data(), uint32_t(r.output.size()));
  return r.answer;
}

class DnBloatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *DnBloatGetExpanders();
    *DnBloatGetExpanders() = {Atex, Map, Model, Terrain};
    Recorder::current = &rec_;
  }
  // The recorder dies with the fixture, so neither the slots nor the pointer may still lead to it
  // afterwards.
  void TearDown() override {
    *DnBloatGetExpanders() = saved_;
    Recorder::current = nullptr;
  }
  bool Bloat(uint32_t id, const ContentBytes& bytes, DnBloatContinuation* cont = nullptr) {
    // Starts as true, so a DnBloatFile that never writes the flag shows up in every test that
    // expects success.
    bool failed = true;
    DnBloatFile(id, uint32_t(bytes.size()), bytes.data(), &failed, &output_, cont);
    return failed;
  }

  DnBloatExpanders saved_{};
  Recorder rec_;
  Array<uint8_t> output_;
};

TEST_F(DnBloatFileTest, EachKindReachesItsExpanderAndAFailureSetsTheFlag) {
  struct Case {
    const char* name;
    ContentBytes bytes;
    const char* call;  // the recorded call (count added), or null for none
    // False for terrain textures: their expander is called, but its refusal does not set the flag.
    bool failedWhenRefused;
  };
  const Case cases[] = {
      {"texture", ContentAtex(8, 8, 1), "atex", true},
      {"map data", ContentRiff(3, 1, 1), "map 4660", true},
      {"model", ContentRiff(2, 1, 1), "model 4660", true},
      {"model of type 5", ContentRiff(5, 1, 1), "model 4660", true},
      {"terrain texture: counts as expanded", ContentAttx(8, 8, 1), "terrain", false},
      {"plain", ContentPlain(50, 1), nullptr, false},
      {"type 8", ContentRiff(8, 1, 1), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int answer : {1, 0}) {
      rec_.calls.clear();
      rec_.answer = answer;
      output_.SetCount(0);
      // The id 0x1234 is 4660 in decimal, as the recorded texts print it.
      EXPECT_EQ(Bloat(0x1234, c.bytes), answer == 0 && c.failedWhenRefused);
      if (c.call) {
        // Stops here on a wrong count, since the next line indexes the first call.
        ASSERT_EQ(rec_.calls.size(), 1u);
        EXPECT_EQ(rec_.calls[0], std::string(c.call) + " " + std::to_string(c.bytes.size()));
      } else {
        EXPECT_TRUE(rec_.calls.empty());
      }
    }
  }
}

TEST_F(DnBloatFileTest, AContinuationReturnsEarlyAndTheNextCallGoesOn) {
  ContentBytes model = ContentRiff(2, 1, 1);
  rec_.slices = 2;
  rec_.answer = 0;  // a failure counts only once the expansion has ended
  DnBloatContinuation cont = nullptr;
  EXPECT_FALSE(Bloat(7, model, &cont));
  EXPECT_NE(cont, nullptr);
  EXPECT_FALSE(Bloat(7, model, &cont));
  EXPECT_NE(cont, nullptr);
  EXPECT_TRUE(Bloat(7, model, &cont));
  EXPECT_EQ(cont, nullptr);
  const std::string n = std::to_string(model.size());
  // The first call has no " cont" because the pointer was still null; id and size are repeated on
  // each call.
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"model 7 " + n, "model 7 " + n + " cont", "model 7 " + n + " cont"}));
}

TEST_F(DnBloatFileTest, MismatchIsLoggedForShortOrDifferentOutputNeverForEmpty) {
  const ContentBytes atex = ContentAtex(8, 8, 3);
  ContentBytes longer = atex;
  longer.insert(longer.end(), 40, 0xAB);
  ContentBytes differs = longer;
  // One flipped bit in byte 5, with the length still ample, so only the content comparison can
  // notice it.
  differs[5] ^= 1;
  struct Case {
    const char* name;
    ContentBytes bytes;
    ContentBytes output;
    bool logged;
  };
  const Case cases[] = {
      {"empty output", atex, {}, false},
      {"output beginning with the input", atex, longer, false},
      {"output equal to the input", atex, atex, false},
      {"shorter output", atex, ContentBytes(atex.begin(), atex.end() - 1), true},
      {"output differing in its first bytes", atex, differs, true},
      {"terrain texture, shorter output", ContentAttx(8, 8, 3), {1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.output = c.output;
    output_.SetCount(0);
    LogCollector log;
    // The expander answers 1 throughout: a mismatch is logged but does not count as a failure.
    EXPECT_FALSE(Bloat(0x2a, c.bytes));
    EXPECT_EQ(log.Has("2:Bloating mismatch 0x2a type "), c.logged);
  }
}

TEST_F(DnBloatFileTest, UnexpectedChunkedTypesAreLoggedAndStored) {
  struct Case {
    uint32_t type;
    const char* text;
  };
  // Types 4, 6 and 7 are of the plain kind, yet unlike plain bytes they are reported.
  const Case cases[] = {
      {1, "2:Server map 0x77 type 1"},
      {4, "2:Invalid riff type 0x77 type 4"},
      {6, "2:Invalid riff type 0x77 type 6"},
      {7, "2:Invalid riff type 0x77 type 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LogCollector log;
    output_.SetCount(0);
    EXPECT_FALSE(Bloat(0x77, ContentRiff(c.type, 2, 5)));
    EXPECT_TRUE(log.Has(c.text));
    // No failure together with empty output means the file is stored as it is.
    EXPECT_TRUE(output_.IsEmpty());
  }
  // Calls are not cleared in the loop, so this covers all four types.
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(DnBloatFileTest, AnEmptySlotStoresTheFileUnchanged) {
  *DnBloatGetExpanders() = {};
  // One file for each kind that has a slot; types 2 and 5 share the model slot.
  for (const ContentBytes& bytes : {ContentAtex(4, 4, 1), ContentRiff(3, 1, 1), ContentRiff(2, 1, 1),
                                    ContentRiff(5, 1, 1), ContentAttx(4, 4, 1)}) {
    LogCollector log;
    EXPECT_FALSE(Bloat(1, bytes));
    EXPECT_TRUE(output_.IsEmpty());
    EXPECT_TRUE(LogCollector::texts().empty());
  }
}

}  // namespace
