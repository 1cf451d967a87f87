/*
 * Gives shader tests a resource proxy, textures and a way to read a texture's contents back. SetUp
 * first fixes a temporary resource folder for the whole process, so that it is in place before a
 * test builds a program. ReadTexels draws the texture one texel to a pixel into the target and
 * reads that, so it overwrites the target's picture and leaves the device in the state of
 * PlainState.
 */
#include "support/ShaderFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "foundation/DataPaths.h"
#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

using namespace Graphics;
namespace fs = std::filesystem;

void ShaderFixture::SetUp() {
  GlesDeviceFixture::SetUp();
  if (HasFatalFailure()) return;
  m_proxy = std::make_shared<Tools::FileResourceProxy>(SourceResources());
  // Fixed first, so that a binary saved by any shader test goes there.
  ASSERT_FALSE(WritableResources().empty());
}

std::string ShaderFixture::SourceResources() {
  return Kx::Test::SourceFolder() + "/resources";
}

std::string ShaderFixture::WritableResources() {
  // Made once per process and removed at its exit.
  struct Folder {
    Folder() {
      char pattern[] = "/tmp/velmara-resources-XXXXXX";
      // mkdtemp writes the final name into the pattern. On failure the path stays empty, which
      // SetUp turns into a fatal failure.
      if (!mkdtemp(pattern)) return;
      path = pattern;
      // The engine will look under the new path, so the shaders have to be there as well.
      fs::copy(SourceResources() + "/shaders", path + "/shaders", fs::copy_options::recursive);
      Foundation::SimpleFileSystem::SetDataStoragePath(path);
    }
    ~Folder() {
      // With an error code the removal reports failure without throwing, which a destructor must
      // not do.
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
    std::string path;
  };
  static const Folder s_folder;
  const std::string& folder = s_folder.path;
  if (folder.empty()) return std::string();
  // Checked on each call, though the folder is made once: if the engine settled on another
  // directory earlier, setting the storage path has not moved it. The empty result then stops the
  // test in SetUp.
  if (Foundation::SimpleFileSystem::GetResourcePath() != folder + "/") {
    ADD_FAILURE() << "the resource directory was fixed before the test could set it";
    return std::string();
  }
  return folder;
}

std::shared_ptr<GpuBuffer> ShaderFixture::MakeBytesBuffer(const std::vector<float>& floats) {
  return MakeBuffer(0, floats.data(), floats.size() * sizeof(float));
}

std::shared_ptr<KxMapTexture> ShaderFixture::MakeTexture(uint32_t w, uint32_t h, uint8_t r,
                                                         uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, a});
  return MakeTexture(w, h, eColorFormat_RGBA, pixels);
}

std::shared_ptr<KxMapTexture> ShaderFixture::MakeTexture(uint32_t w, uint32_t h,
                                                         eColorFormat format,
                                                         const std::vector<uint8_t>& pixels) {
  auto bitmap = std::make_shared<KxBitmap>(pixels.data(), static_cast<uint32_t>(pixels.size()), w,
                                           h, format, std::vector<uint32_t>{0});
  auto texture = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                                eSamplerAddressMode_Clamp, false);
  texture->Init();
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. The
  // texture is returned even when loading failed.
  EXPECT_TRUE(texture->IsLoaded());
  return texture;
}

void ShaderFixture::PlainState() {
  // Nothing is rejected by depth or facing, and without blending the drawn colour replaces what
  // was there. ReadTexels depends on this to get the texels unchanged, alpha included.
  m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
  m_device->SetCullFaceParam(eCullFaceOption_None);
  m_device->SetBlendParam(false, eBlendFactor_One, eBlendFactor_Zero);
  m_device->ClearFramebuffer(0, 0, 0, 1, true);
}

std::vector<uint8_t> ShaderFixture::ReadTexels(const std::shared_ptr<KxMapTexture>& texture, uint32_t x,
                                              uint32_t y, uint32_t w, uint32_t h) {
  // One texel takes one pixel, so the region cannot be larger than the target.
  EXPECT_TRUE(w <= uint32_t(kWidth) && h <= uint32_t(kHeight));
  // The program applies the texture matrix, which maps the coordinates the
  // texture's users hold (the image, not a padded texture around it, over
  // [0, 1], for most) onto the texture: a texel x of the texture is at
  // x / (texture width x the matrix's scale).
  const Kx::math::Matrix<float>& matrix = texture->GetTextureMatrix();
  // Elements 0 and 5 are the matrix's horizontal and vertical scale. For a texture 64 wide with
  // scale 0.75, tw is 48: texel 12 gets s = 0.25, which the matrix turns into 0.1875 = 12 / 64.
  const float tw = float(texture->GetParam().width) * matrix.m[0];
  const float th = float(texture->GetParam().height) * matrix.m[5];
  // Float texture coordinates and a 3-D position; pixel (i, j) of the target
  // samples the centre of texel (x + i, y + j).
  struct Vertex {
    float s, t, px, py, pz;
  };
  const float s0 = x / tw, s1 = (x + w) / tw, t0 = y / th, t1 = (y + h) / th;
  // Clip coordinates of the region's far corner: w equal to kWidth gives 1, half of it gives 0.
  // The quad thus covers exactly w by h pixels from the corner at (-1, -1), and pixel centres meet
  // texel centres.
  const float right = 2.0f * w / kWidth - 1, top = 2.0f * h / kHeight - 1;
  const Vertex quad[] = {{s0, t0, -1, -1, 0}, {s1, t0, right, -1, 0}, {s0, t1, -1, top, 0}, {s1, t1, right, top, 0}};
  PlainState();
  using Program = KxMapShdrU203<false, false>;
  auto program = Program::Create(m_proxy, m_device, true);
  {
    KxMapUse<Program> use(program);
    EXPECT_TRUE(program->IsLoaded());
    program->SetColor(KxMapColor(255, 255, 255, 255));
    program->SetTexture(texture);
    program->SetProjection(Kx::math::Matrix<float>());
    program->SetModelView(Kx::math::Matrix<float>());
    program->SetBufferObject(MakeBuffer(0, quad, sizeof(quad)));
    program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  }
  const std::vector<uint8_t> all = m_target->ReadRGBA();
  std::vector<uint8_t> texels;
  texels.reserve(size_t(w) * h * 4);
  for (uint32_t j = 0; j < h; ++j) {
    // The read-back rows are kWidth pixels wide whatever the region's size, so row j starts at j *
    // kWidth * 4 and only its first w pixels belong to the result.
    const auto row = all.begin() + size_t(j) * kWidth * 4;
    texels.insert(texels.end(), row, row + size_t(w) * 4);
  }
  return texels;
}

// Expands luminance and alpha pairs to the RGBA a shader samples from them, for comparison with
// ReadTexels: the pair 40, 200 becomes 40, 40, 40, 200.
std::vector<uint8_t> ShaderFixture::LuminanceAlphaAsRead(const std::vector<uint8_t>& luminanceAlpha) {
  std::vector<uint8_t> rgba;
  rgba.reserve(luminanceAlpha.size() * 2);
  // A single byte left at the end is dropped, and empty input gives an empty result.
  for (size_t i = 0; i + 1 < luminanceAlpha.size(); i += 2)
    rgba.insert(rgba.end(), {luminanceAlpha[i], luminanceAlpha[i], luminanceAlpha[i], luminanceAlpha[i + 1]});
  return rgba;
}

}  // namespace Test
}  // namespace Kx
