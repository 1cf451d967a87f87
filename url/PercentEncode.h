#pragma once
#include <string>

namespace Kx {
namespace Url {

// `text` fit to stand as one value in a URL: every byte outside A-Z, a-z,
// 0-9 and "-._~" becomes "%" and two upper-case hexadecimal digits
// ("x&y=1" becomes "x%26y%3D1").
std::string PercentEncode(const std::string& text);
// As PercentEncode, but "/" stays: `text` fit to stand as a path.
std::string PercentEncodePath(const std::string& text);

}  // namespace Url
}  // namespace Kx
