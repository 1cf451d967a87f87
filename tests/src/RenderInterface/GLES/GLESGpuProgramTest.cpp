/*
 * Follows GLES programs from source text to draw: error texts, the uniform table, values set by
 * name, and program binaries. Linking fills a table that gives each active uniform its location,
 * size and offset in a block of 32-bit words. Setters write into that block and mark the uniform
 * as changed, and Apply uploads the marked ones and clears the marks. The binary tests read a
 * linked program back and load it again through global function pointers, which their fixture
 * saves and restores.
 */
#include "RenderInterface/GLES/GLESGpuProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "RenderInterface/GLES/GLESGpuProgramParam.h"
#include "RenderInterface/GLES/KxGL.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

class GLESGpuProgramTest : public Kx::Test::GlesDeviceFixture {
 protected:
  // Makes an owned copy with its terminating NUL, because the program code holds its sources in
  // shared arrays.
  static std::shared_ptr<char[]> Text(const char* text) {
    std::shared_ptr<char[]> copy(new char[std::strlen(text) + 1]);
    std::strcpy(copy.get(), text);
    return copy;
  }
};

TEST_F(GLESGpuProgramTest, CompileFailureIsReportedThenTheLinkFailureAndTheProgramKept) {
  GpuProgramCode code;
  code.vertexShader = Text("void main() { gl_Position = undeclared; }\n");
  code.pixelShader = Text("void main() { gl_FragColor = vec4(1.0); }\n");
  // Text already there must survive: compile and link messages are appended to it. Searching
  // backwards from position 0 and getting 0 means that the string starts with the text.
  std::string errors = "earlier\n";
  auto program = m_device->CreateGpuProgram(code, errors);
  ASSERT_TRUE(program);
  EXPECT_EQ(errors.rfind("earlier\nFailed to compile vertex shader \n", 0), 0u) << errors;
  // The identifier comes from the shader source, so finding it shows that the driver's own log was
  // passed on.
  EXPECT_NE(errors.find("undeclared"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Failed to link shader program \n"), std::string::npos) << errors;
  auto& gles = static_cast<GLESGpuProgram&>(*program);
  // A failed link still leaves a GL program behind, but with no uniforms in its table.
  EXPECT_NE(gles.m_program, 0u);
  EXPECT_TRUE(gles.m_uniforms.empty());
}

TEST_F(GLESGpuProgramTest, PrecompiledCodeIsUnsupported) {
  GpuProgramCode code;
  code.type = eGpuProgramType_Precompiled;
  std::string errors = "earlier";
  auto program = m_device->CreateGpuProgram(code, errors);
  // Here the message replaces the earlier text, where compile and link failures append to it.
  EXPECT_EQ(errors, "Unsupported shader type");
  EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_program, 0u);
}

TEST_F(GLESGpuProgramTest, UniformTableGivesEachActiveUniformItsWords) {
  // Each uniform, and both elements of the array, is used in the shaders; a linker may drop unused
  // ones from the active list and upset the counts below.
  auto program = MakeProgram(
      "uniform mat4 mvp_unif;\n"
      "uniform vec4 offsets_unif[2];\n"
      "attribute vec4 pos_attr;\n"
      "void main() { gl_Position = mvp_unif * pos_attr + offsets_unif[0] + offsets_unif[1]; }\n",
      "precision mediump float;\n"
      "uniform float alpha_unif;\n"
      "void main() { gl_FragColor = vec4(alpha_unif); }\n");
  auto& table = static_cast<GLESGpuProgram&>(*program).m_uniforms;
  ASSERT_EQ(table.size(), 3u);
  ASSERT_TRUE(table.count("mvp_unif"));
  EXPECT_EQ(table["mvp_unif"].componentCount, 16u);
  EXPECT_EQ(table["mvp_unif"].array_size, 1);
  // Array uniforms are reported under their first element's name.
  ASSERT_TRUE(table.count("offsets_unif[0]"));
  // The component count is for one element, 4 for a vec4, and the array size stands beside it.
  EXPECT_EQ(table["offsets_unif[0]"].componentCount, 4u);
  EXPECT_EQ(table["offsets_unif[0]"].array_size, 2);
  EXPECT_EQ(table["alpha_unif"].componentCount, 1u);
  // In words: 16 for the matrix, 2 x 4 for the array and 1 for the float, 25 in all.
  EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_dataSize, 16u + 8u + 1u);
  // New uniforms start out as changed, so the first Apply uploads them even if no setter was
  // called.
  for (auto& entry : table) EXPECT_TRUE(entry.second.changed);
}

// A program whose uniforms decide the colour of a full-target triangle pair.
const char* kUniformVertexShader =
    "uniform mat3 turn_unif;\n"
    "attribute vec2 pos_attr;\n"
    "attribute vec4 color_attr;\n"
    "void main() { gl_Position = vec4(turn_unif * vec3(pos_attr, 1.0), 1.0); }\n";
// An integer picks one of two tints, so a single pixel shows whether both the array and the
// integer arrived.
const char* kUniformPixelShader =
    "precision mediump float;\n"
    "uniform vec4 tint_unif[2];\n"
    "uniform int pick_unif;\n"
    "void main() { gl_FragColor = pick_unif == 1 ? tint_unif[1] : tint_unif[0]; }\n";

// Keeps one program and one set of values, and offers a draw that shows them and a look into the
// stored words.
class GLESGpuProgramParamTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    m_program = MakeProgram(kUniformVertexShader, kUniformPixelShader);
    m_params = m_program->CreateParams();
    ASSERT_TRUE(m_params);
  }
  void TearDown() override {
    m_params.reset();
    m_program.reset();
    GlesDeviceFixture::TearDown();
  }

  // Draws two triangles over the whole target with the program's values.
  void Draw() {
    // In this order the four corners form a strip that covers the target.
    auto vertices = MakeVertexBuffer({{-1, -1, 0, 0, 0, 255},
                                      {1, -1, 0, 0, 0, 255},
                                      {-1, 1, 0, 0, 0, 255},
                                      {1, 1, 0, 0, 0, 255}});
    auto layout = MakeColourLayout(*m_program);
    // With depth testing and culling off, neither an earlier depth value nor the winding can hide
    // the triangles.
    m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
    m_device->SetCullFaceParam(eCullFaceOption_None);
    m_device->BindGpuProgram(m_program);
    m_device->BindGpuBuffer(vertices);
    m_device->BindInputLayout(layout);
    m_params->Apply();
    m_device->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    // Both objects are local to this call, so the device is left with neither of them bound.
    m_device->UnbindInputLayout(layout);
    m_device->UnbindGpuBuffer(vertices);
  }

  // The offset counts 32-bit words, as the pointer arithmetic does. Pass only names that are in
  // the table: the index operator would add an empty entry for another name.
  const uint32_t* Words(const char* name) {
    auto& gles = static_cast<GLESGpuProgram&>(*m_program);
    return static_cast<GLESGpuProgramParam&>(*m_params).Data() + gles.m_uniforms[name].dataOffset;
  }

  std::shared_ptr<GpuProgram> m_program;
  std::shared_ptr<GpuProgramParam> m_params;
};

const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(GLESGpuProgramParamTest, ValuesReachTheDrawAndASecondApplyUploadsNothing) {
  const float tints[8] = {1, 0, 0, 1, 0, 1, 0, 1};
  m_params->SetMatrix("turn_unif", 1, kIdentity3, false);
  // The count is in array elements, not floats: two vec4 values, eight floats.
  m_params->SetFloat("tint_unif[0]", 2, tints);
  m_params->SetInteger("pick_unif", 1);
  TraceGlCalls(true);
  LogCapture capture;
  Draw();
  // Counts traced calls whose name starts with glUniform; each comparison adds 0 or 1.
  auto uploads = [&] {
    int n = 0;
    for (const auto& call : GlCalls(capture)) n += call.rfind("glUniform", 0) == 0;
    return n;
  };
  // One call for each uniform; both elements of the tint array go up together.
  EXPECT_EQ(uploads(), 3);
  EXPECT_EQ(Pixel(10, 10), (std::vector<uint8_t>{0, 255, 0, 255}));

  // Empties the capture so that the next count starts from zero.
  capture.Clear();
  m_params->Apply();
  EXPECT_EQ(uploads(), 0);
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(GlCalls(capture).empty()) << GlCalls(capture).front();

  // One changed value is uploaded alone.
  m_params->SetInteger("pick_unif", 0);
  Draw();
  // The capture was not cleared since the Apply without uploads, so this one call belongs to the
  // changed integer.
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(Pixel(10, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
  TraceGlCalls(false);
}

TEST_F(GLESGpuProgramParamTest, TransposedMatrixIsStoredTransposedAndUploadedUntransposed) {
  // Row-major: x' = -x, y' = y + 0.5 ... as columns this is the transpose.
  const float rows[9] = {-1, 0, 0, 0, 1, 0.5f, 0, 0, 1};
  m_params->SetMatrix("turn_unif", 1, rows, true);
  const float* stored = reinterpret_cast<const float*>(Words("turn_unif"));
  // The 0.5 in row 1, column 2 moves from index 1 * 3 + 2 = 5 to index 2 * 3 + 1 = 7.
  const float columns[9] = {-1, 0, 0, 0, 1, 0, 0, 0.5f, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(stored[i], columns[i]) << i;
  // With the trace off, the upload itself leaves no line, so the list of calls is expected to be
  // empty.
  TraceGlCalls(false);
  LogCapture capture;
  m_params->Apply();
  EXPECT_TRUE(GlCalls(capture).empty()) << "a transposed upload is a GL error on ES 2.0";
  GLfloat read[9] = {};
  // Reads the matrix back from GL, which covers the upload and not just the stored copy.
  glGetUniformfv(static_cast<GLESGpuProgram&>(*m_program).m_program,
                 static_cast<GLESGpuProgram&>(*m_program).m_uniforms["turn_unif"].location, read);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(read[i], columns[i]) << i;
}

TEST_F(GLESGpuProgramParamTest, UnknownNamesAndExcessCountsAreLoggedAndIgnored) {
  // The refusals are checked by their log lines, so the topic has to let errors through.
  Topic("KxRenderInterfaceAssert").SetLevel(LogLevel_Error);
  // Eight floats, while the excess counts below ask for 3 x 4 = 12 and 2 x 9 = 18. The setters
  // must therefore refuse before they read the values.
  const float four[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  struct Case {
    std::function<void()> set;
    const char* line;
  } cases[] = {
      {[&] { m_params->SetFloat("fog_start_unif", 1.0f); },
       "LogLevel_Error(KxRenderInterfaceAssert): Invalid constant:fog_start_unif (SetFloat)!"},
      {[&] { m_params->SetInteger("fog_start_unif", 1); },
       "Invalid constant:fog_start_unif (SetInteger)!"},
      {[&] { m_params->SetMatrix("absent_unif", 1, kIdentity3, false); },
       "Invalid constant:absent_unif (SetMatrix)!"},
      {[&] { m_params->SetFloat("tint_unif[0]", 3, four); },
       "Invalid constant count (SetFloat array)!"},
      {[&] { m_params->SetMatrix("turn_unif", 2, four, true); },
       "Invalid constant count (SetMatrix)!"},
  };
  // Clears the marks that new uniforms start with; a mark found at the end would then come from
  // one of the refused setters.
  m_params->Apply();
  for (const auto& c : cases) {
    LogCapture capture;
    c.set();
    EXPECT_TRUE(capture.Contains(c.line)) << c.line;
  }
  // The tints were never set, so a zero in each component shows that the refused call did not
  // store part of its values either.
  const float* tints = reinterpret_cast<const float*>(Words("tint_unif[0]"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tints[i], 0.0f);
  for (auto& entry : static_cast<GLESGpuProgram&>(*m_program).m_uniforms)
    EXPECT_FALSE(entry.second.changed) << entry.first;
}

// Binary programs go through entry points that only the host's look-up
// function resolves; each test sets them and puts them back.
class GLESProgramBinaryTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void TearDown() override {
    // The pointers are shared by the whole process, so a replacement left in place would reach
    // later tests.
    Kx::gl::glProgramBinary = m_savedProgramBinary;
    Kx::gl::glGetProgramBinary = m_savedGetProgramBinary;
    GlesDeviceFixture::TearDown();
  }
  // On ES 2.0 program binaries are an extension, hence the OES names. A driver without them can
  // leave the pointers null, which callers check before use.
  void ResolveFromDriver() {
    Kx::gl::glProgramBinary = reinterpret_cast<KxGlProgramBinaryFunc>(
        Kx::Headless::HeadlessGlContext::GetProcAddress("glProgramBinaryOES"));
    Kx::gl::glGetProgramBinary = reinterpret_cast<KxGlGetProgramBinaryFunc>(
        Kx::Headless::HeadlessGlContext::GetProcAddress("glGetProgramBinaryOES"));
  }
  static GpuProgramCode Blob(const std::vector<unsigned char>& bytes) {
    GpuProgramCode code;
    code.type = eGpuProgramType_Binary;
    code.unifiedShader.reset(new unsigned char[bytes.size() + 1]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(code.unifiedShader.get(), bytes.data(), bytes.size());
    code.sizeUnifiedShader = static_cast<uint32_t>(bytes.size());
    return code;
  }

  // Set when the fixture object is constructed. GoogleTest makes a new object for each test, so
  // the pointers are saved before the test body changes them.
  KxGlProgramBinaryFunc m_savedProgramBinary = Kx::gl::glProgramBinary;
  KxGlGetProgramBinaryFunc m_savedGetProgramBinary = Kx::gl::glGetProgramBinary;
  // Static because the fake entry point is a lambda without captures, the only kind that converts
  // to a plain function pointer, and so cannot reach a member of the fixture object.
  static int s_fakeCalls;
};

int GLESProgramBinaryTest::s_fakeCalls = 0;

TEST_F(GLESProgramBinaryTest, UnresolvedEntryPointsRefuseBinariesAndGiveNoReadBack) {
  Kx::gl::glProgramBinary = nullptr;
  Kx::gl::glGetProgramBinary = nullptr;
  Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
  LogCapture capture;
  std::string errors;
  // Four header bytes and two more: long enough to pass the length check, so the refusal is due to
  // the missing entry point.
  auto program = m_device->CreateGpuProgram(Blob({1, 0, 0, 0, 42, 42}), errors);
  ASSERT_TRUE(program);
  EXPECT_EQ(errors.rfind("Failed to link shader program for precompiled shader\n", 0), 0u);
  EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_program, 0u);
  EXPECT_TRUE(capture.Contains("glProgramBinary is not available"));
  // A program built from source still works without the entry points; it just has no compiled code
  // to give back.
  EXPECT_FALSE(MakeColourProgram()->GetProgramCodeCompiled());
}

TEST_F(GLESProgramBinaryTest, BlobShorterThanItsHeaderIsRefusedBeforeTheDriverSeesIt) {
  s_fakeCalls = 0;
  // Stands in for the driver and counts its calls; the count must stay at zero.
  Kx::gl::glProgramBinary = [](GLuint, GLenum, const void*, GLint) { ++s_fakeCalls; };
  // An empty blob and one that is a single byte short of the header.
  for (size_t size : {0u, 3u}) {
    std::string errors;
    auto program = m_device->CreateGpuProgram(Blob(std::vector<unsigned char>(size, 7)), errors);
    EXPECT_NE(errors.find("shorter than its 4-byte header"), std::string::npos) << size;
    EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_program, 0u);
  }
  EXPECT_EQ(s_fakeCalls, 0);
}

TEST_F(GLESProgramBinaryTest, LinkedProgramRoundTripsThroughItsBinary) {
  ResolveFromDriver();
  if (!Kx::gl::glProgramBinary || !Kx::gl::glGetProgramBinary)
    GTEST_SKIP() << "the driver has no program binaries";
  auto source = MakeProgram(kUniformVertexShader, kUniformPixelShader);
  auto code = source->GetProgramCodeCompiled();
  ASSERT_TRUE(code);
  // Longer than the header alone, so the driver did deliver a binary.
  ASSERT_GT(code->sizeUnifiedShader, GpuProgramCode::headerSize);
  EXPECT_EQ(code->type, eGpuProgramType_Binary);
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats);
  // Keeps at least one element, so that the pointer handed to GL is valid even if the driver
  // reports no formats.
  std::vector<GLint> listed(formats > 0 ? formats : 1);
  glGetIntegerv(GL_PROGRAM_BINARY_FORMATS_OES, listed.data());
  uint32_t format = 0;
  // The header holds the driver's binary format in the machine's own byte order. Copying it out
  // avoids reading an integer from a byte array that may not be aligned for it.
  std::memcpy(&format, code->unifiedShader.get(), 4);
  EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<GLint>(format)), listed.end());

  std::string errors;
  auto loaded = m_device->CreateGpuProgram(*code, errors);
  EXPECT_EQ(errors, "");
  auto& table = static_cast<GLESGpuProgram&>(*loaded).m_uniforms;
  // The table has to be rebuilt from the loaded binary, as no shader source is passed along with
  // it.
  EXPECT_EQ(table.size(), static_cast<GLESGpuProgram&>(*source).m_uniforms.size());
  EXPECT_TRUE(table.count("tint_unif[0]"));

  // A damaged binary is a link failure with the driver's log.
  code->unifiedShader[code->sizeUnifiedShader / 2] ^= 0xFF;
  // Also changes the format in the header, so both the header and the content are damaged.
  code->unifiedShader[0] ^= 0xFF;
  // The binary failure text is expected at the very start, so the string is emptied first.
  errors.clear();
  loaded = m_device->CreateGpuProgram(*code, errors);
  EXPECT_EQ(errors.rfind("Failed to link shader program for precompiled shader\n", 0), 0u)
      << errors;
}

}  // namespace
