#pragma once
#include <string>

namespace Kx {
namespace Tools {

// `bytes` as a gzip stream (zlib's deflate with the gzip wrapper), as a
// server sends a body with "Content-Encoding: gzip".
std::string Gzip(const std::string& bytes);

}  // namespace Tools
}  // namespace Kx
