// The stage shader: a material's passes compiled into fixed-function
// texture-stage, sampler and render-state blocks for the state cache.
#include "Base/rtl/AssertApi.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"

#include <bit>
#include <cstring>

namespace {

// Texture operations the host layer does not name.
constexpr uint32_t kTopAddSmooth = 11, kTopBlendTextureAlpha = 13, kTopBlendTextureAlphaPm = 15,
                   kTopBlendCurrentAlpha = 16, kTopModulateAlphaAddColor = 18, kTopBumpEnvMap = 22;
constexpr uint32_t kTaComplement = 0x10;
constexpr uint32_t kTtffProjected = 0x100;
constexpr uint32_t kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3;
constexpr uint32_t kFillWireframe = 2;
constexpr int32_t kNone = -1;

// Swap a stage's two arguments, complement the layer's argument, and turn on the alpha test in the
// render block; CompileRenderBlock reads the last, SetOperation the first two.
enum : uint8_t { kExchange = 0x1, kComplement = 0x2, kAlphaTest = 0x4 };
// Additive and multiplying blends would tint the fogged frame with the
// device's colour; they fade towards the colour that leaves it unchanged.
enum : uint8_t { kFogDevice = 0, kFogBlack, kFogWhite, kFogGrey };
// Indexed by the kFog* values. Entry 0 is a placeholder: SetUpPass passes kFogDevice on as a flag,
// and Dx9ApplyPassRenderBlock then takes the device's own colour instead.
constexpr uint32_t kFogColors[] = {0, 0x00000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu};
// One combine code in two forms: as a blend with the frame buffer when the end record carries it,
// and as a texture operation when a stage record does.
struct Code {
  uint8_t src, dst;   // frame-buffer blend factors
  uint8_t op;         // single-stage texture operation, 0 none
  uint8_t flags;
  uint8_t fog;        // kFog*: the fog colour the blend needs
};
constexpr uint8_t ONE = HOST_GFX_BLEND_ONE, ZERO = HOST_GFX_BLEND_ZERO, SA = HOST_GFX_BLEND_SRCALPHA,
                  ISA = HOST_GFX_BLEND_INVSRCALPHA, SC = HOST_GFX_BLEND_SRCCOLOR, ISC = HOST_GFX_BLEND_INVSRCCOLOR,
                  DC = HOST_GFX_BLEND_DESTCOLOR;
// Indexed by combine code, so the order of rows is fixed. Code 13, for example, multiplies: as a
// frame blend it is source times destination, as a stage it is MODULATE, and white fog leaves the
// frame as it was. A row whose op is 0 works as a frame blend alone; CompileStage refuses it.
constexpr Code kCodes[GR_COMBINE_CODES] = {
    {ONE, ZERO, HOST_GFX_TOP_SELECTARG1, 0, kFogDevice},            // 0
    {ONE, ZERO, 0, kAlphaTest, kFogDevice},                         // 1
    {ONE, ZERO, 0, kAlphaTest, kFogDevice},                         // 2
    {ONE, ONE, HOST_GFX_TOP_ADD, 0, kFogBlack},                     // 3
    {SA, ONE, 0, kAlphaTest, kFogBlack},                            // 4
    {ONE, SA, kTopModulateAlphaAddColor, kAlphaTest, kFogBlack},    // 5
    {ONE, ISC, kTopAddSmooth, 0, kFogBlack},                        // 6
    {SA, ISA, kTopBlendTextureAlpha, kAlphaTest, kFogDevice},       // 7
    {ISA, SA, 0, kAlphaTest, kFogDevice},                           // 8
    {SC, ISC, 0, 0, kFogBlack},                                     // 9
    {ISC, SC, 0, 0, kFogWhite},                                     // 10
    {ONE, ISA, kTopBlendTextureAlphaPm, 0, kFogBlack},              // 11
    {ISA, ONE, 0, kAlphaTest, kFogBlack},                           // 12
    {DC, ZERO, HOST_GFX_TOP_MODULATE, 0, kFogWhite},                // 13
    {DC, SC, HOST_GFX_TOP_MODULATE2X, 0, kFogGrey},                 // 14
    {ZERO, ISC, HOST_GFX_TOP_MODULATE, kComplement, kFogBlack},     // 15
    {ZERO, ONE, HOST_GFX_TOP_SELECTARG2, 0, kFogDevice},            // 16
    {ONE, ZERO, 0, kAlphaTest, kFogDevice},                         // 17
    {ONE, ZERO, 0, kAlphaTest, kFogDevice},                         // 18
    {SA, ONE, kTopModulateAlphaAddColor, kExchange | kAlphaTest, kFogBlack},  // 19
    {ONE, SA, 0, kAlphaTest, kFogBlack},                            // 20
    {SA, ISA, kTopBlendCurrentAlpha, kAlphaTest, kFogDevice},       // 21
    {ISA, SA, kTopBlendCurrentAlpha, kExchange | kAlphaTest, kFogDevice},  // 22
    {ZERO, ZERO, kTopBumpEnvMap, 0, kFogDevice},                    // 23
};
// kKeepAlpha as an alpha operation passes the current alpha through, and the cut-out search in
// CompileRenderBlock skips such records.
constexpr int32_t kBump = 23, kKeepAlpha = 16;

// Up to 64 states with values; written out as masks and values, states at
// their defaults left out.
struct BlockBuilder {
  // Bit s % 32 of word s / 32 tells whether value[s] counts; a value whose bit is clear is
  // ignored.
  uint32_t mask[2] = {};
  uint32_t value[64] = {};
  void Set(uint32_t state, uint32_t v) {
    mask[state / 32] |= 1u << (state % 32);
    value[state] = v;
  }
  // Appends the masks, then the values in ascending state order, the order in which ApplyBlock
  // takes them back. A state equal to its default may be dropped because ApplyBlock restores what
  // a block leaves out. A state without a default stays in. The builder's own masks are thinned on
  // the way.
  template <typename DefaultOf>
  void Emit(uint32_t masks, DefaultOf def, std::vector<uint32_t>* out) {
    for (uint32_t s = 0; s < 32 * masks; ++s) {
      uint32_t d;
      // d is compared after def has succeeded, since a failed lookup leaves it unset.
      if ((mask[s / 32] >> (s % 32) & 1) && def(s, &d) && d == value[s]) mask[s / 32] &= ~(1u << (s % 32));
    }
    for (uint32_t m = 0; m < masks; ++m) out->push_back(mask[m]);
    for (uint32_t s = 0; s < 32 * masks; ++s)
      if (mask[s / 32] >> (s % 32) & 1) out->push_back(value[s]);
  }
};

// The input-source bits of one channel (colour or alpha): the new layer's
// texture, diffuse, factor and complement bits, then the current side's.
struct ChannelBits {
  uint32_t texture, diffuse, factor, complement, currentDiffuse, currentFactor, currentComplement;
};
// Each alpha bit is the colour bit shifted left by one, so one arguments word describes both
// channels and SetOperation can serve either.
constexpr ChannelBits kColorBits = {0x1, 0x10, 0x4, 0x40, 0x400, 0x100, 0x1000};
constexpr ChannelBits kAlphaBits = {0x2, 0x20, 0x8, 0x80, 0x800, 0x200, 0x2000};

// A channel's operation and its two arguments (the states op, op + 1, op + 2).
void SetOperation(BlockBuilder* tss, uint32_t stage, uint32_t in, const Code& code, const ChannelBits& b,
                  uint32_t opState) {
  // When several source bits are set the first match wins: texture, then diffuse, then factor.
  // With none set the layer is the result of the stage before.
  uint32_t layer = in & b.texture ? HOST_GFX_TA_TEXTURE : in & b.diffuse ? HOST_GFX_TA_DIFFUSE
                 : in & b.factor ? HOST_GFX_TA_TFACTOR : HOST_GFX_TA_CURRENT;
  EDASSERTMSG(stage || layer != HOST_GFX_TA_CURRENT, "Dx9StageShader: the first stage takes the current value");
  // The two complements cancel out. Code 15 complements its layer by itself, so with arguments
  // 0x41 the colour channel reads the plain texture, and with 0x1 the complemented one.
  if (bool(in & b.complement) != bool(code.flags & kComplement)) layer |= kTaComplement;
  uint32_t current = in & b.currentDiffuse ? HOST_GFX_TA_DIFFUSE : in & b.currentFactor ? HOST_GFX_TA_TFACTOR
                   : HOST_GFX_TA_CURRENT;
  if (in & b.currentComplement) current |= kTaComplement;
  // Codes 19 and 22 need the arguments the other way round: the current value goes into the first
  // argument and the layer into the second.
  const bool exchange = code.flags & kExchange;
  tss->Set(opState, code.op);
  tss->Set(opState + 1, exchange ? current : layer);
  tss->Set(opState + 2, exchange ? layer : current);
}

// An option the lookup does not fill in reads as 0.
uint32_t Option(const Dx9Device* device, uint32_t option) {
  uint32_t v = 0;
  Dx9GetOption(device, option, &v);
  return v;
}

bool ValidCode(int32_t code) { return code >= 0 && code < int32_t(GR_COMBINE_CODES); }

// One texture stage's blocks; false when the device cannot do it in one stage.
bool CompileStage(const Dx9Device* device, uint32_t stage, const GrPassRecord& r, std::vector<uint32_t>* out) {
  // The codes index kCodes below, so their range is checked first.
  if (!ValidCode(r.colorOp) || (r.alphaOp != kKeepAlpha && !ValidCode(r.alphaOp))) return false;
  bool bump = r.colorOp == kBump || r.alphaOp == kBump;
  if (bump && (device->adapter.compatFlags & DX9_COMPAT_NO_BUMP_ENV)) return false;
  const uint32_t in = uint32_t(r.arguments), flags = uint32_t(r.stageFlags);
  BlockBuilder tss, samp;

  // No single texture operation matches this code. The false return makes
  // Dx9StageShaderCompilePass ask for a pass with fewer records, which can move the layer into a
  // frame-buffer blend.
  if (!kCodes[r.colorOp].op) return false;
  SetOperation(&tss, stage, in, kCodes[r.colorOp], kColorBits, HOST_GFX_TSS_COLOROP);
  if (r.alphaOp == kKeepAlpha) {
    // SELECTARG2 hands on the second argument. The argument states are left out of the block and
    // so take their defaults, where the second argument is the current value.
    tss.Set(HOST_GFX_TSS_ALPHAOP, HOST_GFX_TOP_SELECTARG2);
  } else {
    if (!kCodes[r.alphaOp].op) return false;
    SetOperation(&tss, stage, in, kCodes[r.alphaOp], kAlphaBits, HOST_GFX_TSS_ALPHAOP);
  }

  const uint32_t features = device->adapter.features;
  // Option 12 at 1 asks for anisotropic filtering and linear mip filtering on stages whose flags
  // do not.
  const bool option12 = Option(device, 12) == 1;
  samp.Set(HOST_GFX_SAMP_MAGFILTER, kFilterLinear);
  // Bump stages stay with linear minification whatever the flags or the option say.
  if ((features & DX9_FEATURE_ANISO_4) && !bump && ((flags & 0x2000) || option12)) {
    samp.Set(HOST_GFX_SAMP_MINFILTER, kFilterAnisotropic);
    // The enclosing test has established 4, so the highest level the adapter reports is taken,
    // with 4 as the floor.
    samp.Set(HOST_GFX_SAMP_MAXANISOTROPY, features & DX9_FEATURE_ANISO_16 ? 16 : features & DX9_FEATURE_ANISO_8 ? 8 : 4);
  } else {
    samp.Set(HOST_GFX_SAMP_MINFILTER, kFilterLinear);
  }
  // Flag 0x10000 overrules every request for linear mip filtering, the device-wide option
  // included.
  bool linearMip = (device->shaderOption || (flags & 0x20000) || option12) && !(flags & 0x10000);
  samp.Set(HOST_GFX_SAMP_MIPFILTER, linearMip ? kFilterLinear : kFilterPoint);
  // The bias state takes the bit pattern of a float, not a converted integer: -0.5f goes in as
  // 0xBF000000. With both flags set the negative bias wins; with neither, the state is left to its
  // default.
  if (flags & 0x8000)
    samp.Set(HOST_GFX_SAMP_MIPMAPLODBIAS, std::bit_cast<uint32_t>(-0.5f));
  else if (flags & 0x4000)
    samp.Set(HOST_GFX_SAMP_MIPMAPLODBIAS, std::bit_cast<uint32_t>(0.5f));

  // Projection and clamping matter to a sampled texture alone. An axis without its clamp flag is
  // left out and takes the sampler's default address mode.
  if (r.texture != kNone) {
    if (flags & 0x1000) {
      EDASSERTMSG((flags & GR_STAGE_GENERATED) && r.coordSet < 0, "Dx9StageShader: projection without generated coordinates");
      tss.Set(HOST_GFX_TSS_TEXTURETRANSFORMFLAGS, kTtffProjected);
    }
    if (flags & 0x80) samp.Set(HOST_GFX_SAMP_ADDRESSU, HOST_GFX_TADDRESS_CLAMP);
    if (flags & 0x100) samp.Set(HOST_GFX_SAMP_ADDRESSV, HOST_GFX_TADDRESS_CLAMP);
  }
  // The stage number is bound into the lookup because stage 0 has other defaults than the rest and
  // state 11 defaults to the stage number. The stage block goes before the sampler block, as
  // SetUpPass reads them.
  tss.Emit(1, [stage](uint32_t s, uint32_t* v) { return Dx9StageStateDefault(stage, s, v); }, out);
  samp.Emit(1, Dx9SamplerStateDefault, out);
  return true;
}

// Builds the one render-state block of a pass. The end record's colorOp is the blend with the
// frame buffer; the records before it matter here for the cut-out flag alone.
void CompileRenderBlock(const GrPassRecord* records, uint32_t count, uint32_t stateFlags, std::vector<uint32_t>* out) {
  const GrPassRecord& end = records[count - 1];
  BlockBuilder rs;
  const int32_t blend = end.colorOp;
  // Code 0 is opaque, so it writes no blend states and the defaults apply; a code outside the
  // table is treated alike.
  if (blend != 0 && ValidCode(blend)) {
    const Code& code = kCodes[blend];
    rs.Set(HOST_GFX_RS_ALPHABLENDENABLE, 1);
    rs.Set(HOST_GFX_RS_SRCBLEND, code.src);
    rs.Set(HOST_GFX_RS_DESTBLEND, code.dst);
    if (code.flags & kAlphaTest) {
      bool cutOut = false;
      // Starts at the last stage, count - 2, and walks back to the nearest one that changes alpha:
      // its texture decides whether the result counts as cut out.
      for (uint32_t i = count - 1; i-- > 0;) {
        if (records[i].alphaOp != kKeepAlpha) {
          cutOut = records[i].stageFlags & 0x40000;
          break;
        }
      }
      // The reference for "enough alpha": 0 lets every pixel through, 1 drops just those with
      // alpha 0. Codes 2 and 8 weigh alpha the other way, so the test is mirrored: code 8 gets 255
      // - 1 = 254 with LESSEQUAL and drops alpha 255, where its source factor is zero anyway. Code
      // 2 gets 127, or 63 for a cut-out.
      uint32_t v = blend == 5 ? 0 : cutOut ? 192 : (blend == 1 || blend == 2) ? 128 : 1;
      bool below = blend == 2 || blend == 8;
      rs.Set(HOST_GFX_RS_ALPHATESTENABLE, 1);
      rs.Set(HOST_GFX_RS_ALPHAREF, below ? 255 - v : v);
      rs.Set(HOST_GFX_RS_ALPHAFUNC, below ? HOST_GFX_CMP_LESSEQUAL : HOST_GFX_CMP_GREATEREQUAL);
    }
  }
  rs.Set(HOST_GFX_RS_CULLMODE, stateFlags & 0x4 ? HOST_GFX_CULL_CCW : stateFlags & 0x8 ? HOST_GFX_CULL_CW : HOST_GFX_CULL_NONE);
  // The stencil passes only work with the stencil test on; every other
  // block leaves it out and so turns it off again.
  const uint32_t stencil = stateFlags & 0x3800000;
  // The first matching bit decides. The last branch also serves ordinary passes, where the
  // operation has no effect because the stencil test stays off.
  if (stateFlags & 0x800000)
    rs.Set(HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_INCRSAT);
  else if (stateFlags & 0x1000000)
    rs.Set(HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_DECRSAT);
  else if (stateFlags & 0x2000000)
    rs.Set(HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_LESS);
  else
    rs.Set(HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_REPLACE);
  if (stencil) rs.Set(HOST_GFX_RS_STENCILENABLE, 1);
  // The wireframe bit is read from the end record's stageFlags, not from the pass's stateFlags.
  if (end.stageFlags & 0x400000) rs.Set(HOST_GFX_RS_FILLMODE, kFillWireframe);
  rs.Emit(2, Dx9RenderStateDefault, out);
}

// Where the parts of pass p's program start.
struct PassView {
  // The pointers lead into the shader's program vector, so a view is void once another pass is
  // compiled into it. n counts the end record too.
  uint32_t blend, passFlags, vsFlags, n;
  const int32_t *descriptors, *textures, *transforms;
  const uint32_t* blocks;   // stage and sampler blocks of each record, then the render block
};
// The layout Dx9StageCompileRecords writes: three header words, three arrays of n words, then the
// blocks. With n = 3 the descriptors begin at word 3, the textures at 6, the transforms at 9 and
// the blocks at 12.
PassView View(const Dx9StageShader& s, uint32_t pass) {
  const uint32_t* p = s.program.data() + s.start[pass];
  PassView v{p[0], p[1], p[2], s.recordCount[pass], nullptr, nullptr, nullptr, nullptr};
  v.descriptors = reinterpret_cast<const int32_t*>(p + 3);
  v.textures = v.descriptors + v.n;
  v.transforms = v.textures + v.n;
  v.blocks = p + 3 + 3 * v.n;
  return v;
}
// A block does not store its length; it follows from the masks, one value per set bit. A mask of
// 0x3E has five bits, so that block is 1 + 5 = 6 words.
uint32_t BlockWords(const uint32_t* block, uint32_t masks) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < masks; ++i) bits += uint32_t(std::popcount(block[i]));
  return masks + bits;
}

}  // namespace

// Appends one pass to the program. count includes the end record, so there are count - 1 texture
// stages. On false the program has the size it came with.
bool Dx9StageCompileRecords(const Dx9Device* device, uint32_t pass, uint32_t stateFlags, const GrPassRecord* records,
                            uint32_t count, std::vector<uint32_t>* program) {
  EDASSERTMSG(count >= 2, "Dx9StageShader: a pass without a stage");
  const GrPassRecord& end = records[count - 1];
  if (end.programA != kNone || end.programB != kNone) return false;
  uint32_t passFlags = 0;
  // The first pass does not get this flag, and a textured record with GR_STAGE_LIT takes it away
  // again below.
  if (pass && (stateFlags & 0x44000000)) passFlags |= DX9_PASS_DEPTH_LESSEQUAL;
  // The mask contains the two bits that make CompileRenderBlock count the stencil up or down, so
  // those passes leave the colour alone.
  if (stateFlags & 0x1800020)
    passFlags |= DX9_PASS_NO_COLOR_WRITE;
  else if (stateFlags & 0x40)
    passFlags |= DX9_PASS_ALPHA_ONLY;

  // Positions are kept as offsets from head, not as pointers, because the stage blocks appended
  // later can move the vector's storage.
  const size_t head = program->size();
  program->resize(head + 3 + 3 * count);
  uint32_t vsFlags = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const GrPassRecord& r = records[i];
    const uint32_t flags = uint32_t(r.stageFlags);
    // The end record's input field is no input description.
    if (i + 1 < count && ((flags & 0x60) || (r.arguments & 0x30))) vsFlags |= 1;
    // The descriptor of a record without a texture stays -1; flag bits are added just to real
    // ones.
    int32_t d = kNone;
    if (r.texture != kNone) {
      if (flags & GR_STAGE_LIT) passFlags &= ~DX9_PASS_DEPTH_LESSEQUAL;
      const bool generated = r.coordSet < 0;
      if (!generated) {
        d = r.coordSet;
      } else {
        EDASSERTMSG(r.coordSet >= -3, "Dx9StageShader: unknown generated coordinate set");
        static constexpr int32_t kGenerated[] = {0x2028, 43, 44};  // sets -3, -2, -1
        // Set -1, for example, gives 44, and without a transform the 0x200 below makes it 0x22C.
        d = kGenerated[r.coordSet + 3];
      }
      if (flags & 0x1000) {
        EDASSERTMSG((flags & GR_STAGE_GENERATED) && generated, "Dx9StageShader: projection without generated coordinates");
        d |= 0x100;
      }
      // A transformed set is marked by whether GR_STAGE_GENERATED is set; a stored set without a
      // transform gets no mark at all.
      if (r.transform != kNone)
        d |= flags & GR_STAGE_GENERATED ? 0x10000 : 0x8000;
      else if (generated)
        d |= 0x200;
    }
    uint32_t transform = uint32_t(kNone);
    if (r.transform != kNone) {
      // The offset 0x100 keeps bump transforms apart from ordinary ones that have the same number.
      transform = uint32_t(r.transform) + (flags & GR_STAGE_BUMP ? 0x100 : 0);
      passFlags |= DX9_PASS_TRANSFORM | (flags & GR_STAGE_BUMP ? uint32_t(DX9_PASS_BUMP) : 0u);
    }
    (*program)[head + 3 + i] = uint32_t(d);
    (*program)[head + 3 + count + i] = uint32_t(r.texture);
    (*program)[head + 3 + 2 * count + i] = transform;
  }
  (*program)[head] = uint32_t(end.colorOp);
  (*program)[head + 1] = passFlags;
  (*program)[head + 2] = vsFlags;
  for (uint32_t s = 0; s + 1 < count; ++s) {
    // A later stage can fail after earlier ones have been written, so the header and all blocks of
    // this pass are cut off together.
    if (!CompileStage(device, s, records[s], program)) {
      program->resize(head);
      return false;
    }
  }
  program->push_back(0);   // the end record's stage and sampler blocks are empty
  program->push_back(0);
  // Comes last because SetUpPass finds the render block by stepping over the stage and sampler
  // blocks of all count records.
  CompileRenderBlock(records, count, stateFlags, program);
  return true;
}

// Compiles one pass, with as many layers as the device manages at once. Passes must come in order,
// since each request states the record counts the earlier ones settled on.
bool Dx9StageShaderCompilePass(Dx9StageShader* shader, uint32_t pass) {
  EDASSERTMSG(pass < DX9_STAGE_MAX_PASSES, "Dx9StageShader: too many passes");
  EDASSERTMSG(!(shader->compiled >> pass & 1), "Dx9StageShader: a pass compiled twice");
  Dx9Device* device = shader->device;
  const uint32_t stages = device->adapter.textureStages;
  uint32_t limits[DX9_STAGE_MAX_PASSES] = {};
  for (uint32_t i = 0; i < pass; ++i) limits[i] = shader->recordCount[i];
  // One record per texture stage plus the end record, capped by the size of the records array.
  uint32_t limit = stages + 1 < DX9_STAGE_MAX_RECORDS ? stages + 1 : DX9_STAGE_MAX_RECORDS;
  const uint32_t start = uint32_t(shader->program.size());
  GrPassRecord records[DX9_STAGE_MAX_RECORDS];
  // Each failed try lowers the limit below the count just refused, so the loop ends. If 4 records
  // fail, the next request allows 3, that is two stages; after a failure with 2 no stage would be
  // left.
  while (limit >= 2) {
    limits[pass] = limit;
    uint32_t stateFlags = 0;
    int last = 0;
    if (!Dx9Callbacks().matGetPass(shader->stateId, pass, limits, records, &stateFlags, &last)) return false;
    const uint32_t count = limits[pass];
    // A count outside this range has no stage, or exceeds what was asked for and what the records
    // array is sized for.
    if (count < 2 || count > limit) return false;
    if (count - 1 <= stages && Dx9StageCompileRecords(device, pass, stateFlags, records, count, &shader->program)) {
      shader->recordCount[pass] = count;
      shader->start[pass] = start;
      shader->compiled |= 1u << pass;
      if (last) {
        // Set with the last pass alone, so an incompletely compiled shader keeps a passCount of 0
        // and SetUpPass draws nothing with it.
        shader->passCount = pass + 1;
        shader->program.shrink_to_fit();
      }
      return true;
    }
    shader->program.resize(start);
    limit = count - 1;
  }
  return false;
}

// Compiles until a pass reports itself the last. The object is returned even when a pass fails;
// its passCount is then 0.
Dx9StageShader* Dx9StageShaderCreate(Dx9Device* device, uint32_t stateId) {
  auto* shader = new Dx9StageShader(device, stateId);
  for (uint32_t p = 0; p < DX9_STAGE_MAX_PASSES && !shader->passCount; ++p)
    if (!Dx9StageShaderCompilePass(shader, p)) break;
  Dx9Callbacks().idMarkUsed(device->index, GR_ID_MAT_STATE, stateId);
  return shader;
}

// Puts a pass on the device and fills out with pointers into the program, which stay good while
// the shader and its program do. For a pass beyond passCount it returns 0 and touches neither the
// device nor out.
int Dx9StageShader::SetUpPass(uint32_t pass, Dx9PassParams* out) {
  if (pass >= passCount) return 0;
  PassView v = View(*this, pass);
  const uint32_t* block = v.blocks;
  // The end record's empty blocks too: they return the stage after the last
  // to its defaults (disabled), so that no stage of an earlier pass with more
  // stages goes on combining into this one. A pass of every stage has none after.
  for (uint32_t i = 0; i < v.n; ++i) {
    // Blocks that are not applied must still be stepped over, or the render block would be read
    // from the wrong place.
    const bool applied = i + 1 < v.n || i < DX9_CACHE_STAGES;
    uint32_t words = BlockWords(block, 1);
    if (applied) Dx9ApplyStageBlock(device, i, words, block);
    block += words;
    words = BlockWords(block, 1);
    if (applied) Dx9ApplySamplerBlock(device, i, words, block);
    block += words;
  }
  // The blend word is stored unsigned; the cast brings back a negative code, which then falls to
  // the device's fog colour.
  const uint8_t fog = ValidCode(int32_t(v.blend)) ? kCodes[v.blend].fog : uint8_t(kFogDevice);
  Dx9ApplyPassRenderBlock(device, BlockWords(block, 2), block, fog == kFogDevice, kFogColors[fog]);
  // Without a pixel shader Direct3D 9 uses the texture stages set above.
  Dx9SetPixelShaderCached(device, nullptr);
  *out = Dx9PassParams{nullptr, v.n - 1, v.textures, v.n - 1, v.descriptors, v.transforms, v.passFlags, 0};
  return 1;
}

// The count leaves out the end record, whose descriptor is no input to the vertex shader.
void Dx9StageShader::GetVertexShaderInfo(uint32_t pass, Dx9VertexShaderInfo* out) const {
  EDASSERTMSG(pass < passCount, "Dx9StageShader: no such pass");
  PassView v = View(*this, pass);
  *out = Dx9VertexShaderInfo{-1, v.vsFlags, v.n - 1, v.descriptors};
}
