/*
 * Declares a Direct3D 9 style interface as integer constants, plain records, opaque resource types
 * and two abstract classes. HostGfxOpen yields the adapter object, its CreateDevice yields a
 * device, and the device then creates, binds and locks resources and draws between BeginScene and
 * EndScene before Present. Bindings and states persist in the device from call to call, so what a
 * draw does depends on the setters called before it. Most calls answer a result code and hand
 * objects back through an out pointer; each object obtained that way carries a reference the
 * caller has to drop with Release or HostGfxRelease.
 */
#pragma once
// A Direct3D 9 device as the back end uses it. One state model holds the
// effective state and the reference-counted resources of each device, with
// memory behind every lockable resource; an executor behind it turns the calls
// into pictures (OpenGL) or into a record for tests. The rules the back end
// relies on (lock ranges, scenes, reset with default-pool resources alive,
// stage and register limits) are checked here for every executor, so a wrong
// back end fails a test instead of working by luck.
//
// One drawing thread uses a device: nothing here takes a lock.
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>

// ---- Results ----------------------------------------------------------------------
// The numbers are Direct3D 9's: logs and the back end's fatal check print them.
using HostGfxResult = int32_t;
// Zero is success, and HostGfxFailed looks at the sign alone, so a positive value would also count
// as success.
constexpr HostGfxResult HOST_GFX_OK = 0;
// The codes are written unsigned and cast because their top bit is set: 0x88760866 becomes
// -2005530522, which is what makes HostGfxFailed true for it.
constexpr HostGfxResult HOST_GFX_ERR_NOT_FOUND = int32_t(0x88760866u);
constexpr HostGfxResult HOST_GFX_ERR_DEVICE_LOST = int32_t(0x88760868u);
// Differs from DEVICE_LOST in what can be done next: a lost device cannot be reset yet, while this
// one is ready for Reset.
constexpr HostGfxResult HOST_GFX_ERR_DEVICE_NOT_RESET = int32_t(0x88760869u);
constexpr HostGfxResult HOST_GFX_ERR_NOT_AVAILABLE = int32_t(0x8876086Au);
constexpr HostGfxResult HOST_GFX_ERR_INVALID_CALL = int32_t(0x8876086Cu);
constexpr HostGfxResult HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY = int32_t(0x8876017Cu);
constexpr HostGfxResult HOST_GFX_ERR_DRIVER_INTERNAL = int32_t(0x88760827u);
// This code and the next carry other high halves than the 0x8876 group: they are general Windows
// results, so a test on the 0x8876 prefix misses them.
constexpr HostGfxResult HOST_GFX_ERR_OUT_OF_MEMORY = int32_t(0x8007000Eu);
constexpr HostGfxResult HOST_GFX_ERR_FAIL = int32_t(0x80004005u);
constexpr bool HostGfxFailed(HostGfxResult r) { return r < 0; }

// ---- Formats ----------------------------------------------------------------------
constexpr uint32_t HostGfxFourCc(char a, char b, char c, char d) {
  // Each character goes through uint8_t first, so a negative char cannot spread sign bits over its
  // neighbours. The first character lands in the low byte: 'D','X','T','1' gives 0x31545844, which
  // reads as "DXT1" in little-endian memory.
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t HOST_GFX_FMT_UNKNOWN = 0;
constexpr uint32_t HOST_GFX_FMT_R8G8B8 = 20;
// Names list components from the highest bit down, so in little-endian memory this pixel's bytes
// are B, G, R, A.
constexpr uint32_t HOST_GFX_FMT_A8R8G8B8 = 21;
constexpr uint32_t HOST_GFX_FMT_X8R8G8B8 = 22;
constexpr uint32_t HOST_GFX_FMT_R5G6B5 = 23;
constexpr uint32_t HOST_GFX_FMT_X1R5G5B5 = 24;
constexpr uint32_t HOST_GFX_FMT_A1R5G5B5 = 25;
constexpr uint32_t HOST_GFX_FMT_A4R4G4B4 = 26;
constexpr uint32_t HOST_GFX_FMT_A8 = 28;
constexpr uint32_t HOST_GFX_FMT_X4R4G4B4 = 30;
// Red and blue are swapped against A8R8G8B8: the bytes in memory run R, G, B, A. Copying between
// the two without a swap exchanges red and blue.
constexpr uint32_t HOST_GFX_FMT_A8B8G8R8 = 32;
constexpr uint32_t HOST_GFX_FMT_P8 = 41;
constexpr uint32_t HOST_GFX_FMT_L8 = 50;
constexpr uint32_t HOST_GFX_FMT_A8L8 = 51;
constexpr uint32_t HOST_GFX_FMT_A4L4 = 52;
constexpr uint32_t HOST_GFX_FMT_V8U8 = 60;
constexpr uint32_t HOST_GFX_FMT_D16_LOCKABLE = 70;
constexpr uint32_t HOST_GFX_FMT_D32 = 71;
constexpr uint32_t HOST_GFX_FMT_D15S1 = 73;
constexpr uint32_t HOST_GFX_FMT_D24S8 = 75;
constexpr uint32_t HOST_GFX_FMT_D24X8 = 77;
constexpr uint32_t HOST_GFX_FMT_D24X4S4 = 79;
constexpr uint32_t HOST_GFX_FMT_D16 = 80;
// Index widths share the number space of the pixel formats; these two are values for the format
// argument of CreateIndexBuffer, at two and four bytes an index.
constexpr uint32_t HOST_GFX_FMT_INDEX16 = 101;
constexpr uint32_t HOST_GFX_FMT_INDEX32 = 102;
constexpr uint32_t HOST_GFX_FMT_R32F = 114;
// Compressed formats use their four characters as the number, far above the small ones, so the
// ranges do not meet. Data comes in 4x4 blocks: 8 bytes a block here, 16 for DXT2 to DXT5. A 16x16
// level takes 4 * 4 * 8 = 128 bytes in DXT1 and 256 in the others.
constexpr uint32_t HOST_GFX_FMT_DXT1 = HostGfxFourCc('D', 'X', 'T', '1');
// Same block layout as DXT3, with four explicit alpha bits a texel; the two differ in whether the
// colours are already multiplied by alpha.
constexpr uint32_t HOST_GFX_FMT_DXT2 = HostGfxFourCc('D', 'X', 'T', '2');
constexpr uint32_t HOST_GFX_FMT_DXT3 = HostGfxFourCc('D', 'X', 'T', '3');
// Same block layout as DXT5, with alpha interpolated between two end points; it differs from DXT5
// in premultiplied colour, as DXT2 does from DXT3.
constexpr uint32_t HOST_GFX_FMT_DXT4 = HostGfxFourCc('D', 'X', 'T', '4');
constexpr uint32_t HOST_GFX_FMT_DXT5 = HostGfxFourCc('D', 'X', 'T', '5');

// ---- Resources: kinds, pools, usage, locks ------------------------------------------
constexpr uint32_t HOST_GFX_RTYPE_SURFACE = 1;
// The kinds are not consecutive, as Direct3D 9 gives the numbers between to volume resources, so
// they suit a switch better than a dense table.
constexpr uint32_t HOST_GFX_RTYPE_TEXTURE = 3;
constexpr uint32_t HOST_GFX_RTYPE_CUBE_TEXTURE = 5;
constexpr uint32_t HOST_GFX_RTYPE_VERTEX_BUFFER = 6;
constexpr uint32_t HOST_GFX_RTYPE_INDEX_BUFFER = 7;

// Pools are plain values, not bits, and this one is zero: a pool left zeroed means the default
// pool. Resources made here have to be released before Reset.
constexpr uint32_t HOST_GFX_POOL_DEFAULT = 0;
// Managed resources live through a Reset, unlike default-pool ones, since a system-memory copy
// backs them.
constexpr uint32_t HOST_GFX_POOL_MANAGED = 1;
constexpr uint32_t HOST_GFX_POOL_SYSTEM_MEM = 2;

// Usage values are bits and combine with |, unlike the pool and resource-type numbers above.
constexpr uint32_t HOST_GFX_USAGE_RENDER_TARGET = 0x1;
constexpr uint32_t HOST_GFX_USAGE_DEPTH_STENCIL = 0x2;
constexpr uint32_t HOST_GFX_USAGE_WRITE_ONLY = 0x8;
constexpr uint32_t HOST_GFX_USAGE_SOFTWARE_PROCESSING = 0x10;
constexpr uint32_t HOST_GFX_USAGE_DYNAMIC = 0x200;

constexpr uint32_t HOST_GFX_LOCK_READ_ONLY = 0x10;
// A promise by the caller not to touch data that earlier draws may still read. Breaking it can
// change what those draws show.
constexpr uint32_t HOST_GFX_LOCK_NO_OVERWRITE = 0x1000;
// Gives up the old contents of the resource, so the caller has to write whatever later draws will
// read. The usual pattern for a dynamic buffer appends with NO_OVERWRITE and discards once the
// buffer is full.
constexpr uint32_t HOST_GFX_LOCK_DISCARD = 0x2000;
// The lock leaves the texture's dirty region as it was; changed areas then have to be reported
// through AddDirtyRect.
constexpr uint32_t HOST_GFX_LOCK_NO_DIRTY_UPDATE = 0x8000;

// Bounds the face arguments of the texture calls: cube faces are 0 to 5.
constexpr uint32_t HOST_GFX_CUBE_FACES = 6;
// These values serve both the filter argument of StretchCopy and the sampler filter states. As a
// MIPFILTER value, NONE turns mip-mapping off.
constexpr uint32_t HOST_GFX_FILTER_NONE = 0;
constexpr uint32_t HOST_GFX_FILTER_POINT = 1;
constexpr uint32_t HOST_GFX_FILTER_LINEAR = 2;
constexpr uint32_t HOST_GFX_FILTER_ANISOTROPIC = 3;

// ---- Device ------------------------------------------------------------------------
constexpr uint32_t HOST_GFX_DEVTYPE_HAL = 1;
constexpr uint32_t HOST_GFX_CREATE_FPU_PRESERVE = 0x2;
// Software, hardware and mixed vertex processing are alternatives: a behaviour value names one of
// the three, combined with other flags such as FPU_PRESERVE.
constexpr uint32_t HOST_GFX_CREATE_SOFTWARE_VP = 0x20;
constexpr uint32_t HOST_GFX_CREATE_HARDWARE_VP = 0x40;
constexpr uint32_t HOST_GFX_CREATE_MIXED_VP = 0x80;
// Swap effects are plain values for the swapEffect field and do not combine.
constexpr uint32_t HOST_GFX_SWAP_DISCARD = 1;
constexpr uint32_t HOST_GFX_SWAP_FLIP = 2;
constexpr uint32_t HOST_GFX_SWAP_COPY = 3;
constexpr uint32_t HOST_GFX_PRESENT_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t HOST_GFX_PRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t HOST_GFX_PRESENT_INTERVAL_ONE = 1;
// Bit 31 is set, so keep intervals unsigned: read as a signed number this is negative and would
// sort below DEFAULT.
constexpr uint32_t HOST_GFX_PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t HOST_GFX_MULTISAMPLE_NONE = 0;
// Here the sample count is picked through the quality value, whereas types 2 to 16 state the
// number of samples directly.
constexpr uint32_t HOST_GFX_MULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t HOST_GFX_MULTISAMPLE_MAX = 16;
// Clear bits combine, and each selects which of Clear's color, z and stencil arguments takes
// effect; the others are ignored.
constexpr uint32_t HOST_GFX_CLEAR_TARGET = 0x1;
constexpr uint32_t HOST_GFX_CLEAR_ZBUFFER = 0x2;
constexpr uint32_t HOST_GFX_CLEAR_STENCIL = 0x4;

// Draw calls count primitives, and the type decides how many vertices n of them consume: n for
// points, 2n for a line list, n + 1 for a line strip, 3n for a triangle list, n + 2 for a strip or
// fan. Ten primitives need 10, 20, 11, 30 or 12 vertices.
constexpr uint32_t HOST_GFX_PT_POINT_LIST = 1;
constexpr uint32_t HOST_GFX_PT_LINE_LIST = 2;
constexpr uint32_t HOST_GFX_PT_LINE_STRIP = 3;
constexpr uint32_t HOST_GFX_PT_TRIANGLE_LIST = 4;
constexpr uint32_t HOST_GFX_PT_TRIANGLE_STRIP = 5;
constexpr uint32_t HOST_GFX_PT_TRIANGLE_FAN = 6;

// ---- Limits ------------------------------------------------------------------------
constexpr uint32_t HOST_GFX_STAGES = 8;             // texture, sampler and combiner stages
// Counted in registers of four floats, so a full upload reads 1024 floats.
constexpr uint32_t HOST_GFX_VS_CONSTANTS = 256;     // float4 vertex-shader registers
constexpr uint32_t HOST_GFX_PS_CONSTANTS = 8;       // float4 pixel-shader registers
constexpr uint32_t HOST_GFX_RENDER_STATES = 256;    // render-state numbers are below this
constexpr uint32_t HOST_GFX_SAMPLER_STATES = 14;    // sampler-state numbers are below this
// One above HOST_GFX_TSS_CONSTANT, the highest stage state named below, so a table of this size
// has a slot for it.
constexpr uint32_t HOST_GFX_STAGE_STATES = 33;      // texture-stage-state numbers are below this
// Plane indices run from 0 to 5, which matches six low bits of CLIPPLANEENABLE.
constexpr uint32_t HOST_GFX_CLIP_PLANES = 6;
// Leaves room for 63 real elements before HOST_GFX_DECL_END.
constexpr uint32_t HOST_GFX_DECL_MAX = 64;          // elements of a declaration, end marker included
// 1048576 tokens of 32 bits, or 4 MiB.
constexpr uint32_t HOST_GFX_SHADER_MAX_TOKENS = 1u << 20;

// ---- Render states (numbers and values) ---------------------------------------------
constexpr uint32_t HOST_GFX_RS_ZENABLE = 7;
constexpr uint32_t HOST_GFX_RS_FILLMODE = 8;
constexpr uint32_t HOST_GFX_RS_SHADEMODE = 9;
constexpr uint32_t HOST_GFX_RS_ZWRITEENABLE = 14;
constexpr uint32_t HOST_GFX_RS_ALPHATESTENABLE = 15;
constexpr uint32_t HOST_GFX_RS_LASTPIXEL = 16;
constexpr uint32_t HOST_GFX_RS_SRCBLEND = 19;
constexpr uint32_t HOST_GFX_RS_DESTBLEND = 20;
constexpr uint32_t HOST_GFX_RS_CULLMODE = 22;
constexpr uint32_t HOST_GFX_RS_ZFUNC = 23;
// Compared as an 8-bit value, so 128 stands for an alpha of about one half.
constexpr uint32_t HOST_GFX_RS_ALPHAREF = 24;
constexpr uint32_t HOST_GFX_RS_ALPHAFUNC = 25;
constexpr uint32_t HOST_GFX_RS_DITHERENABLE = 26;
constexpr uint32_t HOST_GFX_RS_ALPHABLENDENABLE = 27;
constexpr uint32_t HOST_GFX_RS_FOGENABLE = 28;
constexpr uint32_t HOST_GFX_RS_SPECULARENABLE = 29;
constexpr uint32_t HOST_GFX_RS_FOGCOLOR = 34;
constexpr uint32_t HOST_GFX_RS_FOGTABLEMODE = 35;
// Some states hold a float's bit pattern in the 32-bit value, the fog distances and density among
// them. Copy the bits instead of converting: 1.0f goes in as 0x3F800000, not as 1.
constexpr uint32_t HOST_GFX_RS_FOGSTART = 36;
constexpr uint32_t HOST_GFX_RS_FOGEND = 37;
constexpr uint32_t HOST_GFX_RS_FOGDENSITY = 38;
constexpr uint32_t HOST_GFX_RS_RANGEFOGENABLE = 48;
constexpr uint32_t HOST_GFX_RS_STENCILENABLE = 52;
constexpr uint32_t HOST_GFX_RS_STENCILFAIL = 53;
constexpr uint32_t HOST_GFX_RS_STENCILZFAIL = 54;
constexpr uint32_t HOST_GFX_RS_STENCILPASS = 55;
// The test reads (ref & mask) CMP (stored & mask), with the reference on the left. With LESS, a
// reference of 1 passes where the stored value is 2 and fails where it is 0.
constexpr uint32_t HOST_GFX_RS_STENCILFUNC = 56;
constexpr uint32_t HOST_GFX_RS_STENCILREF = 57;
constexpr uint32_t HOST_GFX_RS_STENCILMASK = 58;
constexpr uint32_t HOST_GFX_RS_STENCILWRITEMASK = 59;
constexpr uint32_t HOST_GFX_RS_TEXTUREFACTOR = 60;
// WRAP0 + set is right for coordinate sets 0 to 7 alone: set 5 gives 133, but set 8 would give
// 136, which is CLIPPING.
constexpr uint32_t HOST_GFX_RS_WRAP0 = 128;         // to WRAP7 at 135
constexpr uint32_t HOST_GFX_RS_CLIPPING = 136;
constexpr uint32_t HOST_GFX_RS_LIGHTING = 137;
constexpr uint32_t HOST_GFX_RS_AMBIENT = 139;
constexpr uint32_t HOST_GFX_RS_FOGVERTEXMODE = 140;
constexpr uint32_t HOST_GFX_RS_COLORVERTEX = 141;
constexpr uint32_t HOST_GFX_RS_LOCALVIEWER = 142;
constexpr uint32_t HOST_GFX_RS_NORMALIZENORMALS = 143;
// The four material-source states choose between the material and a vertex colour, and take effect
// while COLORVERTEX is on.
constexpr uint32_t HOST_GFX_RS_DIFFUSEMATERIALSOURCE = 145;
constexpr uint32_t HOST_GFX_RS_SPECULARMATERIALSOURCE = 146;
constexpr uint32_t HOST_GFX_RS_AMBIENTMATERIALSOURCE = 147;
constexpr uint32_t HOST_GFX_RS_EMISSIVEMATERIALSOURCE = 148;
constexpr uint32_t HOST_GFX_RS_VERTEXBLEND = 151;
// A bit mask, with bit i enabling the plane set by SetClipPlane(i): planes 0 and 2 together are 5.
// Setting a plane does not enable it.
constexpr uint32_t HOST_GFX_RS_CLIPPLANEENABLE = 152;
// A float passed as its bits, as are POINTSIZE_MIN and POINTSIZE_MAX.
constexpr uint32_t HOST_GFX_RS_POINTSIZE = 154;
constexpr uint32_t HOST_GFX_RS_POINTSIZE_MIN = 155;
constexpr uint32_t HOST_GFX_RS_POINTSPRITEENABLE = 156;
constexpr uint32_t HOST_GFX_RS_POINTSCALEENABLE = 157;
constexpr uint32_t HOST_GFX_RS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t HOST_GFX_RS_MULTISAMPLEMASK = 162;
constexpr uint32_t HOST_GFX_RS_POINTSIZE_MAX = 166;
constexpr uint32_t HOST_GFX_RS_INDEXEDVERTEXBLENDENABLE = 167;
// A mask of channels with red 1, green 2, blue 4 and alpha 8: 15 writes the whole pixel, 7 leaves
// the target's alpha alone.
constexpr uint32_t HOST_GFX_RS_COLORWRITEENABLE = 168;
constexpr uint32_t HOST_GFX_RS_TWEENFACTOR = 170;
constexpr uint32_t HOST_GFX_RS_BLENDOP = 171;
constexpr uint32_t HOST_GFX_RS_SCISSORTESTENABLE = 174;
constexpr uint32_t HOST_GFX_RS_SLOPESCALEDEPTHBIAS = 175;
constexpr uint32_t HOST_GFX_RS_ANTIALIASEDLINEENABLE = 176;
// When on, the CCW_ states below apply to counter-clockwise triangles and the plain stencil states
// to clockwise ones. Reference, mask and write mask have no CCW_ twin and serve both.
constexpr uint32_t HOST_GFX_RS_TWOSIDEDSTENCILMODE = 185;
constexpr uint32_t HOST_GFX_RS_CCW_STENCILFAIL = 186;
constexpr uint32_t HOST_GFX_RS_CCW_STENCILZFAIL = 187;
constexpr uint32_t HOST_GFX_RS_CCW_STENCILPASS = 188;
constexpr uint32_t HOST_GFX_RS_CCW_STENCILFUNC = 189;
constexpr uint32_t HOST_GFX_RS_BLENDFACTOR = 193;
constexpr uint32_t HOST_GFX_RS_SRGBWRITEENABLE = 194;
// A float passed as its bits, like SLOPESCALEDEPTHBIAS; a plain integer here would read as a tiny
// float.
constexpr uint32_t HOST_GFX_RS_DEPTHBIAS = 195;
// While off, alpha blends with the colour factors and operation, and the three ALPHA states below
// have no effect.
constexpr uint32_t HOST_GFX_RS_SEPARATEALPHABLENDENABLE = 206;
constexpr uint32_t HOST_GFX_RS_SRCBLENDALPHA = 207;
constexpr uint32_t HOST_GFX_RS_DESTBLENDALPHA = 208;
constexpr uint32_t HOST_GFX_RS_BLENDOPALPHA = 209;

// Comparisons put the new value on the left: LESS as ZFUNC passes a pixel whose depth is below the
// stored one. Values start at 1, so zero is not a comparison.
constexpr uint32_t HOST_GFX_CMP_NEVER = 1, HOST_GFX_CMP_LESS = 2, HOST_GFX_CMP_EQUAL = 3,
                   HOST_GFX_CMP_LESSEQUAL = 4, HOST_GFX_CMP_GREATER = 5,
                   HOST_GFX_CMP_NOTEQUAL = 6, HOST_GFX_CMP_GREATEREQUAL = 7,
                   HOST_GFX_CMP_ALWAYS = 8;
// INV factors are one minus the named value. SRCALPHA with INVSRCALPHA at alpha 0.25 gives 0.25 of
// the new colour plus 0.75 of the old one.
constexpr uint32_t HOST_GFX_BLEND_ZERO = 1, HOST_GFX_BLEND_ONE = 2, HOST_GFX_BLEND_SRCCOLOR = 3,
                   HOST_GFX_BLEND_INVSRCCOLOR = 4, HOST_GFX_BLEND_SRCALPHA = 5,
                   HOST_GFX_BLEND_INVSRCALPHA = 6, HOST_GFX_BLEND_DESTALPHA = 7,
                   HOST_GFX_BLEND_INVDESTALPHA = 8, HOST_GFX_BLEND_DESTCOLOR = 9,
                   HOST_GFX_BLEND_INVDESTCOLOR = 10;
// Names the winding that is thrown away, not the one kept: CULL_CCW leaves the clockwise triangles
// visible.
constexpr uint32_t HOST_GFX_CULL_NONE = 1, HOST_GFX_CULL_CW = 2, HOST_GFX_CULL_CCW = 3;
// The SAT forms stop at the ends of the range while INCR and DECR wrap: with 8 stencil bits, 255
// stays 255 under INCRSAT and becomes 0 under INCR.
constexpr uint32_t HOST_GFX_STENCILOP_KEEP = 1, HOST_GFX_STENCILOP_ZERO = 2,
                   HOST_GFX_STENCILOP_REPLACE = 3, HOST_GFX_STENCILOP_INCRSAT = 4,
                   HOST_GFX_STENCILOP_DECRSAT = 5, HOST_GFX_STENCILOP_INVERT = 6,
                   HOST_GFX_STENCILOP_INCR = 7, HOST_GFX_STENCILOP_DECR = 8;

// ---- Sampler states ----------------------------------------------------------------
constexpr uint32_t HOST_GFX_SAMP_ADDRESSU = 1;
constexpr uint32_t HOST_GFX_SAMP_ADDRESSV = 2;
constexpr uint32_t HOST_GFX_SAMP_ADDRESSW = 3;
constexpr uint32_t HOST_GFX_SAMP_BORDERCOLOR = 4;
constexpr uint32_t HOST_GFX_SAMP_MAGFILTER = 5;
constexpr uint32_t HOST_GFX_SAMP_MINFILTER = 6;
constexpr uint32_t HOST_GFX_SAMP_MIPFILTER = 7;
// A float passed as its bits, so negative biases are possible although the argument is unsigned.
constexpr uint32_t HOST_GFX_SAMP_MIPMAPLODBIAS = 8;
// The finest level allowed, counted from 0 as the largest image: 2 keeps levels 0 and 1 from being
// sampled.
constexpr uint32_t HOST_GFX_SAMP_MAXMIPLEVEL = 9;
constexpr uint32_t HOST_GFX_SAMP_MAXANISOTROPY = 10;
constexpr uint32_t HOST_GFX_SAMP_SRGBTEXTURE = 11;
constexpr uint32_t HOST_GFX_TADDRESS_WRAP = 1, HOST_GFX_TADDRESS_MIRROR = 2,
                   HOST_GFX_TADDRESS_CLAMP = 3, HOST_GFX_TADDRESS_BORDER = 4;

// ---- Texture-stage states ----------------------------------------------------------
constexpr uint32_t HOST_GFX_TSS_COLOROP = 1;
constexpr uint32_t HOST_GFX_TSS_COLORARG1 = 2;
constexpr uint32_t HOST_GFX_TSS_COLORARG2 = 3;
constexpr uint32_t HOST_GFX_TSS_ALPHAOP = 4;
constexpr uint32_t HOST_GFX_TSS_ALPHAARG1 = 5;
constexpr uint32_t HOST_GFX_TSS_ALPHAARG2 = 6;
// The four matrix entries are floats passed as their bits, as are BUMPENVLSCALE and
// BUMPENVLOFFSET.
constexpr uint32_t HOST_GFX_TSS_BUMPENVMAT00 = 7;   // to BUMPENVMAT11 at 10
// The low half picks the coordinate set and the high half can ask for generated coordinates, so
// mask before using the value as an index.
constexpr uint32_t HOST_GFX_TSS_TEXCOORDINDEX = 11;
constexpr uint32_t HOST_GFX_TSS_BUMPENVLSCALE = 22;
constexpr uint32_t HOST_GFX_TSS_BUMPENVLOFFSET = 23;
constexpr uint32_t HOST_GFX_TSS_TEXTURETRANSFORMFLAGS = 24;
// The third operand, read by the operations that take three arguments; the two-argument ones below
// ignore it.
constexpr uint32_t HOST_GFX_TSS_COLORARG0 = 26;
constexpr uint32_t HOST_GFX_TSS_ALPHAARG0 = 27;
constexpr uint32_t HOST_GFX_TSS_RESULTARG = 28;
constexpr uint32_t HOST_GFX_TSS_CONSTANT = 32;
// DISABLE as a stage's COLOROP also ends the chain, so later stages do not run. MODULATE2X doubles
// the product, and ADDSIGNED adds and then subtracts 0.5: 0.75 and 0.5 give 0.75.
constexpr uint32_t HOST_GFX_TOP_DISABLE = 1, HOST_GFX_TOP_SELECTARG1 = 2,
                   HOST_GFX_TOP_SELECTARG2 = 3, HOST_GFX_TOP_MODULATE = 4,
                   HOST_GFX_TOP_MODULATE2X = 5, HOST_GFX_TOP_MODULATE4X = 6,
                   HOST_GFX_TOP_ADD = 7, HOST_GFX_TOP_ADDSIGNED = 8;
// CURRENT is the result of the stage before; at stage 0 there is none and it reads the diffuse
// colour.
constexpr uint32_t HOST_GFX_TA_DIFFUSE = 0, HOST_GFX_TA_CURRENT = 1, HOST_GFX_TA_TEXTURE = 2,
                   HOST_GFX_TA_TFACTOR = 3, HOST_GFX_TA_SPECULAR = 4, HOST_GFX_TA_TEMP = 5;

// ---- Vertex input ------------------------------------------------------------------
constexpr uint32_t HOST_GFX_FVF_XYZ = 0x2;
// Positions are already in screen space, so such vertices skip transform and lighting.
constexpr uint32_t HOST_GFX_FVF_XYZRHW = 0x4;
constexpr uint32_t HOST_GFX_FVF_XYZB1 = 0x6;        // XYZB1 to XYZB5 step by 2
constexpr uint32_t HOST_GFX_FVF_XYZB5 = 0xE;
constexpr uint32_t HOST_GFX_FVF_XYZW = 0x4002;
// Position kinds share bits, so mask and then compare; a single-bit test misleads. XYZB1 (0x6)
// contains the bits of both XYZ and XYZRHW, and XYZW (0x4002) contains XYZ's.
constexpr uint32_t HOST_GFX_FVF_POSITION_MASK = 0x400E;
constexpr uint32_t HOST_GFX_FVF_NORMAL = 0x10;
constexpr uint32_t HOST_GFX_FVF_PSIZE = 0x20;
constexpr uint32_t HOST_GFX_FVF_DIFFUSE = 0x40;
constexpr uint32_t HOST_GFX_FVF_SPECULAR = 0x80;
constexpr uint32_t HOST_GFX_FVF_TEXCOUNT_MASK = 0xF00;
// The masked field shifted down is the number of coordinate sets: 0x200 gives (0x200 & 0xF00) >> 8
// = 2.
constexpr uint32_t HOST_GFX_FVF_TEXCOUNT_SHIFT = 8;
// Turns the last blend weight of an XYZBn position into four packed matrix indices, so that slot
// no longer holds a float.
constexpr uint32_t HOST_GFX_FVF_LASTBETA_UBYTE4 = 0x1000;
constexpr uint32_t HOST_GFX_FVF_LASTBETA_COLOR = 0x8000;
// Coordinate size of set i, in bits 16 + 2i: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t HostGfxFvfTexSize(uint32_t code, uint32_t set) { return (code >> (16 + 2 * set)) & 3; }

// Types with an N suffix are scaled into a unit range and the plain integer ones are not: 255 in
// UBYTE4 reads as 255.0, in UBYTE4N as 1.0. COLOR is scaled as well, and its B, G, R, A bytes
// reach the shader as red, green, blue, alpha.
constexpr uint8_t HOST_GFX_DECLTYPE_FLOAT1 = 0, HOST_GFX_DECLTYPE_FLOAT2 = 1,
                  HOST_GFX_DECLTYPE_FLOAT3 = 2, HOST_GFX_DECLTYPE_FLOAT4 = 3,
                  HOST_GFX_DECLTYPE_COLOR = 4, HOST_GFX_DECLTYPE_UBYTE4 = 5,
                  HOST_GFX_DECLTYPE_SHORT2 = 6, HOST_GFX_DECLTYPE_SHORT4 = 7,
                  HOST_GFX_DECLTYPE_UBYTE4N = 8, HOST_GFX_DECLTYPE_SHORT2N = 9,
                  HOST_GFX_DECLTYPE_SHORT4N = 10, HOST_GFX_DECLTYPE_USHORT2N = 11,
                  HOST_GFX_DECLTYPE_USHORT4N = 12, HOST_GFX_DECLTYPE_UDEC3 = 13,
                  HOST_GFX_DECLTYPE_DEC3N = 14, HOST_GFX_DECLTYPE_FLOAT16_2 = 15,
                  HOST_GFX_DECLTYPE_FLOAT16_4 = 16, HOST_GFX_DECLTYPE_UNUSED = 17;
constexpr uint8_t HOST_GFX_DECLUSAGE_POSITION = 0, HOST_GFX_DECLUSAGE_BLENDWEIGHT = 1,
                  HOST_GFX_DECLUSAGE_BLENDINDICES = 2, HOST_GFX_DECLUSAGE_NORMAL = 3,
                  HOST_GFX_DECLUSAGE_PSIZE = 4, HOST_GFX_DECLUSAGE_TEXCOORD = 5,
                  HOST_GFX_DECLUSAGE_TANGENT = 6, HOST_GFX_DECLUSAGE_BINORMAL = 7,
                  HOST_GFX_DECLUSAGE_TESSFACTOR = 8, HOST_GFX_DECLUSAGE_POSITIONT = 9,
                  HOST_GFX_DECLUSAGE_COLOR = 10, HOST_GFX_DECLUSAGE_FOG = 11,
                  HOST_GFX_DECLUSAGE_DEPTH = 12, HOST_GFX_DECLUSAGE_SAMPLE = 13;
constexpr uint8_t HOST_GFX_DECLMETHOD_DEFAULT = 0;
// Found in the stream field, this value ends an element list, so it cannot name a real stream.
constexpr uint16_t HOST_GFX_DECL_END_STREAM = 0xFF;

// ---- Shader tokens and capabilities ------------------------------------------------
constexpr uint32_t HostGfxVsVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
// The high half tells the two kinds apart, 0xFFFF for pixel and 0xFFFE for vertex shaders. Major
// and minor take one byte each: version 1.4 is 0xFFFF0104.
constexpr uint32_t HostGfxPsVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }
// Its high half is zero, so it cannot be mistaken for a version token of either kind.
constexpr uint32_t HOST_GFX_SHADER_END = 0x0000FFFF;

constexpr uint32_t HOST_GFX_CAPS2_FULLSCREEN_GAMMA = 0x20000;
constexpr uint32_t HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT = 0x10000;
constexpr uint32_t HOST_GFX_DEVCAPS_HW_RASTERIZATION = 0x80000;
constexpr uint32_t HOST_GFX_TEXCAPS_POW2 = 0x2;
// Read together with POW2: both bits set means other sizes work under restrictions, while POW2
// alone means powers of two are required.
constexpr uint32_t HOST_GFX_TEXCAPS_NONPOW2_CONDITIONAL = 0x100;
constexpr uint32_t HOST_GFX_FILTERCAPS_MIN_ANISOTROPIC = 0x400;
constexpr uint32_t HOST_GFX_FILTERCAPS_MIP_POINT = 0x10000;
constexpr uint32_t HOST_GFX_FILTERCAPS_MIP_LINEAR = 0x20000;

// ---- Records ------------------------------------------------------------------------
struct HostGfxRect { int32_t left, top, right, bottom; };
struct HostGfxViewport { uint32_t x, y, width, height; float minZ, maxZ; };
struct HostGfxMode { uint32_t width, height, refreshRate, format; };
struct HostGfxColorValue { float r, g, b, a; };
struct HostGfxMaterial { HostGfxColorValue diffuse, ambient, specular, emissive; float power; };
// Entries use the full 16 bits: an unchanged ramp can be written as i * 257, which takes 255 to
// 65535.
struct HostGfxGammaRamp { uint16_t red[256], green[256], blue[256]; };
// pitch is the distance in bytes from one row to the next and may exceed width times pixel size,
// so step rows by it. In compressed formats a row is a row of 4x4 blocks. bits belongs to the
// resource and is good until the matching unlock.
struct HostGfxLockedRect { int32_t pitch; void* bits; };
// type holds a HOST_GFX_RTYPE_ value and pool a HOST_GFX_POOL_ value, while usage is a set of
// bits.
struct HostGfxSurfaceDesc {
  uint32_t format, type, usage, pool, multiSampleType, multiSampleQuality, width, height;
};
// offset is in bytes from the start of a vertex in its stream. usage and usageIndex together name
// the input, so TEXCOORD 0 and TEXCOORD 1 are two inputs.
struct HostGfxVertexElement {
  uint16_t stream, offset;
  uint8_t type, method, usage, usageIndex;
};
// Has to close each list given to CreateDecl: the call takes no element count, so the end can be
// found by this entry alone.
constexpr HostGfxVertexElement HOST_GFX_DECL_END = {HOST_GFX_DECL_END_STREAM, 0, HOST_GFX_DECLTYPE_UNUSED, 0, 0, 0};

struct HostGfxAdapterId {
  char driver[512];
  char description[512];
  char deviceName[32];
  uint64_t driverVersion;
  uint32_t vendorId, deviceId, subSysId, revision;
  uint8_t guid[16];
  uint32_t whqlLevel;
};

// The capabilities that the back end reads.
struct HostGfxCaps {
  uint32_t deviceType;
  uint32_t adapterOrdinal;
  uint32_t caps2;
  uint32_t devCaps;
  uint32_t textureCaps;
  uint32_t textureFilterCaps;
  uint32_t cubeTextureFilterCaps;
  uint32_t maxTextureWidth, maxTextureHeight;
  uint32_t maxAnisotropy;
  uint32_t maxTextureBlendStages;
  uint32_t maxSimultaneousTextures;
  uint32_t maxUserClipPlanes;
  uint32_t maxStreams;
  // Encoded as HostGfxVsVersion builds it, so versions compare with >=: 3.0 is 0xFFFE0300 and lies
  // above 2.0 at 0xFFFE0200. pixelShaderVersion works the same way with HostGfxPsVersion; do not
  // compare one kind with the other.
  uint32_t vertexShaderVersion;
  uint32_t maxVertexShaderConst;
  uint32_t pixelShaderVersion;
  // 1 when a present with an interval waits for the display's refresh; 0 when
  // it returns at once whatever the interval (off screen, a display that does
  // not throttle): the program then paces its frames itself.
  uint32_t presentWaitsForRefresh;
};

// CreateDevice and Reset take this through a non-const pointer, so do not count on the fields
// being unchanged afterwards.
struct HostGfxPresentParams {
  uint32_t backBufferWidth, backBufferHeight, backBufferFormat, backBufferCount;
  uint32_t multiSampleType, multiSampleQuality;
  uint32_t swapEffect;
  // A window handle carried as an integer, which keeps windowing headers out of this one.
  uintptr_t window;
  uint32_t windowed;
  uint32_t enableAutoDepthStencil;
  // Matters only when enableAutoDepthStencil is nonzero.
  uint32_t autoDepthStencilFormat;
  uint32_t flags;
  uint32_t fullScreenRefreshRate;
  uint32_t presentationInterval;
};

// ---- Objects ---------------------------------------------------------------------
// Reference-counted, as their callers expect: every creating or getting call
// hands out one reference, AddRef adds one, Release drops one and answers the
// count left. Resources keep their device alive, and a device its adapter
// object; what the device has bound stays alive while bound.
struct HostGfxSurface;
struct HostGfxTexture;      // plain or cube
struct HostGfxBuffer;       // vertex or index
struct HostGfxShader;       // vertex or pixel
struct HostGfxDecl;
class HostGfxDevice;
class HostGfx;

// Resources are opaque: the types are declared here and made by the layer.
#define HOST_GFX_COUNTED(Type)                  \
  uint32_t HostGfxAddRef(Type* resource);       \
  uint32_t HostGfxRelease(Type* resource);      \
  uint32_t HostGfxResourceId(const Type* resource);
// Each use declares three overloads chosen by pointer type. A bare nullptr fits several and does
// not compile, so a null has to come in a typed pointer. The structs are incomplete here, so
// callers hand them back through HostGfxRelease, not delete.
HOST_GFX_COUNTED(HostGfxSurface)
HOST_GFX_COUNTED(HostGfxTexture)
HOST_GFX_COUNTED(HostGfxBuffer)
HOST_GFX_COUNTED(HostGfxShader)
HOST_GFX_COUNTED(HostGfxDecl)
#undef HOST_GFX_COUNTED
// HostGfxResourceId: the resource's serial number, unique within its device
// and never reused; call records and snapshots name resources by it. 0 for null.

// The adapter side: what exists before a device does.
class HostGfx {
 public:
  // Lifetime goes by the reference count: callers end their use with Release, not with delete.
  virtual ~HostGfx() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint32_t AdapterCount() = 0;
  virtual HostGfxResult AdapterIdentifier(uint32_t adapter, uint32_t flags, HostGfxAdapterId* out) = 0;
  virtual HostGfxResult DeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* out) = 0;
  virtual uint32_t ModeCount(uint32_t adapter, uint32_t format) = 0;
  // index counts from 0 to below ModeCount for the same adapter and format; a count taken for
  // another format does not bound it.
  virtual HostGfxResult EnumMode(uint32_t adapter, uint32_t format, uint32_t index, HostGfxMode* out) = 0;
  virtual HostGfxResult CurrentMode(uint32_t adapter, HostGfxMode* out) = 0;
  // Answers OK when the format can be made with this usage and resource type,
  // NOT_AVAILABLE when not.
  virtual HostGfxResult CheckFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                    uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
  // Asks about a pair: a colour and a depth format may each pass CheckFormat and still not work
  // together.
  virtual HostGfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                               uint32_t targetFormat, uint32_t depthFormat) = 0;
  virtual HostGfxResult CheckMultiSample(uint32_t adapter, uint32_t deviceType, uint32_t format, uint32_t windowed,
                                         uint32_t type, uint32_t* qualityLevels) = 0;
  // 64 bits wide, so sizes of 4 GiB and more fit.
  virtual uint64_t VideoMemory(uint32_t adapter) = 0;
  // On success *out holds one reference. The device keeps the adapter object alive, so the caller
  // may release its own reference to that straight afterwards.
  virtual HostGfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t window, uint32_t behaviour,
                                     HostGfxPresentParams* params, HostGfxDevice** out) = 0;
};

// A device. Every call is checked against the rules above and then handed to
// the executor; a failed call changes no state.
class HostGfxDevice {
 public:
  virtual ~HostGfxDevice() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

  // Life.
  virtual HostGfxResult TestCooperativeLevel() = 0;
  // Release default-pool resources first, including references taken from getters such as
  // BackBuffer and RenderTarget; one still alive breaks the reset rule checked here.
  virtual HostGfxResult Reset(HostGfxPresentParams* params) = 0;
  virtual HostGfxResult Present() = 0;
  virtual HostGfxResult EvictManagedResources() = 0;
  virtual HostGfxResult DisplayMode(HostGfxMode* out) = 0;
  virtual void SetGammaRamp(const HostGfxGammaRamp& ramp) = 0;
  // Only 32 bits wide, unlike VideoMemory, so it cannot express 4 GiB or more.
  virtual uint32_t AvailableTextureMemory() = 0;
  virtual HostGfxResult BeginScene() = 0;
  // Closes the scene that BeginScene opened. The two have to alternate, and draws belong between
  // them.
  virtual HostGfxResult EndScene() = 0;
  virtual HostGfxResult Clear(uint32_t rectCount, const HostGfxRect* rects, uint32_t flags, uint32_t color,
                              float z, uint32_t stencil) = 0;
  virtual HostGfxResult SetViewport(const HostGfxViewport& viewport) = 0;
  virtual HostGfxResult GetViewport(HostGfxViewport* out) = 0;
  // Four coefficients a, b, c, d; points with a*x + b*y + c*z + d >= 0 are kept. The plane acts
  // once its bit is set in CLIPPLANEENABLE.
  virtual HostGfxResult SetClipPlane(uint32_t index, const float plane[4]) = 0;

  // Surfaces and targets.
  virtual HostGfxResult BackBuffer(uint32_t index, HostGfxSurface** out) = 0;
  virtual HostGfxResult DepthSurface(HostGfxSurface** out) = 0;   // NOT_FOUND when none is set
  // Hands out a reference like the creating calls, so code that saves a target to restore it later
  // has to release it after the restore.
  virtual HostGfxResult RenderTarget(uint32_t index, HostGfxSurface** out) = 0;
  virtual HostGfxResult SetRenderTarget(uint32_t index, HostGfxSurface* surface) = 0;
  virtual HostGfxResult SetDepthSurface(HostGfxSurface* surface) = 0;
  virtual HostGfxResult CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t msType,
                                           uint32_t msQuality, uint32_t discard, HostGfxSurface** out) = 0;
  virtual HostGfxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t msType,
                                           uint32_t msQuality, uint32_t lockable, HostGfxSurface** out) = 0;
  virtual HostGfxResult CreateOffscreenSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                               HostGfxSurface** out) = 0;
  virtual HostGfxResult StretchCopy(HostGfxSurface* source, const HostGfxRect* sourceRect, HostGfxSurface* dest,
                                    const HostGfxRect* destRect, uint32_t filter) = 0;
  virtual HostGfxResult ReadRenderTarget(HostGfxSurface* target, HostGfxSurface* dest) = 0;
  virtual HostGfxResult SurfaceDesc(HostGfxSurface* surface, HostGfxSurfaceDesc* out) = 0;
  virtual HostGfxResult LockSurface(HostGfxSurface* surface, HostGfxLockedRect* out, const HostGfxRect* rect,
                                    uint32_t flags) = 0;
  // Ends the lock; the pointer from LockSurface must not be used after this.
  virtual HostGfxResult UnlockSurface(HostGfxSurface* surface) = 0;

  // Textures (face 0 for plain textures).
  virtual HostGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool, HostGfxTexture** out) = 0;
  // One edge length is enough because cube faces are square and equal in size.
  virtual HostGfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                          uint32_t pool, HostGfxTexture** out) = 0;
  // Takes no face, since the faces of a cube share one description at each level.
  virtual HostGfxResult TextureDesc(HostGfxTexture* texture, uint32_t level, HostGfxSurfaceDesc* out) = 0;
  virtual uint32_t TextureLevelCount(HostGfxTexture* texture) = 0;
  // Each level halves the one above, down to 1: level 3 of a 256x64 texture is 32x8. Size
  // rectangles for the level being locked, not for level 0.
  virtual HostGfxResult LockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level, HostGfxLockedRect* out,
                                    const HostGfxRect* rect, uint32_t flags) = 0;
  // face and level have to name the image that was locked, as images are locked one by one.
  virtual HostGfxResult UnlockTexture(HostGfxTexture* texture, uint32_t face, uint32_t level) = 0;
  virtual HostGfxResult AddDirtyRect(HostGfxTexture* texture, uint32_t face, const HostGfxRect* rect) = 0;
  // The surface comes with its own reference, to be released apart from the texture's.
  virtual HostGfxResult TextureSurface(HostGfxTexture* texture, uint32_t face, uint32_t level,
                                       HostGfxSurface** out) = 0;
  virtual uint32_t SetTextureLod(HostGfxTexture* texture, uint32_t lod) = 0;        // answers the old one
  virtual uint32_t SetPriority(HostGfxTexture* texture, uint32_t priority) = 0;   // answers the old one
  virtual void Preload(HostGfxTexture* texture) = 0;
  // Binding keeps the texture alive, so the caller may release its reference while the stage still
  // uses it. Stages run from 0 to 7.
  virtual HostGfxResult SetTexture(uint32_t stage, HostGfxTexture* texture) = 0;

  // Buffers.
  virtual HostGfxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                           HostGfxBuffer** out) = 0;
  // Size is in bytes, not indices: 600 indices take 1200 bytes as INDEX16 and 2400 as INDEX32.
  virtual HostGfxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                          HostGfxBuffer** out) = 0;
  // bytes 0 locks from offset to the end.
  virtual HostGfxResult LockBuffer(HostGfxBuffer* buffer, uint32_t offset, uint32_t bytes, void** out,
                                   uint32_t flags) = 0;
  virtual HostGfxResult UnlockBuffer(HostGfxBuffer* buffer) = 0;
  // offset and stride are in bytes, and vertex v starts at offset + v * stride: with offset 48 and
  // stride 24, vertex 10 is at byte 288.
  virtual HostGfxResult SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset,
                                        uint32_t stride) = 0;
  // Takes no index width; that was fixed by the format given to CreateIndexBuffer.
  virtual HostGfxResult SetIndices(HostGfxBuffer* buffer) = 0;

  // Vertex input.
  virtual HostGfxResult SetFvf(uint32_t code) = 0;
  // elements ends with HOST_GFX_DECL_END, at most HOST_GFX_DECL_MAX entries in all.
  virtual HostGfxResult CreateDecl(const HostGfxVertexElement* elements, HostGfxDecl** out) = 0;
  virtual HostGfxResult SetDecl(HostGfxDecl* decl) = 0;

  // States.
  virtual HostGfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
  // Render states can be read back, but sampler and stage states have no getter here, so code that
  // restores those has to remember them itself.
  virtual HostGfxResult GetRenderState(uint32_t state, uint32_t* out) = 0;
  virtual HostGfxResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
  virtual HostGfxResult SetStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
  virtual HostGfxResult SetMaterial(const HostGfxMaterial& material) = 0;

  // Shaders, kept as token blobs. Creation checks the version token and the end token.
  virtual HostGfxResult CreateVertexShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) = 0;
  virtual HostGfxResult CreatePixelShader(const uint32_t* tokens, uint32_t count, HostGfxShader** out) = 0;
  virtual HostGfxResult SetVertexShader(HostGfxShader* shader) = 0;
  virtual HostGfxResult SetPixelShader(HostGfxShader* shader) = 0;
  // start and count are in registers, not floats: start 10 with count 4 reads 16 floats and fills
  // registers 10 to 13. start + count may not pass 256.
  virtual HostGfxResult SetVertexConstants(uint32_t start, const float* values, uint32_t count) = 0;
  // Counts as SetVertexConstants does, against the limit of 8: start 6 takes at most 2 registers.
  virtual HostGfxResult SetPixelConstants(uint32_t start, const float* values, uint32_t count) = 0;

  // Draws: inside a scene, with vertex input set.
  virtual HostGfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) = 0;
  // baseVertex is added to each index and may be negative. minIndex and vertices state the range
  // of indices used before that addition: with base 100, minIndex 0 and 4 vertices, index 2
  // fetches vertex 102. startIndex counts indices, not bytes.
  virtual HostGfxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                             uint32_t vertices, uint32_t startIndex, uint32_t primitives) = 0;
  // Reads the vertices from the caller's memory, with the length implied by type and count: 2
  // triangles as a list at stride 20 read 6 * 20 = 120 bytes.
  virtual HostGfxResult DrawUserPrimitive(uint32_t type, uint32_t primitives, const void* vertices,
                                          uint32_t stride) = 0;
};

// The process's stand-in: a new adapter object with one reference, or null
// when no executor can start (the program then draws nothing).
HostGfx* HostGfxOpen();

// Test seam: replaces what HostGfxOpen does (null restores the program's own
// choice); answers the previous opener.
using HostGfxOpener = HostGfx* (*)();
// Keep the answer and pass it back to undo the change. An opener is a plain function pointer, so
// it cannot carry captured state, and it owes its caller what HostGfxOpen promises: a new object
// with one reference, or null.
HostGfxOpener HostGfxSetOpener(HostGfxOpener opener);
