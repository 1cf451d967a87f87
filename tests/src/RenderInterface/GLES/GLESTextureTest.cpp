/*
 * Creates, updates and samples textures, then checks them by reading pixels and GL parameters
 * back. Contents come as one byte vector per mip level, or through an overload taking raw
 * pointers, which carry no sizes. DrawTextured() spreads a texture over the viewport, so a pixel
 * tells which level was sampled. Uploads depend on GL's unpack alignment, which the host shares,
 * so some tests change it directly and call Begin() before uploading. The last tests cover frame
 * buffer objects, whose binds remember the previous target and whose unbinds return to it.
 */
#include "RenderInterface/GLES/GLESTexture.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include "RenderInterface/GLES/GLESFrameBufferOjbect.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

using Levels = std::vector<std::vector<unsigned char> >;

class GLESTextureTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    // Silences the trace and log lines below an error. A test that counts GL calls or looks for a
    // lesser line has to change these settings itself.
    TraceGlCalls(false);
    Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
    // The default sampler gives nearest filtering, also between levels, so a sampled pixel is one
    // texel of one level with no blending.
    SamplerStateParam sampler;
    m_nearest = m_device->CreateSamplerState(sampler);
  }
  void TearDown() override {
    m_nearest.reset();
    GlesDeviceFixture::TearDown();
  }

  // Fields not set here, generateMipmaps among them, keep the defaults of Texture2DParam.
  static Texture2DParam Param(uint32_t width, uint32_t height, eColorFormat format) {
    Texture2DParam param;
    param.width = width;
    param.height = height;
    param.format = format;
    return param;
  }
  std::shared_ptr<Texture> Create(const Texture2DParam& param, const Levels& levels) {
    return m_device->CreateTexture2D(param, levels, m_nearest);
  }
  // A program drawing a full-viewport quad textured from unit 0.
  void DrawTextured(const std::shared_ptr<Texture>& texture) {
    // The vertex shader turns positions from -1 to 1 into texture coordinates from 0 to 1, so the
    // texture's first row lands at the bottom of the viewport.
    auto program = MakeProgram(
        "attribute vec2 pos_attr;\n"
        "varying vec2 v_uv;\n"
        "void main() { gl_Position = vec4(pos_attr, 0.0, 1.0); v_uv = pos_attr * 0.5 + 0.5; }\n",
        "precision mediump float;\n"
        "uniform sampler2D tex_unif;\n"
        "varying vec2 v_uv;\n"
        "void main() { gl_FragColor = texture2D(tex_unif, v_uv); }\n");
    // Corners in strip order: the two triangles share the edge from the second corner to the
    // third.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    auto vertices = MakeBuffer(0, quad, sizeof(quad));
    InputComponent position;
    position.type = 6;
    position.count = 2;
    position.name = "pos_attr";
    position.size = 8;
    auto layout = program->CreateInputLayout(&position, 1);
    auto params = program->CreateParams();
    params->SetInteger("tex_unif", 0);
    // Depth testing and culling are turned off so that the quad covers the viewport whatever was
    // drawn before. These two settings remain after the return, while the objects bound below are
    // unbound again.
    m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
    m_device->SetCullFaceParam(eCullFaceOption_None);
    m_device->BindGpuProgram(program);
    m_device->BindGpuBuffer(vertices);
    m_device->BindInputLayout(layout);
    m_device->BindTexture(texture, 0);
    params->Apply();
    m_device->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    // The program, buffer and layout are local to this method, so the device is told to let go of
    // them before they go out of scope.
    m_device->UnbindTexture(0);
    m_device->UnbindInputLayout(layout);
    m_device->UnbindGpuBuffer(vertices);
    m_device->UnbindGpuProgram(program);
  }

  std::shared_ptr<SamplerState> m_nearest;
};

TEST_F(GLESTextureTest, FullMipChainOfAWideTextureIsUploadedAndSampled) {
  // Level m is filled with grey 20 * m; a wrong level size would leave the
  // texture incomplete, which samples as black.
  Levels levels;
  // Nine levels: 256 x 64, 128 x 32 and so on to 4 x 1 at level 6, then 2 x 1 and 1 x 1. The
  // height reaches 1 first and has to stay there instead of halving to 0. The added 10 keeps level
  // 0 different from black, and level 8 gets 170, still within a byte.
  for (uint32_t m = 0, w = 256, h = 64; m < 9; ++m, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
    levels.emplace_back(size_t(4) * w * h, static_cast<unsigned char>(20 * m + 10));
  LogCapture capture;
  auto texture = Create(Param(256, 64, eColorFormat_RGBA), levels);
  ASSERT_TRUE(texture);
  // The message is built only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
  GLint minFilter = 0;
  // Reads the texture bound to the active unit, and so relies on creation leaving the new texture
  // bound there.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_NEAREST);
  // A viewport of (256 >> m) x (64 >> m) pixels samples level m.
  for (int m = 2; m <= 8; ++m) {
    // Blue has a red value of 0, so a quad that failed to draw cannot pass the check on the red
    // byte.
    m_device->ClearFramebuffer(0, 0, 1, 1, false);
    // At m = 3 the viewport is 32 x 8, so one pixel steps over 8 texels and GL picks level log2(8)
    // = 3, where the red byte is 70.
    m_device->SetViewPort(0, 0, std::max(256 >> m, 1), std::max(64 >> m, 1));
    DrawTextured(texture);
    EXPECT_EQ(Pixel(0, 0)[0], 20 * m + 10) << "level " << m;
  }
}

TEST_F(GLESTextureTest, MinificationFilterFollowsSamplerAndMipmapping) {
  // The filter takes a mipmap form if levels are to be generated or more than one is given. Filter
  // 1 is linear, while 0 and the unnamed value 7 both give nearest.
  struct Case {
    uint32_t filter;
    size_t levels;
    bool generate;
    GLint minFilter;
  } cases[] = {
      {1, 1, true, GL_LINEAR_MIPMAP_LINEAR}, {1, 1, false, GL_LINEAR},
      {1, 2, false, GL_LINEAR_MIPMAP_LINEAR}, {0, 1, true, GL_NEAREST_MIPMAP_NEAREST},
      {0, 1, false, GL_NEAREST}, {7, 2, false, GL_NEAREST_MIPMAP_NEAREST},
  };
  for (const auto& c : cases) {
    SamplerStateParam sampler;
    sampler.filter = c.filter;
    // Only U is set to clamp; V keeps the default, which shows as GL_REPEAT below. Different
    // values reveal a mix-up of the two axes.
    sampler.addressU = eSamplerAddressMode_Clamp;
    Texture2DParam param = Param(4, 4, eColorFormat_RGB);
    param.generateMipmaps = c.generate;
    // Levels(n) holds n empty vectors, so the number of levels is varied without supplying any
    // contents.
    auto texture =
        m_device->CreateTexture2D(param, Levels(c.levels), m_device->CreateSamplerState(sampler));
    ASSERT_TRUE(texture);
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, c.minFilter) << c.filter << " " << c.levels << " " << c.generate;
    // Magnification has no mipmap variants in GL, so it depends on the sampler's filter alone.
    EXPECT_EQ(magFilter, c.filter == 1 ? GL_LINEAR : GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_REPEAT);
  }
}

TEST_F(GLESTextureTest, CompressedFormatsFollowTheDriversList) {
  // Taken before this test creates its first texture; by the end of the test the list has grown to
  // twelve.
  ASSERT_EQ(m_device->GetSupportedCompressedTextureFormat().size(), 8u);
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  // Keeps at least one element, so data() can be passed on even for a driver that lists no
  // formats.
  std::vector<GLint> listed(count > 0 ? count : 1);
  glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, listed.data());
  auto lists = [&](GLenum f) { return std::find(listed.begin(), listed.end(), GLint(f)) != listed.end(); };
  // The results below hold only for a driver that lists DXT5 and not this PVRTC format; on others
  // the test is skipped rather than failed.
  if (!lists(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) || lists(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG))
    GTEST_SKIP() << "the driver's compressed formats differ from the expected S3TC-only set";

  LogCapture capture;
  // One 4 x 4 block: 8 bytes in DXT1, 16 in DXT3 and DXT5.
  EXPECT_TRUE(Create(Param(4, 4, eColorFormat_DXT1_RGB), Levels{std::vector<unsigned char>(8)}));
  EXPECT_TRUE(Create(Param(4, 4, eColorFormat_DXT1_RGBA), Levels{std::vector<unsigned char>(8)}));
  EXPECT_TRUE(Create(Param(4, 4, eColorFormat_DXT3), Levels{std::vector<unsigned char>(16)}));
  // DXT5 takes 16 bytes per block: the 8 x 8 level has four blocks, 64 bytes, and the 4 x 4 level
  // has one, 16 bytes.
  auto dxt5 = Create(Param(8, 8, eColorFormat_DXT5),
                     Levels{std::vector<unsigned char>(64), std::vector<unsigned char>(16)});
  EXPECT_TRUE(dxt5);
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
  // The loop needs the PVRTC formats to have consecutive values. Creation reports the refusal by
  // returning a null pointer.
  for (int f = eColorFormat_PVRTC_RGB_4BPP; f <= eColorFormat_PVRTC_RGBA_2BPP; ++f)
    EXPECT_FALSE(Create(Param(8, 8, eColorFormat(f)), Levels{std::vector<unsigned char>(32)})) << f;

  // Created once with every format claimed, then the listed ones appended.
  const std::vector<eColorFormat> expected = {
      eColorFormat_DXT1_RGB,        eColorFormat_DXT1_RGBA,       eColorFormat_DXT3,
      eColorFormat_DXT5,            eColorFormat_PVRTC_RGB_4BPP,  eColorFormat_PVRTC_RGB_2BPP,
      eColorFormat_PVRTC_RGBA_4BPP, eColorFormat_PVRTC_RGBA_2BPP, eColorFormat_DXT1_RGB,
      eColorFormat_DXT1_RGBA,       eColorFormat_DXT3,            eColorFormat_DXT5};
  // The DXT formats appear twice: 8 + 4 = 12 entries. Several textures were created above, so a
  // list extended at each creation would be longer.
  EXPECT_EQ(m_device->GetSupportedCompressedTextureFormat(), expected);

  // A compressed update sends each level vector's size; an empty level list
  // (a DDS with no levels) creates one empty level without reading past it.
  m_device->UpdateTexture2D(dxt5, Param(4, 4, eColorFormat_DXT5),
                            Levels{std::vector<unsigned char>(16)}, 4, 4);
  // The update above replaces one block at (4, 4) of the 8 x 8 level. DXT updates have to start on
  // a block boundary, a multiple of 4.
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
  EXPECT_TRUE(Create(Param(4, 4, eColorFormat_DXT5), Levels()));
}

TEST_F(GLESTextureTest, UploadsReadTightRowsWhateverAlignmentTheHostLeft) {
  // The host shares the context, and its drawing between frames may leave
  // GL's default of 4, under which these 9-byte rows would be read padded.
  std::vector<unsigned char> rgb(27);
  // Gives all 27 bytes different values, from 10 to 244, so a shifted row cannot match by chance.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(10 + 9 * i);
  // Compares one column of a 3 x 3 RGBA readback with tightly packed RGB. The modulo lets a source
  // one pixel wide stand for any column: for row 2, column 1 and width 1, the pixel starts at byte
  // 28 and the source at byte 6.
  const auto expectColumn = [&](const std::vector<uint8_t>& pixels, int column,
                                const std::vector<unsigned char>& source, int sourceWidth) {
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(pixels[4 * (row * 3 + column) + c], source[3 * (row * sourceWidth + column % sourceWidth) + c])
            << "row " << row << " column " << column;
  };
  TraceGlCalls(true);
  const auto pixelStores = [](const LogCapture& capture) {
    size_t count = 0;
    // A find() result of 0 means that the call starts with this name, and the comparison then adds
    // 1.
    for (const std::string& call : GlCalls(capture)) count += call.find("glPixelStorei") == 0;
    return count;
  };

  // Plays the host by changing GL directly. Begin() then makes the device stop relying on the
  // alignment it had set before.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  m_device->Begin();
  std::shared_ptr<Texture> texture;
  {
    // The inner scope limits the capture to the two creations, so later calls such as the readback
    // are not counted.
    LogCapture capture;
    texture = Create(Param(3, 3, eColorFormat_RGB), Levels{rgb});
    ASSERT_TRUE(texture);
    // Set once, and not again while the device knows it holds.
    Create(Param(3, 3, eColorFormat_RGB), Levels{rgb});
    EXPECT_EQ(pixelStores(capture), 1u);
  }
  const std::vector<uint8_t> created = ReadTexture(texture, 3, 3);
  for (int column = 0; column < 3; ++column) expectColumn(created, column, rgb, 3);

  // A one-pixel-wide update after the next frame's Begin.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  m_device->Begin();
  const std::vector<unsigned char> column = {200, 201, 202, 210, 211, 212, 220, 221, 222};
  // Rows here are 3 bytes long. Read with an alignment of 4, the second row would start at byte 4
  // and give 211 first instead of 210.
  m_device->UpdateTexture2D(texture, Param(1, 3, eColorFormat_RGB), Levels{column}, 1, 0);
  const std::vector<uint8_t> updated = ReadTexture(texture, 3, 3);
  // The outer columns must still hold the first upload, which shows that the update touched the
  // middle one alone.
  expectColumn(updated, 0, rgb, 3);
  expectColumn(updated, 1, column, 1);
  expectColumn(updated, 2, rgb, 3);
}

TEST_F(GLESTextureTest, ShortUncompressedLevelsAreRefusedBeforeGLReadsThem) {
  // Rows are read tightly packed, as the engine's images are.
  struct Case {
    eColorFormat format;
    uint32_t width, height;
    std::vector<size_t> sizes;  // per level
    bool accepted;
  } cases[] = {
      {eColorFormat_RGBA, 4, 4, {64}, true},
      {eColorFormat_RGBA, 4, 4, {63}, false},
      {eColorFormat_RGBA, 4, 4, {0}, true},  // no contents
      {eColorFormat_RGBA, 4, 4, {64, 15}, false},
      {eColorFormat_RGBA, 4, 4, {64, 16, 4}, true},
      {eColorFormat_Alpha8, 3, 1, {3}, true},
      {eColorFormat_LuminanceAlpha, 3, 2, {11}, false},
      {eColorFormat_LuminanceAlpha, 3, 2, {12}, true},
      {eColorFormat_RGB, 3, 3, {26}, false},
      {eColorFormat_RGB, 3, 3, {27}, true},
      // 65536 x 65536 x 4 wraps to 0 in 32 bits.
      {eColorFormat_RGBA, 65536, 65536, {16}, false},
  };
  // Each level is measured against its own halved size: the second level of a 4 x 4 RGBA texture
  // is 2 x 2 and needs 16 bytes, so one short level of 15 refuses the whole texture.
  for (const auto& c : cases) {
    Levels levels;
    for (size_t size : c.sizes) levels.emplace_back(size, 0x55);
    LogCapture capture;
    auto texture = Create(Param(c.width, c.height, c.format), levels);
    EXPECT_EQ(bool(texture), c.accepted) << c.width << "x" << c.height << " " << c.sizes[0];
    // A refusal has to be logged, and an accepted texture must not log one.
    EXPECT_EQ(capture.Contains("nothing uploaded"), !c.accepted);
  }

  // The check follows GL's unpack alignment, should the host change it with
  // no Begin since: with padded rows, 3x3 RGB needs 12 + 12 + 9 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  {
    LogCapture capture;
    // 27 bytes would do for tight rows but fall short of the 33 needed now. The last row counts
    // without padding, so 33 is enough and 36 is not required.
    EXPECT_FALSE(Create(Param(3, 3, eColorFormat_RGB), Levels{std::vector<unsigned char>(27)}));
    EXPECT_TRUE(Create(Param(3, 3, eColorFormat_RGB), Levels{std::vector<unsigned char>(33)}));
  }
  // Puts tight rows back by hand, as no Begin() follows to make the device set them again.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  // The vector-form update checks its rectangles the same way.
  auto texture = Create(Param(8, 8, eColorFormat_RGBA), Levels{std::vector<unsigned char>(256)});
  ASSERT_TRUE(texture);
  Texture2DParam update = Param(4, 4, eColorFormat_RGBA);
  LogCapture capture;
  // 63 bytes are one short of the 64 that 4 x 4 RGBA needs. The filler 0xFF would show against the
  // texture's zeros if anything were written.
  m_device->UpdateTexture2D(texture, update, Levels{std::vector<unsigned char>(63, 0xFF)}, 0, 0);
  EXPECT_TRUE(capture.Contains("in GLESRenderInterface::UpdateTexture2D(); nothing uploaded"));
  EXPECT_EQ(ReadTexture(texture, 8, 8)[0], 0);
}

TEST_F(GLESTextureTest, UpdateWritesTheRectangleAndHalvesItPerLevel) {
  Levels levels;
  // Five levels from 16 x 16 down to 1 x 1, all zero; the loop ends when halving 1 gives 0.
  for (uint32_t w = 16; w >= 1; w /= 2) levels.emplace_back(size_t(4) * w * w, 0);
  auto texture = Create(Param(16, 16, eColorFormat_RGBA), levels);
  ASSERT_TRUE(texture);
  LogCapture capture;
  // The rectangle is 4 x 4 in level 0, 2 x 2 in level 1 and 1 x 1 in level 2, which takes 64, 16
  // and 4 bytes.
  m_device->UpdateTexture2D(texture, Param(4, 4, eColorFormat_RGBA),
                            Levels{std::vector<unsigned char>(64, 200),
                                   std::vector<unsigned char>(16, 200),
                                   std::vector<unsigned char>(4, 200)},
                            8, 8);
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
  const std::vector<uint8_t> pixels = ReadTexture(texture, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // In level 0, columns and rows 8 to 11 are written and the rest must stay 0.
      const bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
      ASSERT_EQ(pixels[4 * (y * 16 + x)], inside ? 200 : 0) << x << "," << y;
    }
  // Out of the texture at level 2 (4 x 4): 1 x 1 at (2, 2) fits, a shifted
  // rectangle would not.
  m_device->UpdateTexture2D(texture, Param(4, 4, eColorFormat_RGBA),
                            Levels{std::vector<unsigned char>(64, 1),
                                   std::vector<unsigned char>(16, 1),
                                   std::vector<unsigned char>(4, 1)},
                            12, 12);
  // The capture has been running since before the first update, so this covers both.
  EXPECT_TRUE(GlCalls(capture).empty());
}

TEST_F(GLESTextureTest, ColourFormatOneAndNullTexturesAreRefused) {
  Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
  const Texture2DParam rgba16 = Param(4, 4, eColorFormat_RGBA16);
  // Eight bytes for each of the 16 pixels, so a lack of data is not what makes creation fail.
  std::vector<unsigned char> pixels(128);
  EXPECT_FALSE(Create(rgba16, Levels{pixels}));
  EXPECT_FALSE(m_device->CreateTexture2D(rgba16, std::vector<unsigned char*>{pixels.data()},
                                         m_nearest));
  auto texture = Create(Param(4, 4, eColorFormat_RGBA), Levels{std::vector<unsigned char>(64)});
  LogCapture capture;
  m_device->UpdateTexture2D(texture, rgba16, Levels{pixels}, 0, 0);
  EXPECT_TRUE(capture.Contains(
      "LogLevel_Error(KxGLESRenderInterface): eColorFormat:1 is not supported by "
      "GLESRenderInterface::UpdateTexture2D()"));
  // The type of the level list picks the overload. Both are called with a null texture, and each
  // has to log one line and return, which makes the count of 2 below.
  m_device->UpdateTexture2D(nullptr, Param(4, 4, eColorFormat_RGBA), Levels{pixels}, 0, 0);
  m_device->UpdateTexture2D(nullptr, Param(4, 4, eColorFormat_RGBA),
                            std::vector<unsigned char*>{pixels.data()}, 0, 0);
  int nullLines = 0;
  for (const auto& text : capture.Texts())
    nullLines += text.find("Null texture in GLESRenderInterface::UpdateTexture2D()") !=
                 std::string::npos;
  EXPECT_EQ(nullLines, 2);
}

TEST_F(GLESTextureTest, PointerFormUploadsLevelsAndAllocatesWithoutPointers) {
  // Raw pointers carry no sizes, so the caller must supply complete levels: 64, 16 and 4 bytes
  // here.
  std::vector<unsigned char> level0(4 * 4 * 4, 90), level1(2 * 2 * 4, 90), level2(4, 90);
  LogCapture capture;
  auto texture = m_device->CreateTexture2D(
      Param(4, 4, eColorFormat_RGBA), {level0.data(), level1.data(), level2.data()}, m_nearest);
  ASSERT_TRUE(texture);
  EXPECT_EQ(ReadTexture(texture, 4, 4)[0], 90);
  std::vector<unsigned char> patch(4, 10);
  // Overwrites a single corner texel, so the first byte read back changes from 90 to 10.
  m_device->UpdateTexture2D(texture, Param(1, 1, eColorFormat_RGBA), {patch.data()}, 0, 0);
  EXPECT_EQ(ReadTexture(texture, 4, 4)[0], 10);
  // An empty pointer list is accepted: the texture is created with no contents supplied.
  auto empty = m_device->CreateTexture2D(Param(8, 8, eColorFormat_RGB),
                                         std::vector<unsigned char*>(), m_nearest);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
}

TEST_F(GLESTextureTest, FrameBufferWithColourTextureAndDepthIsCompleteAndDrawable) {
  // The completeness line looked for below would not pass the error-only level chosen in SetUp().
  Kx::Foundation::Topic::SetAllLevels(LogLevel_Info);
  TraceGlCalls(false);
  auto colour = Create(Param(32, 32, eColorFormat_RGBA), Levels{std::vector<unsigned char>()});
  auto fbo = m_device->CreateFrameBufferObject(32, 32);
  ASSERT_TRUE(colour && fbo);
  const auto& gles = static_cast<const GLESFrameBufferOjbect&>(*fbo);
  EXPECT_NE(gles.m_target, 0u);
  EXPECT_NE(gles.m_depth, 0u);
  GLint fixtureTarget = 0;
  // The fixture may draw into a target of its own rather than 0, so its name is saved for the
  // comparisons that follow.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fixtureTarget);

  LogCapture capture;
  // GL attaches a texture to whichever frame buffer is bound, so this call has to bind the object
  // for a moment and then put the earlier binding back.
  m_device->AttachTextureFBO(fbo, colour);
  EXPECT_TRUE(capture.Contains("): Framebuffer complete")) << capture.Texts().size();
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, fixtureTarget);

  m_device->BindFrameBufferObject(fbo);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  GLint depthType = 0, depthBits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_EQ(depthType, GL_RENDERBUFFER);
  EXPECT_GE(depthBits, 16);
  m_device->SetViewPort(0, 0, 32, 32);
  m_device->ClearFramebuffer(0, 1, 0, 1, true);
  // The vector handed to ReadPixels() already has its full size, 4 bytes for each of the 32 x 32
  // pixels.
  auto read = std::make_shared<std::vector<unsigned char> >(4 * 32 * 32);
  m_device->ReadPixels(0, 0, 32, 32, read);
  EXPECT_EQ((std::vector<unsigned char>(read->begin(), read->begin() + 4)),
            (std::vector<unsigned char>{0, 255, 0, 255}));
  // Unbinding has to return to the target bound before, which need not be 0.
  m_device->UnbindFrameBufferObject(fbo);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, fixtureTarget);

  // The colour texture now draws green into the fixture's target.
  m_device->ClearFramebuffer(0, 0, 1, 1, false);
  // The viewport is separate from the frame buffer binding, so the 32 x 32 one set above would
  // otherwise still apply.
  m_device->SetViewPort(0, 0, kWidth, kHeight);
  DrawTextured(colour);
  EXPECT_EQ(Pixel(20, 20), (std::vector<uint8_t>{0, 255, 0, 255}));

  // Detaching writes no completeness line; an empty bind keeps the current
  // frame buffer but still remembers it.
  capture.Clear();
  m_device->AttachTextureFBO(fbo, nullptr);
  EXPECT_FALSE(capture.Contains("Framebuffer"));
  m_device->BindFrameBufferObject(fbo);
  m_device->BindFrameBufferObject(nullptr);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, GLint(gles.m_target));
  // The null bind remembered the target that was current, which was the object's own. Undoing it
  // therefore ends on that target and not on the fixture's.
  m_device->UnbindFrameBufferObject(nullptr);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  EXPECT_EQ(binding, GLint(gles.m_target));
  // The first of the two binds has not been undone, so the fixture's target is put back by hand.
  glBindFramebuffer(GL_FRAMEBUFFER, fixtureTarget);

  float matrix[4][4];
  // The array starts uninitialised, so comparing all 16 entries with the identity also shows that
  // each was written.
  m_device->FillFrameBufferObjectTextureMatrix(matrix);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(matrix[i][j], i == j ? 1.0f : 0.0f);
}

// A target bound inside another hands drawing back to the outer one, and the
// outer one back to the target bound before it.
TEST_F(GLESTextureTest, NestedFrameBufferBindsUnwindInOrder) {
  auto outer = m_device->CreateFrameBufferObject(8, 8);
  auto inner = m_device->CreateFrameBufferObject(8, 8);
  ASSERT_TRUE(outer && inner);
  const auto binding = [] {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
  };
  const GLint fixtureTarget = binding();
  const GLint outerName = GLint(static_cast<const GLESFrameBufferOjbect&>(*outer).m_target);
  m_device->BindFrameBufferObject(outer);
  // Two targets have to be remembered from here on. With a single slot, this bind would replace
  // the fixture's name with the outer one, and the last unbind would end on the outer target.
  m_device->BindFrameBufferObject(inner);
  m_device->UnbindFrameBufferObject(inner);
  EXPECT_EQ(binding(), outerName);
  m_device->UnbindFrameBufferObject(outer);
  EXPECT_EQ(binding(), fixtureTarget);
  // An unbind with nothing bound returns to where the last one did.
  m_device->UnbindFrameBufferObject(outer);
  EXPECT_EQ(binding(), fixtureTarget);
}

}  // namespace
