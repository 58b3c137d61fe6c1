#pragma once
// The dictionary coder behind CmpCompress / CmpDecompress: LZ77 with the
// length and distance codes of RFC 1951, Huffman-coded in blocks, optionally
// with matches into a reference buffer.
#include "Base/rtl/BaseTypesApi.h"

// Alphabets: literal/length symbols are the 256 bytes, then the 29 self-match
// length codes, then (with a reference) the 29 reference-match length codes;
// position symbols are 62 classes, each with a plus and a minus sign.
constexpr unsigned CMP_DICT_SELF_LENGTHS = 256;
constexpr unsigned CMP_DICT_REF_LENGTHS = 285;
constexpr unsigned CMP_DICT_LIT_SYMBOLS_PLAIN = 285;
constexpr unsigned CMP_DICT_LIT_SYMBOLS_REF = 314;
constexpr unsigned CMP_DICT_POS_SYMBOLS = 124;

// Self-match and reference-match length biases the encoder writes.
constexpr unsigned CMP_DICT_SELF_BIAS = 2;
constexpr unsigned CMP_DICT_REF_BIAS = 5;

// RFC 1951 length codes 257..285 (as k = 0..28) and distance codes 0..29.
inline constexpr uint16_t kCmpLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t kCmpLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t kCmpDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,
                                              17,   25,   33,   49,   65,   97,   129,  193,
                                              257,  385,  513,  769,  1025, 1537, 2049, 3073,
                                              4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t kCmpDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes exactly `outSize` bytes. A null reference means plain data (a
// stream that wants one then fails). False on any corrupt or short input, and
// on input left over when the output is full.
bool CmpDictDecode(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                   const uint8_t* ref, size_t refSize);
// The same with the careful, bounds-checked loop alone: the fuzz target holds
// the fast loop to its result.
bool CmpDictDecodeCareful(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                          const uint8_t* ref, size_t refSize);

// Encodes into at most `capacity` bytes (a multiple of 4); with a reference
// the stream uses method 1. Returns the stream's size, or 0 when it would not
// fit.
size_t CmpDictEncode(uint8_t* out, size_t capacity, const uint8_t* in, size_t inSize,
                     const uint8_t* ref, size_t refSize);
