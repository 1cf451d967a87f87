#pragma once
#include <cstddef>

// Receives the response body of a POST piece by piece.
class ReadHttpChunkListener {
 public:
  virtual ~ReadHttpChunkListener() = default;
  // Takes the next `length` bytes and returns how many it accepted; any count
  // other than `length` ends the transfer with a write error.
  virtual size_t HandleChunk(char* buffer, size_t length) = 0;
};
