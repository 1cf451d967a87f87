/*
 * Both functions share one byte loop and differ only in whether "/" stays. Text already encoded is
 * encoded again: "%20" becomes "%2520".
 */
#include "url/PercentEncode.h"

namespace Kx {
namespace Url {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Encode(const std::string& text, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char ch : text) {
    // A plain char may be negative, and its shifted value would then index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c) || (keepSlash && c == '/')) {
      encoded += ch;
    } else {
      encoded += '%';
      // High four bits first: "&" is 0x26, giving "2" then "6".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

}  // namespace

std::string PercentEncode(const std::string& text) { return Encode(text, false); }

std::string PercentEncodePath(const std::string& text) { return Encode(text, true); }

}  // namespace Url
}  // namespace Kx
