#pragma once
// The system's lossless compressor: the format of every data archive entry and
// every file received from the file servers. A compressed stream travels with
// the uncompressed length; a stream as long as the data is the data itself.
#include "Base/rtl/BaseTypesApi.h"

// Compresses `inputSize` bytes into `output`, which has room for `inputSize`
// bytes, and sets *outputSize. When the coded stream would not be at least 4
// bytes shorter, the input is copied and its size returned. A reference
// within a factor of two of the input's size is used as a dictionary (the
// decoder then needs the same reference); otherwise it is ignored. `flags`
// must be 0; overlapping buffers are programming errors.
void CmpCompress(void* output, uint32_t* outputSize, const void* input, uint32_t inputSize,
                 const void* reference, uint32_t referenceSize, uint32_t flags);

// Decompresses `inputSize` bytes into exactly `outputSize` bytes. Returns
// false, after logging "CmpDecompress(): corrupt data", when the stream is
// corrupt, ends early, holds more than the output (bits after the symbol
// that fills it, other than the zero bits of its last word), is longer than
// the output or needs a reference it was not given. A reference size
// without a reference and overlapping buffers are programming errors.
bool CmpDecompress(void* output, uint32_t outputSize, const void* input, uint32_t inputSize,
                   const void* reference, uint32_t referenceSize);
