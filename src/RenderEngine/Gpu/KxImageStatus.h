#pragma once
#include <memory>
#include <utility>

class KxBitmap;

// Result code of the image codecs and filters; the numbers appear in the
// callers' log lines.
enum eKxImageStatus {
  eKxImageStatus_Success = 0,
  eKxImageStatus_OutOfMemory = 2,    // also any error reported by the JPEG library
  eKxImageStatus_UnknownFormat = 3,  // not this format: the next decoder may try
  eKxImageStatus_Unsupported = 4,    // this format, but a variant or input not handled
  eKxImageStatus_DecodeFailed = 5,   // damaged data, or the library failed decoding
  eKxImageStatus_InvalidInput = 6,   // a filter got no pixels, no components or a negative size
};

// A codec or filter answer; unless the status is success a decoder returns no bitmap.
using KxImageResult = std::pair<eKxImageStatus, std::shared_ptr<KxBitmap>>;

inline KxImageResult KxImageFailure(eKxImageStatus status) { return {status, nullptr}; }
