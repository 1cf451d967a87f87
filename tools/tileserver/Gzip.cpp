/*
 * Compresses a string in memory into one complete gzip stream with zlib, and throws when zlib
 * reports failure.
 */
#include "tileserver/Gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace Kx {
namespace Tools {

std::string Gzip(const std::string& bytes) {
  z_stream stream{};
  // 15 window bits plus 16: the gzip header and trailer in place of zlib's.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Sized for the worst case, so the single deflate call below can finish without more room.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const size_t written = stream.total_out;
  // Releases zlib's state before the result is tested, so the throw below leaks nothing.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  out.resize(written);
  return out;
}

}  // namespace Tools
}  // namespace Kx
