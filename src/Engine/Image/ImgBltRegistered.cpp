// Every registered blitter, one static object per key. They are constructed
// in this order, after the registry, and unlinked in reverse order at exit.
// Several keys share one conversion: the pixel copies also serve blending onto
// formats without alpha, where a blend is a plain copy.
#include "Engine/Image/ImgInternal.h"

namespace {

// Binds each conversion function to the formats and the number it serves, one static object per
// binding. The template argument is the function that does the work; the constructor takes the
// destination format, the source format and a number that is 0, 1 or 4 here. The objects are not
// used by name: constructing them is their effect. Same-format copies come first, then decoders to
// ARGB 8888, encoders from it, direct conversions between other formats, and near the end the
// entries numbered 1. Every other format listed has an entry leading to ARGB 8888.
const ImgBlitterOf<ImgBltCopy32> s_ARGB8888_from_ARGB8888_0(PIXEL_ARGB8888, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltCopy32> s_XRGB8888_from_XRGB8888_0(PIXEL_XRGB8888, PIXEL_XRGB8888, 0);
// Copies are chosen by pixel size alone, so the 16-bit formats share ImgBltCopy16 whatever their
// fields are.
const ImgBlitterOf<ImgBltCopy16> s_ARGB4444_from_ARGB4444_0(PIXEL_ARGB4444, PIXEL_ARGB4444, 0);
const ImgBlitterOf<ImgBltCopy16> s_ARGB1555_from_ARGB1555_0(PIXEL_ARGB1555, PIXEL_ARGB1555, 0);
const ImgBlitterOf<ImgBltCopy24> s_RGB888_from_RGB888_0(PIXEL_RGB888, PIXEL_RGB888, 0);
const ImgBlitterOf<ImgBltCopy16> s_RGB565_from_RGB565_0(PIXEL_RGB565, PIXEL_RGB565, 0);
const ImgBlitterOf<ImgBltCopy16> s_RGB555_from_RGB555_0(PIXEL_RGB555, PIXEL_RGB555, 0);
// The values are moved as 32-bit words, with no conversion.
const ImgBlitterOf<ImgBltCopy32> s_R32F_from_R32F_0(PIXEL_R32F, PIXEL_R32F, 0);
const ImgBlitterOf<ImgBltCopy16> s_AL88_from_AL88_0(PIXEL_AL88, PIXEL_AL88, 0);
const ImgBlitterOf<ImgBltCopy8> s_AL44_from_AL44_0(PIXEL_AL44, PIXEL_AL44, 0);
const ImgBlitterOf<ImgBltCopy8> s_AL8_from_AL8_0(PIXEL_AL8, PIXEL_AL8, 0);
const ImgBlitterOf<ImgBltCopy8> s_L8_from_L8_0(PIXEL_L8, PIXEL_L8, 0);
const ImgBlitterOf<ImgBltCopy8> s_A8_from_A8_0(PIXEL_A8, PIXEL_A8, 0);
const ImgBlitterOf<ImgBltCopy8> s_P8_from_P8_0(PIXEL_P8, PIXEL_P8, 0);
const ImgBlitterOf<ImgBltCopy16> s_VU88_from_VU88_0(PIXEL_VU88, PIXEL_VU88, 0);
// A DXT1 or DXTA block is 8 bytes and a block of the other DXT formats 16. The copy must agree
// with the format: the wrong one would move half or twice the data.
const ImgBlitterOf<ImgBltCopyBlocks8> s_DXT1_from_DXT1_0(PIXEL_DXT1, PIXEL_DXT1, 0);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXT2_from_DXT2_0(PIXEL_DXT2, PIXEL_DXT2, 0);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXT3_from_DXT3_0(PIXEL_DXT3, PIXEL_DXT3, 0);
// Number 4 marks the variants that keep the destination's colours: here only the alpha half of
// each block is copied. Only DXT1, DXT3 and DXT5 destinations have such entries.
const ImgBlitterOf<ImgBltCopyAlphaBlocks> s_DXT3_from_DXT3_4(PIXEL_DXT3, PIXEL_DXT3, 4);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXT4_from_DXT4_0(PIXEL_DXT4, PIXEL_DXT4, 0);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXT5_from_DXT5_0(PIXEL_DXT5, PIXEL_DXT5, 0);
const ImgBlitterOf<ImgBltCopyAlphaBlocks> s_DXT5_from_DXT5_4(PIXEL_DXT5, PIXEL_DXT5, 4);
const ImgBlitterOf<ImgBltCopyBlocks8> s_DXTA_from_DXTA_0(PIXEL_DXTA, PIXEL_DXTA, 0);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXTL_from_DXTL_0(PIXEL_DXTL, PIXEL_DXTL, 0);
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXTN_from_DXTN_0(PIXEL_DXTN, PIXEL_DXTN, 0);
// From here the destination is ARGB 8888. The constructor takes the destination first, so a
// decoder's name goes with the second argument.
const ImgBlitterOf<ImgBltDecodeArgb4444> s_ARGB8888_from_ARGB4444_0(PIXEL_ARGB8888, PIXEL_ARGB4444, 0);
const ImgBlitterOf<ImgBltDecodeArgb1555> s_ARGB8888_from_ARGB1555_0(PIXEL_ARGB8888, PIXEL_ARGB1555, 0);
const ImgBlitterOf<ImgBltDecodeRgb888> s_ARGB8888_from_RGB888_0(PIXEL_ARGB8888, PIXEL_RGB888, 0);
const ImgBlitterOf<ImgBltDecodeRgb565> s_ARGB8888_from_RGB565_0(PIXEL_ARGB8888, PIXEL_RGB565, 0);
const ImgBlitterOf<ImgBltDecodeRgb555> s_ARGB8888_from_RGB555_0(PIXEL_ARGB8888, PIXEL_RGB555, 0);
const ImgBlitterOf<ImgBltDecodeAl88> s_ARGB8888_from_AL88_0(PIXEL_ARGB8888, PIXEL_AL88, 0);
const ImgBlitterOf<ImgBltDecodeAl44> s_ARGB8888_from_AL44_0(PIXEL_ARGB8888, PIXEL_AL44, 0);
const ImgBlitterOf<ImgBltDecodeAl8> s_ARGB8888_from_AL8_0(PIXEL_ARGB8888, PIXEL_AL8, 0);
const ImgBlitterOf<ImgBltDecodeL8> s_ARGB8888_from_L8_0(PIXEL_ARGB8888, PIXEL_L8, 0);
const ImgBlitterOf<ImgBltDecodeA8> s_ARGB8888_from_A8_0(PIXEL_ARGB8888, PIXEL_A8, 0);
const ImgBlitterOf<ImgBltDecodeR32f> s_ARGB8888_from_R32F_0(PIXEL_ARGB8888, PIXEL_R32F, 0);
const ImgBlitterOf<ImgBltDecodeP8> s_ARGB8888_from_P8_0(PIXEL_ARGB8888, PIXEL_P8, 0);
const ImgBlitterOf<ImgBltDecodeVu88> s_ARGB8888_from_VU88_0(PIXEL_ARGB8888, PIXEL_VU88, 0);
// The eight block decoders from ImgBltDxt.cpp. DXT2 and DXT4 undo premultiplied alpha, and DXTL
// and DXTN come out opaque.
const ImgBlitterOf<ImgBltDecodeDxt1> s_ARGB8888_from_DXT1_0(PIXEL_ARGB8888, PIXEL_DXT1, 0);
const ImgBlitterOf<ImgBltDecodeDxt2> s_ARGB8888_from_DXT2_0(PIXEL_ARGB8888, PIXEL_DXT2, 0);
const ImgBlitterOf<ImgBltDecodeDxt3> s_ARGB8888_from_DXT3_0(PIXEL_ARGB8888, PIXEL_DXT3, 0);
const ImgBlitterOf<ImgBltDecodeDxt4> s_ARGB8888_from_DXT4_0(PIXEL_ARGB8888, PIXEL_DXT4, 0);
const ImgBlitterOf<ImgBltDecodeDxt5> s_ARGB8888_from_DXT5_0(PIXEL_ARGB8888, PIXEL_DXT5, 0);
const ImgBlitterOf<ImgBltDecodeDxta> s_ARGB8888_from_DXTA_0(PIXEL_ARGB8888, PIXEL_DXTA, 0);
const ImgBlitterOf<ImgBltDecodeDxtl> s_ARGB8888_from_DXTL_0(PIXEL_ARGB8888, PIXEL_DXTL, 0);
const ImgBlitterOf<ImgBltDecodeDxtn> s_ARGB8888_from_DXTN_0(PIXEL_ARGB8888, PIXEL_DXTN, 0);
// The opposite direction, out of ARGB 8888. R32F has a decoder above but no encoder, so the only
// entry that writes it is its own copy.
const ImgBlitterOf<ImgBltEncodeXrgb8888> s_XRGB8888_from_ARGB8888_0(PIXEL_XRGB8888, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeArgb4444> s_ARGB4444_from_ARGB8888_0(PIXEL_ARGB4444, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeArgb1555> s_ARGB1555_from_ARGB8888_0(PIXEL_ARGB1555, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeRgb888> s_RGB888_from_ARGB8888_0(PIXEL_RGB888, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeRgb565> s_RGB565_from_ARGB8888_0(PIXEL_RGB565, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeRgb555> s_RGB555_from_ARGB8888_0(PIXEL_RGB555, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeAl88> s_AL88_from_ARGB8888_0(PIXEL_AL88, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeAl44> s_AL44_from_ARGB8888_0(PIXEL_AL44, PIXEL_ARGB8888, 0);
// AL8 and L8 share one encoder, though each has its own decoder.
const ImgBlitterOf<ImgBltEncodeL8> s_AL8_from_ARGB8888_0(PIXEL_AL8, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeL8> s_L8_from_ARGB8888_0(PIXEL_L8, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeA8> s_A8_from_ARGB8888_0(PIXEL_A8, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeP8> s_P8_from_ARGB8888_0(PIXEL_P8, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxt1> s_DXT1_from_ARGB8888_0(PIXEL_DXT1, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxt2> s_DXT2_from_ARGB8888_0(PIXEL_DXT2, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxt3> s_DXT3_from_ARGB8888_0(PIXEL_DXT3, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxt4> s_DXT4_from_ARGB8888_0(PIXEL_DXT4, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxt5> s_DXT5_from_ARGB8888_0(PIXEL_DXT5, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxta> s_DXTA_from_ARGB8888_0(PIXEL_DXTA, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxtl> s_DXTL_from_ARGB8888_0(PIXEL_DXTL, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeDxtn> s_DXTN_from_ARGB8888_0(PIXEL_DXTN, PIXEL_ARGB8888, 0);
const ImgBlitterOf<ImgBltEncodeVu88> s_VU88_from_ARGB8888_0(PIXEL_VU88, PIXEL_ARGB8888, 0);
// Shortcuts between two formats, neither of them ARGB 8888. A pair works one way unless its
// reverse is listed too: DXT1 to RGB565 has an entry, RGB565 to DXT1 has none.
const ImgBlitterOf<ImgBltP8ToRgb888> s_RGB888_from_P8_0(PIXEL_RGB888, PIXEL_P8, 0);
const ImgBlitterOf<ImgBltDxt1ToRgb565> s_RGB565_from_DXT1_0(PIXEL_RGB565, PIXEL_DXT1, 0);
const ImgBlitterOf<ImgBltDxt1ToL8> s_L8_from_DXT1_0(PIXEL_L8, PIXEL_DXT1, 0);
const ImgBlitterOf<ImgBltA8ToArgb4444> s_ARGB4444_from_A8_0(PIXEL_ARGB4444, PIXEL_A8, 0);
// Colours are copied exactly; only the alpha half is computed.
const ImgBlitterOf<ImgBltDxt1ToDxt5> s_DXT5_from_DXT1_0(PIXEL_DXT5, PIXEL_DXT1, 0);
// Alpha can lose detail here, as a DXT1 texel is either opaque or fully transparent.
const ImgBlitterOf<ImgBltDxt3ToDxt1> s_DXT1_from_DXT3_0(PIXEL_DXT1, PIXEL_DXT3, 0);
const ImgBlitterOf<ImgBltDxt5ToDxt3> s_DXT3_from_DXT5_0(PIXEL_DXT3, PIXEL_DXT5, 0);
// Unlike the block copy with number 0, this one reads the destination's blocks and re-encodes them
// with the source's transparency where needed.
const ImgBlitterOf<ImgBltDxt1PreserveRgb> s_DXT1_from_DXT1_4(PIXEL_DXT1, PIXEL_DXT1, 4);
// DXTA stores no colours, so with number 4 it supplies only the alpha half; its eight-bit values
// are rounded to four bits for DXT3.
const ImgBlitterOf<ImgBltDxtaToDxt3PreserveRgb> s_DXT3_from_DXTA_4(PIXEL_DXT3, PIXEL_DXTA, 4);
const ImgBlitterOf<ImgBltDxtaToDxt5PreserveRgb> s_DXT5_from_DXTA_4(PIXEL_DXT5, PIXEL_DXTA, 4);
// DXT1 has no place for DXTL's separate brightness, so blocks that are neither uniformly bright
// nor dark are encoded anew.
const ImgBlitterOf<ImgBltDxtlToDxt1> s_DXT1_from_DXTL_0(PIXEL_DXT1, PIXEL_DXTL, 0);
const ImgBlitterOf<ImgBltL8ToRgb565> s_RGB565_from_L8_0(PIXEL_RGB565, PIXEL_L8, 0);
const ImgBlitterOf<ImgBltDxt1ToA8> s_A8_from_DXT1_0(PIXEL_A8, PIXEL_DXT1, 0);
const ImgBlitterOf<ImgBltDxt1ToArgb1555> s_ARGB1555_from_DXT1_0(PIXEL_ARGB1555, PIXEL_DXT1, 0);
// DXT2 and DXT4 have functions apart from DXT3 and DXT5: the blocks are laid out alike, but their
// colours are premultiplied.
const ImgBlitterOf<ImgBltDxt2ToArgb4444> s_ARGB4444_from_DXT2_0(PIXEL_ARGB4444, PIXEL_DXT2, 0);
const ImgBlitterOf<ImgBltDxt3ToArgb4444> s_ARGB4444_from_DXT3_0(PIXEL_ARGB4444, PIXEL_DXT3, 0);
const ImgBlitterOf<ImgBltDxt4ToArgb4444> s_ARGB4444_from_DXT4_0(PIXEL_ARGB4444, PIXEL_DXT4, 0);
const ImgBlitterOf<ImgBltDxt5ToArgb4444> s_ARGB4444_from_DXT5_0(PIXEL_ARGB4444, PIXEL_DXT5, 0);
// The colour half carries over as it is; transparent DXT1 texels become alpha nibbles of 0, the
// others 0xF.
const ImgBlitterOf<ImgBltDxt1ToDxt3> s_DXT3_from_DXT1_0(PIXEL_DXT3, PIXEL_DXT1, 0);
// The entry for the same formats with number 4 leaves the colour half alone; this one fills it
// with white.
const ImgBlitterOf<ImgBltDxtaToDxt5> s_DXT5_from_DXTA_0(PIXEL_DXT5, PIXEL_DXTA, 0);
const ImgBlitterOf<ImgBltDxtlToRgb565> s_RGB565_from_DXTL_0(PIXEL_RGB565, PIXEL_DXTL, 0);
const ImgBlitterOf<ImgBltDxtaToArgb4444> s_ARGB4444_from_DXTA_0(PIXEL_ARGB4444, PIXEL_DXTA, 0);
const ImgBlitterOf<ImgBltXrgb8888ToArgb8888> s_ARGB8888_from_XRGB8888_0(PIXEL_ARGB8888, PIXEL_XRGB8888, 0);
// The entries numbered 1 reuse the function registered under 0 for the same formats, so a change
// to one of these copies affects both.
const ImgBlitterOf<ImgBltCopy24> s_RGB888_from_RGB888_1(PIXEL_RGB888, PIXEL_RGB888, 1);
const ImgBlitterOf<ImgBltCopy16> s_RGB565_from_RGB565_1(PIXEL_RGB565, PIXEL_RGB565, 1);
const ImgBlitterOf<ImgBltCopy16> s_RGB555_from_RGB555_1(PIXEL_RGB555, PIXEL_RGB555, 1);
const ImgBlitterOf<ImgBltCopy8> s_L8_from_L8_1(PIXEL_L8, PIXEL_L8, 1);
const ImgBlitterOf<ImgBltCopy16> s_VU88_from_VU88_1(PIXEL_VU88, PIXEL_VU88, 1);
const ImgBlitterOf<ImgBltCopyBlocks8> s_DXTA_from_DXTA_1(PIXEL_DXTA, PIXEL_DXTA, 1);
// DXTL decodes with alpha 255 throughout, so a blend would let nothing of the destination show
// through.
const ImgBlitterOf<ImgBltCopyBlocks16> s_DXTL_from_DXTL_1(PIXEL_DXTL, PIXEL_DXTL, 1);
// The only entry that leads into a DXT format from an uncompressed one other than ARGB 8888.
const ImgBlitterOf<ImgBltArgb4444ToDxt5> s_DXT5_from_ARGB4444_0(PIXEL_DXT5, PIXEL_ARGB4444, 0);

}  // namespace
