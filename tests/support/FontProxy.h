#pragma once
// A FreeType glyph source reading Debian's fonts through a font folder made
// in `folder` ("Arial" is DejaVu Sans), found by path so a test needs no
// working directory of its own.
#include <memory>
#include <string>

class KxFreeTypeGlyphProxy;

namespace Kx {
namespace Test {

class TempDir;

// Null, with the reason in `error`, when the font folder cannot be made.
std::shared_ptr<KxFreeTypeGlyphProxy> MakeFontProxy(const TempDir& folder, std::string& error);

}  // namespace Test
}  // namespace Kx
