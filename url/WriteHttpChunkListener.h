#pragma once
#include <cstddef>

// Supplies the body of a chunked POST piece by piece.
class WriteHttpChunkListener {
 public:
  virtual ~WriteHttpChunkListener() = default;
  // Writes at most `length` bytes of the body into `buffer` and returns how
  // many it wrote; 0 ends the body.
  virtual size_t HandleChunk(char* buffer, size_t length) = 0;
};
