#pragma once
// Whole frames (FrameFixture) whose engine renders its glyphs with FreeType
// from Debian's fonts ("Arial" is DejaVu Sans), for layers that draw text.
#include "support/FrameFixture.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

class FontFrameFixture : public FrameFixture {
 protected:
  void SetUp() override;

 private:
  TempDir m_fontFolder;
};

}  // namespace Test
}  // namespace Kx
