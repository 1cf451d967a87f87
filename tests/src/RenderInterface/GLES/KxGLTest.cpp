/*
 * Checks how the GL wrapper logs call results, names error codes, reports what the device found at
 * construction, and resolves GL entry points once. The device tests issue GL calls through
 * m_device from the fixture, and those that check logging set the topic level before a LogCapture
 * starts counting lines. The GL set-up belongs to the whole process, so first-call behaviour runs
 * in a child process whose exit code carries the verdict.
 */
#include "RenderInterface/GLES/KxGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

class KxGLTest : public Kx::Test::GlesDeviceFixture {};

// A failed call is an error at every enabled level; a call that succeeded
// is a line only when tracing is asked for, and then as detail: at the
// information level a clean run sends no GL line at all, and none at error
// priority (before: every call, at error priority, with an empty line after).
TEST_F(KxGLTest, FailuresAreErrorsAndCallsAreTracedOnlyWhenAskedAtVerbose) {
  using Kx::Foundation::LogLevel_Disabled;
  using Kx::Foundation::LogLevel_Error;
  using Kx::Foundation::LogLevel_Info;
  using Kx::Foundation::LogLevel_Verbose;
  using Kx::Foundation::LogLevel_Warning;
  // One row per pairing of level and tracing. A success is expected only with Verbose and tracing
  // together; a failure is expected on every row but the Disabled one, whatever the tracing flag
  // says.
  struct Case {
    LogLevel level;
    bool tracing;
    bool successLogged;
    bool failureLogged;
  } cases[] = {{LogLevel_Disabled, true, false, false}, {LogLevel_Error, false, false, true},
               {LogLevel_Warning, true, false, true},   {LogLevel_Info, false, false, true},
               {LogLevel_Info, true, false, true},      {LogLevel_Verbose, false, false, true},
               {LogLevel_Verbose, true, true, true}};
  const std::string success = "LogLevel_Verbose(OpenGLError):   glViewport(x, y, dx, dy) <- GL_NO_ERROR\n";
  const std::string failure = "LogLevel_Error(OpenGLError):   glViewport(x, y, dx, dy) <- GL_INVALID_VALUE\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.level << (c.tracing ? ", tracing" : ""));
    Topic("OpenGLError").SetLevel(c.level);
    m_device->TraceCalls(c.tracing);
    // Built anew in each round, after the level and tracing are set, so lines of one case can't
    // leak into the next.
    LogCapture capture;
    // The valid call goes first, which fixes the order of the expected lines: success before
    // failure when both are logged.
    m_device->SetViewPort(0, 0, 8, 8);
    m_device->SetViewPort(0, 0, -1, 8);  // negative sizes are GL_INVALID_VALUE
    std::vector<std::string> expected;
    if (c.successLogged) expected.push_back(success);
    if (c.failureLogged) expected.push_back(failure);
    EXPECT_EQ(capture.Texts(), expected);
    // The level name in the text and the priority handed to the platform log are separate values,
    // so a line could read correctly and still go out at the wrong priority.
    std::vector<int> priorities;
    for (const LogCapture::Line& line : capture.Lines()) priorities.push_back(line.priority);
    std::vector<int> expectedPriorities;
    if (c.successLogged) expectedPriorities.push_back(Kx::Foundation::PlatformLog_Verbose);
    if (c.failureLogged) expectedPriorities.push_back(Kx::Foundation::PlatformLog_Error);
    EXPECT_EQ(priorities, expectedPriorities);
    // The check consumed the error.
    EXPECT_FALSE(m_device->GetError().IsError());
  }
}

TEST(KxGLErrorStringTest, KnownCodesByNameOthersInLowerCaseHex) {
  EXPECT_EQ(Kx::gl::GetGLErrorString(0), "GL_NO_ERROR");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x500), "GL_INVALID_ENUM");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x501), "GL_INVALID_VALUE");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x502), "GL_INVALID_OPERATION");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x505), "GL_OUT_OF_MEMORY");
  // A code the function has no name for comes back as bare hex digits without a 0x prefix, so
  // 0x506 gives "506".
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x506), "506");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0x503), "503");
  EXPECT_EQ(Kx::gl::GetGLErrorString(0xABCDEF), "abcdef");
}

TEST_F(KxGLTest, GetErrorReportsThePendingErrorOnce) {
  // Called directly rather than through SetViewPort, whose own check would consume the error
  // before GetError could see it.
  glViewport(0, 0, -1, -1);
  EXPECT_EQ(m_device->GetError().GetMessage(), "GL_INVALID_VALUE");
  // The first read cleared the GL error flag, so the second finds nothing and its message is
  // empty.
  EXPECT_EQ(m_device->GetError().GetMessage(), "");
  EXPECT_FALSE(Error::NoError.IsError());
}

TEST_F(KxGLTest, ConstructionQueriesProgramKindsAttributesAndClaimsEveryCompressedFormat) {
  GLint binaryFormats = 0;
  glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &binaryFormats);
  // The vectors are compared in order: binary must come before source, and is present only if the
  // driver reports at least one binary format.
  const std::vector<eGpuProgramType> expected =
      binaryFormats > 0 ? std::vector<eGpuProgramType>{eGpuProgramType_Binary, eGpuProgramType_Source}
                        : std::vector<eGpuProgramType>{eGpuProgramType_Source};
  EXPECT_EQ(m_device->GetSupportedGpuProgramTypes(), expected);
  // Only the count and the first entry are pinned; the order of the other seven is left open.
  EXPECT_EQ(m_device->GetSupportedCompressedTextureFormat().size(), 8u);
  EXPECT_EQ(m_device->GetSupportedCompressedTextureFormat().front(), eColorFormat_DXT1_RGB);

  // Starts at a value that is no valid unit count, so a query that wrote nothing would not match
  // by accident.
  GLint vertexUnits = -2;
  glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
  EXPECT_EQ(m_device->VertexTextureUnitsSupported(), vertexUnits);

  // Left uninitialised on purpose: the call has to write all sixteen elements, zeros included, to
  // produce the identity.
  float matrix[4][4];
  m_device->FillFrameBufferObjectTextureMatrix(matrix);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(matrix[i][j], i == j ? 1.0f : 0.0f);
}

TEST_F(KxGLTest, SecondSetUpIsRefusedWithItsMessage) {
  // The set-up is process-wide: whichever call came first, this one is not.
  m_device->InitGraphicsLibrary(&Kx::Headless::HeadlessGlContext::GetProcAddress);
  Topic("KxGL").SetLevel(Kx::Foundation::LogLevel_Error);
  // Starts after the first InitGraphicsLibrary call, because that one may or may not log,
  // depending on which tests ran before.
  LogCapture capture;
  EXPECT_FALSE(KxGlInitOpenGL(&Kx::Headless::HeadlessGlContext::GetProcAddress));
  EXPECT_FALSE(m_device->InitGraphicsLibrary(&Kx::Headless::HeadlessGlContext::GetProcAddress));
  const std::string line =
      "LogLevel_Error(KxGL): KxGlInitOpenGL: OpenGL setup is already valid\n";
  // One line from the direct call and an identical one from the call through the device.
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{line, line}));
  EXPECT_TRUE(KxGlIsValid());
  EXPECT_NE(Kx::gl::glProgramBinary, nullptr);
  EXPECT_NE(Kx::gl::glGetProgramBinary, nullptr);
}

// Set-up state is process-wide, so the first-call behaviour runs in a fresh
// process of this test binary.
void* OesOnly(const char* name) {
  // Only the address matters, as a non-null result. "glProgramBinary" yields null, while a name
  // containing "OES" yields this address; being static, it outlives the call.
  static int entry;
  return std::strstr(name, "OES") ? &entry : nullptr;
}

// The steps depend on their order, and the && chain skips the remaining set-up calls once one
// check has failed. The process then exits with 1 instead of 0.
void FirstSetUpInAFreshProcess() {
  Topic("KxGL").SetLevel(Kx::Foundation::LogLevel_Error);
  LogCapture capture;
  // A null resolver is refused without marking the set-up as done, so the next call still counts
  // as the first.
  bool ok = !KxGlInitOpenGL(nullptr) && !KxGlIsValid();
  ok = ok && capture.Texts() ==
                 std::vector<std::string>{"LogLevel_Error(KxGL): Invalid OpenGL GetProcAddrFunc\n"};
  capture.Clear();
  ok = ok && KxGlInitOpenGL(&OesOnly) && KxGlIsValid();
  ok = ok && Kx::gl::glProgramBinary != nullptr && Kx::gl::glGetProgramBinary != nullptr;
  const std::string prefix =
      "LogLevel_Error(KxGL): KxGlInitOpenGL: Recieved null pointer back from GetProAddrFunc: ";
  // Each plain name misses and logs its line before the suffixed name is found, so the set-up
  // succeeds in spite of two error lines.
  ok = ok && capture.Texts() == std::vector<std::string>{prefix + "glProgramBinary\n",
                                                         prefix + "glGetProgramBinary\n"};
  ok = ok && !KxGlInitOpenGL(&OesOnly);
  std::exit(ok ? 0 : 1);
}

TEST(KxGLSetUpTest, FirstSetUpResolvesSuffixedNamesAndLogsEachMiss) {
  // This style runs the test binary again for the child instead of carrying on from a fork, so
  // set-up done by earlier tests is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstSetUpInAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
