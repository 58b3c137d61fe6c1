// The texture-stage pass builder: splits an ordered list of input stages (a
// texture with a combine code and an optional extra colour input each) into
// passes of stage records within per-pass record limits, folding extra inputs
// into texture stages where the combine algebra allows it.
//
// The builder replays the passes before the wanted one to know where it
// starts, so the back end asks for passes 0, 1, 2, ... in order and echoes
// the counts it got.
#include "Engine/Graphics/GrMatInternal.h"

#include <vector>

// Indexed by combine code: the code that gives the same result once the two operands have changed
// places. LeadingExtra needs it when it moves a later stage ahead of the group's first. Read it
// through Exchanged, which keeps the index inside the table.
const uint8_t g_grCombineExchanged[GR_COMBINE_CODES + 1] = {
    0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
};

// A pass is a run of stage records closed by one whose alphaOp is GR_PASS_END, so even this
// single-stage default needs room for two records.
void GrPassDefault(GrPassRecord out[2]) {
  out[0] = {16, 0, 16, 0, -1, -1, -1, -1, -1};
  out[1] = {0, 0, GR_PASS_END, 0, -1, -1, -1, -1, -1};
}

namespace {

uint32_t Exchanged(uint32_t code) { return code <= GR_COMBINE_CODES ? g_grCombineExchanged[code] : 24; }
bool Replaces(uint32_t code) { return code <= 2; }
// Only these codes let stages be combined with each other first and blended with the result of
// earlier passes afterwards: x op (a op b) equals (x op a) op b.
bool Associative(uint32_t code) { return code == 3 || code == 13; }
bool Foldable(uint32_t code) { return code == 3 || code == 4 || code == 6 || code == 13; }
// Codes whose blend reads the alpha the stages leave.
bool NeedsAlpha(uint32_t code) { return code > 15 || Exchanged(code) > 15 || code == 11 || code == 12; }

// The tests run in order, so a stage with several extra flags takes the first match: add wins over
// alpha blend, then modulate, then modulate 2x.
uint32_t ExtraCode(uint32_t flags) {
  if (flags & GR_STAGE_EXTRA_ADD) return 3;
  if (flags & GR_STAGE_EXTRA_BLEND_ALPHA) return 7;
  if (flags & GR_STAGE_EXTRA_MODULATE) return 13;
  if (flags & GR_STAGE_EXTRA_MODULATE2X) return 14;
  return GR_STAGE_CODE_NONE;
}

// A set of stages of the current group, by index within the group.
struct StageSet {
  // `size` counts the set members, so Add and Remove change it only when membership really
  // changes. Indices must be below the n given to Reset; nothing checks them.
  std::vector<bool> in;
  uint32_t size = 0;
  void Reset(uint32_t n) {
    in.assign(n, false);
    size = 0;
  }
  bool Has(uint32_t s) const { return in[s]; }
  void Add(uint32_t s) {
    if (!in[s]) in[s] = true, ++size;
  }
  void Remove(uint32_t s) {
    if (in[s]) in[s] = false, --size;
  }
  bool Empty() const { return size == 0; }
};

// Lowest returns it when no stage fits, and EndPass hands it to Emit so that the end record takes
// no stage out of a set.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Run cuts the stages into groups that one combine code can fold and places each group's stages
// round by round: a leading extra, a texture stage, a trailing extra. A pass may span several
// groups, and a group several passes. Passes before the wanted one are replayed with the same
// decisions but only counted, so limits_ must hold their true record counts.
class Builder {
 public:
  Builder(uint32_t n, const uint32_t* codes, const uint32_t* flags, uint32_t wanted, uint32_t* limits,
          GrPassRecord* records)
      : n_(n), codes_(codes), flags_(flags), wanted_(wanted), limits_(limits), out_(records) {}

  GrStageResult Run(int* lastPass) {
    *lastPass = 0;
    if (n_ == 0) return GR_STAGE_IMPOSSIBLE;
    for (uint32_t i = 0; i < n_; ++i)
      if (codes_[i] > 15) return GR_STAGE_IMPOSSIBLE;
    while (group_ < n_) {
      if (!ScanGroup()) return GR_STAGE_IMPOSSIBLE;
      // A pass that is still open from the previous group keeps its blend code; only a fresh pass
      // takes the code of the group's first stage.
      if (r_ == 0) b_ = codes_[group_];
      x_ = 0;
      while (!t_.Empty() || !o_.Empty() || !e_.Empty() || !u_.Empty()) {
        if (!Limit()) return GR_STAGE_IMPOSSIBLE;
        const uint32_t before = r_;
        if (!LeadingExtra() || !TextureStage() || !TrailingExtra()) return GR_STAGE_IMPOSSIBLE;
        if (PassEnds()) {
          // A pass of nothing but its end record would repeat for ever.
          if (r_ == 0) return GR_STAGE_IMPOSSIBLE;
          bool done = false;
          if (!EndPass(lastPass, &done)) return GR_STAGE_IMPOSSIBLE;
          if (done) return GR_STAGE_OK;
        } else if (r_ == before) {
          return GR_STAGE_IMPOSSIBLE;  // no stage could be placed
        }
      }
      group_ += length_;
    }
    // Every stage placed without the last pass ending: cannot happen with a
    // scan that ends the pass at the last stage.
    return GR_STAGE_IMPOSSIBLE;
  }

 private:
  uint32_t Limit() const { return limits_[p_]; }
  // The other members of A = E or T (and the stages with only an extra
  // input, which would otherwise be left out of the pass that ends first).
  bool AEmpty() const {
    for (uint32_t s = 0; s < length_; ++s)
      if (e_.Has(s) || t_.Has(s) || o_.Has(s)) return false;
    return true;
  }
  // True when nothing but the unfoldable stage waits. PassEnds then closes the pass, because that
  // stage can only be placed as the first record of a pass.
  bool AMinusUEmpty() const {
    for (uint32_t s = 0; s < length_; ++s)
      if ((e_.Has(s) || t_.Has(s) || o_.Has(s)) && !u_.Has(s)) return false;
    return true;
  }
  uint32_t Lowest(const StageSet& a, const StageSet* also, const StageSet* minus) const {
    for (uint32_t s = 0; s < length_; ++s)
      if (a.Has(s) && (!also || also->Has(s)) && (!minus || !minus->Has(s))) return s;
    return kNone;
  }
  bool ReachesLast() const { return group_ + length_ >= n_; }

  bool ScanGroup() {
    const uint32_t g = group_;
    // After a replacing first stage the group's common code is that of the second stage, hence the
    // offset. Codes 0, 4, 4 form one group of three, while 4, 4 splits into two groups, because
    // without a replacing lead the code must also be associative.
    const uint32_t f = Replaces(codes_[g]) ? 1 : 0;
    stoppedAtOwnPass_ = false;
    uint32_t len = 0;
    bool unfoldableSeen = false;
    std::vector<uint8_t> kinds;  // 1 only an extra input, 0 with a texture; bit 2: extra; bit 3: unfoldable
    for (uint32_t i = g; i < n_; ++i) {
      if (i != g && (flags_[i] & GR_STAGE_OWN_PASS)) {
        stoppedAtOwnPass_ = true;
        break;
      }
      const uint32_t c = ExtraCode(flags_[i]);
      bool unfoldable = false;
      if (c != GR_STAGE_CODE_NONE) {
        // An extra input folds when it uses the group's common code, since it can then be applied
        // after the textures. The bound covers a replacing stage at the very end, which has no
        // code after it.
        const bool folds = g + f < n_ && codes_[g + f] == c && Foldable(c);
        if (!folds) {
          // A group holds at most one unfoldable stage, as only one can open a pass. Unless it
          // already leads the group it has to be moved forward, so its code needs an exchanged
          // form; otherwise it starts the next group.
          if (unfoldableSeen) break;
          if (i != g && Exchanged(codes_[i]) == GR_STAGE_CODE_NONE) break;
          unfoldable = true;
        }
      }
      if (i > g + f) {
        const uint32_t lead = codes_[g + f];
        if (codes_[i] != lead || !Foldable(lead) || (f == 0 && !Associative(lead))) break;
      }
      // Set only after every break, so a stage left to the next group doesn't count against this
      // one.
      if (unfoldable) unfoldableSeen = true;
      uint8_t kind = 0;
      if (flags_[i] & GR_STAGE_EXTRA_ONLY) {
        if (c == GR_STAGE_CODE_NONE) return false;
        kind = 1;
      } else {
        if (c != GR_STAGE_CODE_NONE) kind |= 2;
        if (unfoldable) kind |= 4;
      }
      kinds.push_back(kind);
      ++len;
    }
    length_ = len;
    t_.Reset(len), o_.Reset(len), e_.Reset(len), u_.Reset(len);
    for (uint32_t s = 0; s < len; ++s) {
      if (kinds[s] & 1) {
        o_.Add(s);
        continue;
      }
      // A textured stage with an extra input sits in both t_ and e_, so the two halves can go into
      // separate records. u_ is a subset of e_.
      t_.Add(s);
      if (kinds[s] & 2) e_.Add(s);
      if (kinds[s] & 4) u_.Add(s);
    }
    return len != 0;
  }

  // Appends one record to the current pass and takes the stage out of its set, but writes the
  // record only in the wanted pass. The lit and own-pass marks stick: every later record of the
  // pass carries them, so the end record tells about the whole pass.
  bool Emit(uint32_t colorOp, uint32_t alphaOp, uint32_t stageFlags, uint32_t s, bool withTexture) {
    if (r_ >= Limit()) return false;
    if (p_ == wanted_) {
      GrPassRecord& rec = out_[r_];
      rec = {0, int32_t(colorOp), int32_t(alphaOp), 0, -1, 0, -1, -1, -1};
      uint32_t f = stageFlags;
      if (ownPassMark_) f |= GR_STAGE_OWN_PASS;
      if (litMark_) f |= GR_STAGE_LIT;
      rec.stageFlags = int32_t(f);
      rec.texture = withTexture ? int32_t(group_ + s) : -1;
    }
    ++r_;
    if (stageFlags & GR_STAGE_LIT) litMark_ = true;
    if (stageFlags & GR_STAGE_OWN_PASS) ownPassMark_ = true;
    if (s != kNone) {
      if (withTexture) {
        t_.Remove(s);
      } else {
        o_.Remove(s);
      }
    }
    return true;
  }

  // Tries to open a pass with a stage whose texture and extra input share one record. The
  // unfoldable stage goes first if there is one, else the lowest stage that still has both halves.
  bool LeadingExtra() {
    if (r_ != 0) return true;
    uint32_t pick;
    if (!u_.Empty()) {
      if (u_.size != 1) return false;
      pick = Lowest(u_, nullptr, nullptr);
      if (!t_.Has(pick)) return false;
    } else {
      pick = Lowest(t_, &e_, &u_);
      if (pick == kNone) return true;
    }
    if (!e_.Has(pick) || !t_.Has(pick)) return true;  // T and E share no stage
    // Placing a later stage before the replacing first one swaps the operands. x_ keeps the
    // exchanged code until TextureStage places the first stage as the second record.
    if (pick != 0 && Replaces(codes_[group_])) {
      const uint32_t x = Exchanged(codes_[group_ + pick]);
      if (x == GR_STAGE_CODE_NONE) return false;
      if (x > 15 && Limit() < 2) return true;
      x_ = x;
    }
    const uint32_t f = flags_[group_ + pick];
    const uint32_t c = ExtraCode(f);
    // Alpha is combined only if a later step reads it: the exchanged code or the pass's final
    // blend. Otherwise 16 leaves alpha out.
    const bool alpha = (x_ != 0 && NeedsAlpha(x_)) || NeedsAlpha(b_);
    if (!Emit(c, alpha ? c : 16, f, pick, true)) return false;
    // Emit took the stage out of t_ only; its extra input went into the same record, so it must
    // leave these sets too or it would be placed twice.
    e_.Remove(pick);
    u_.Remove(pick);
    return true;
  }

  bool TextureStage() {
    // The last record within the limit is kept for the end of the pass, so a limit of 3 leaves
    // room for two stages.
    if (r_ + 1 == Limit()) return true;
    uint32_t s = kNone;
    for (uint32_t i = 0; i < length_ && s == kNone; ++i)
      if ((t_.Has(i) || o_.Has(i)) && !u_.Has(i)) s = i;
    if (s == kNone) return true;
    const uint32_t code = codes_[group_ + s];
    // The first record of a pass has nothing before it to combine with, so its operation is 0; its
    // own code takes effect through b_ in the end record.
    uint32_t color = 0;
    if (r_ != 0) {
      if (r_ == 1 && x_ != 0 && !Replaces(code)) return false;
      color = code == 0 ? x_ : code;
    }
    const uint32_t alpha = (r_ != 0 || !NeedsAlpha(b_)) ? 16 : color;
    return Emit(color, alpha, flags_[group_ + s], s, t_.Has(s));
  }

  bool TrailingExtra() {
    if (r_ + 1 == Limit()) return true;
    // Extras wait until the group's foldable textures are placed. With x_ set, the second record
    // is also reserved for the exchanged first stage.
    if (Lowest(t_, nullptr, &u_) != kNone) return true;
    const uint32_t s = Lowest(e_, nullptr, &u_);
    if (s == kNone || (x_ != 0 && r_ == 1)) return true;
    const uint32_t f = flags_[group_ + s];
    const uint32_t c = ExtraCode(f);
    uint32_t color = c;
    // An extra input left over from a full pass opens the next one: its code becomes that pass's
    // blend and its own operation 0.
    if (r_ == 0) {
      if (c == GR_STAGE_CODE_NONE) return false;
      b_ = c;
      color = 0;
    }
    const uint32_t alpha = (r_ == 0 && NeedsAlpha(b_)) ? color : 16;
    if (!Emit(color, alpha, f, s, false)) return false;
    e_.Remove(s);
    u_.Remove(s);
    return true;
  }

  bool PassEnds() const {
    const bool aEmpty = AEmpty();
    if (r_ + 1 == Limit()) return true;
    if (!u_.Empty() && AMinusUEmpty()) return true;
    // A pass that blends over earlier ones may go on only within an associative group; once that
    // group is used up, the next group's code could not be folded in.
    if (!Replaces(b_) && (!Associative(b_) || aEmpty)) return true;
    if (ReachesLast() && aEmpty) return true;
    if (stoppedAtOwnPass_ && aEmpty) return true;
    return ownPassMark_;
  }

  bool EndPass(int* lastPass, bool* done) {
    if (!Emit(b_, GR_PASS_END, 0, kNone, false)) return false;
    // A replayed pass must come out at exactly the count the caller echoed, or the wanted pass
    // would start at the wrong stage.
    if (p_ < wanted_ && r_ != limits_[p_]) return false;
    if (p_ == wanted_) limits_[p_] = r_;
    const bool last = AEmpty() && ReachesLast();
    r_ = 0;
    // What remains of the group blends over this pass with the group's common code, which its last
    // stage carries.
    b_ = codes_[group_ + length_ - 1];
    x_ = 0;
    litMark_ = ownPassMark_ = false;
    if (p_ == wanted_) {
      *lastPass = last ? 1 : 0;
      *done = true;
      return true;
    }
    if (last) return false;  // asked beyond the last pass
    ++p_;
    return true;
  }

  const uint32_t n_;
  const uint32_t* codes_;
  const uint32_t* flags_;
  const uint32_t wanted_;
  uint32_t* limits_;
  GrPassRecord* out_;

  // p_ is the current pass and r_ its records so far; b_ is the blend code for its end record, and
  // x_ the pending exchanged code, 0 for none.
  uint32_t p_ = 0, r_ = 0, group_ = 0, length_ = 0, b_ = 0, x_ = 0;
  bool litMark_ = false, ownPassMark_ = false, stoppedAtOwnPass_ = false;
  StageSet t_, o_, e_, u_;
};

}  // namespace

// `limits` needs wanted + 1 entries; the wanted one goes in as a maximum and comes back as the
// count, end record included. Codes 3, 3, 3 without flags and a limit of 3 give pass 0 two stages
// and an end (3 records), then pass 1 one stage and an end (2 records, *lastPass 1).
GrStageResult GrStageBuildPass(uint32_t count, const uint32_t* codes, const uint32_t* stageFlags, uint32_t wanted,
                               uint32_t* limits, GrPassRecord* records, int* lastPass) {
  Builder builder(count, codes, stageFlags, wanted, limits, records);
  return builder.Run(lastPass);
}

// Run once per built pass: `texture` enters as an input stage index, which also selects the
// coordinate set and transform, and is overwritten with the texture number.
void GrStageCompletePass(GrPassRecord* records, uint32_t recordCount, const int32_t* coordSets,
                         const int32_t* transforms, const int32_t* textureNumbers) {
  for (uint32_t i = 0; i < recordCount; ++i) {
    GrPassRecord& rec = records[i];
    rec.programA = rec.programB = -1;
    rec.arguments = 0;
    const int32_t stage = rec.texture;
    if (stage != -1 && textureNumbers) rec.texture = textureNumbers[stage];
    // Tested after the lookup, so a stage whose texture number is -1 is treated as untextured.
    const bool textured = rec.texture != -1;
    if (!textured) {
      rec.coordSet = GR_PASS_NONE;
      rec.transform = -1;
    } else {
      rec.coordSet = coordSets[stage];
      rec.transform = transforms[stage];
    }
    if (rec.alphaOp == GR_PASS_END) continue;
    const uint32_t f = uint32_t(rec.stageFlags);
    const bool first = i == 0;
    if (textured) {
      rec.arguments |= GR_SRC_TEX_COLOR;
      if (first) {
        if (f & GR_STAGE_EXTRA_COLOR_DIFFUSE) {
          rec.arguments |= GR_SRC_FIRST_DIFFUSE_COLOR;
        } else if (f & (GR_STAGE_EXTRA_COLOR_FACTOR | GR_STAGE_EXTRA_BLEND_ALPHA)) {
          rec.arguments |= GR_SRC_FIRST_FACTOR_COLOR;
        } else {
          // With no extra input the first texture has no second operand, so any other operation is
          // reset to 0.
          rec.colorOp = 0;
        }
      }
    } else if (f & GR_STAGE_EXTRA_COLOR_DIFFUSE) {
      rec.arguments |= GR_SRC_DIFFUSE_COLOR;
    } else if (f & GR_STAGE_EXTRA_COLOR_FACTOR) {
      rec.arguments |= GR_SRC_FACTOR_COLOR;
    } else {
      rec.colorOp = 16;
    }
    // 16 means the stage leaves alpha alone, so it needs no alpha arguments.
    if (rec.alphaOp == 16) continue;
    if (textured) {
      rec.arguments |= GR_SRC_TEX_ALPHA;
      if (first) {
        if (f & GR_STAGE_EXTRA_ALPHA_DIFFUSE) {
          rec.arguments |= GR_SRC_FIRST_DIFFUSE_ALPHA;
        } else if (f & GR_STAGE_EXTRA_ALPHA_FACTOR) {
          rec.arguments |= GR_SRC_FIRST_FACTOR_ALPHA;
        } else {
          rec.alphaOp = 0;
        }
      }
    } else if (f & GR_STAGE_EXTRA_ALPHA_DIFFUSE) {
      rec.arguments |= GR_SRC_DIFFUSE_ALPHA;
    } else if (f & GR_STAGE_EXTRA_ALPHA_FACTOR) {
      rec.arguments |= GR_SRC_FACTOR_ALPHA;
    } else {
      rec.alphaOp = 16;
    }
  }
}
