// Finding, building and saving programs: source files, program binaries
// (through a device that offers them, since this driver offers none),
// missing and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/GLES/GLESGpuProgram.h"
#include "RenderInterface/GLES/KxGL.h"
#include "foundation/Topic.h"
#include "support/ShaderFixture.h"
#include "support/TempDir.h"

using namespace Kx::Graphics;
using Kx::Test::LogCapture;
using Kx::Test::TempDir;
namespace fs = std::filesystem;

namespace {

using Program = KxMapShdrU003<false, false>;
// A binary holds the linked pair, so one file carries both shader names, while the sources are one
// file per stage.
const char* const kBinary = "shaders/shader_U003.vert_shader_U003.frag.glslo";
const char* const kVertex = "shaders/shader_U003.vert.glsl";
const char* const kFragment = "shaders/shader_U003.frag.glsl";
// Stands in the first four bytes of each binary made here, in native byte order, and is how the
// tests recognise a saved file as theirs.
const uint32_t kFormat = 0xC0FFEE01;

// A file that cannot be opened gives an empty string, so callers check the size before they look
// at the bytes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next load reads it. Folders are not created.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A linked program that reports a made-up binary: the format code, then the
// sources it was built from.
class FakeBinaryProgram : public GLESGpuProgram {
 public:
  // The base class builds a real program from the sources in code, so the object can draw; the
  // blob is merely kept to be reported as its binary.
  FakeBinaryProgram(GLESRenderInterface* device, const GpuProgramCode& code, std::string& errors,
                    std::string blob)
      : GLESGpuProgram(device, device->Context(), code, errors), m_blob(std::move(blob)) {}
  // Hands out a new code object with its own copy of the blob on each call, so the caller may keep
  // it beyond the life of the program.
  std::shared_ptr<GpuProgramCode> GetProgramCodeCompiled() override {
    auto code = std::make_shared<GpuProgramCode>();
    code->type = eGpuProgramType_Binary;
    code->unifiedShader.reset(new unsigned char[m_blob.size()]);
    std::memcpy(code->unifiedShader.get(), m_blob.data(), m_blob.size());
    code->sizeUnifiedShader = static_cast<uint32_t>(m_blob.size());
    return code;
  }

 private:
  std::string m_blob;
};

// The real device, but offering program binaries first: it accepts the
// binaries it made in this process (rebuilding them from their sources) and
// refuses any other.
class BinaryDevice : public GLESRenderInterface {
 public:
  std::vector<eGpuProgramType>& GetSupportedGpuProgramTypes() override { return m_types; }

  // Source builds register their blob in s_made, and binary requests look it up there, so a saved
  // binary works if this process produced it from sources.
  std::shared_ptr<GpuProgram> CreateGpuProgram(const GpuProgramCode& code,
                                               std::string& errors) override {
    // Recorded before the kinds are told apart, so a refused request is also visible to the test.
    m_lastCode = code;
    if (code.type == eGpuProgramType_Binary) {
      ++m_binaryBuilds;
      // The length is passed explicitly because a binary may contain zero bytes.
      const std::string blob(reinterpret_cast<const char*>(code.unifiedShader.get()),
                             code.sizeUnifiedShader);
      auto known = s_made.find(blob);
      if (known == s_made.end()) {
        // A refusal is reported as a message plus a program object without shaders, not as a null
        // pointer. Messages from building that empty object go to a separate string, so the caller
        // sees the refusal text alone.
        errors += "Failed to link shader program for precompiled shader\nunknown binary\n";
        GpuProgramCode none;
        none.type = eGpuProgramType_Precompiled;
        std::string ignored;
        return std::make_shared<GLESGpuProgram>(this, Context(), none, ignored);
      }
      return std::make_shared<FakeBinaryProgram>(this, known->second, errors, blob);
    }
    ++m_sourceBuilds;
    std::string blob(reinterpret_cast<const char*>(&kFormat), 4);
    // Appending a char pointer stops at the first NUL, so this relies on the sources arriving
    // NUL-terminated.
    blob += code.vertexShader.get();
    blob += code.pixelShader.get();
    s_made[blob] = code;
    return std::make_shared<FakeBinaryProgram>(this, code, errors, blob);
  }

  // The order is the order of preference: binary first, source as the fallback. Tests replace the
  // list to offer one kind alone.
  std::vector<eGpuProgramType> m_types{eGpuProgramType_Binary, eGpuProgramType_Source};
  GpuProgramCode m_lastCode;
  int m_binaryBuilds = 0;
  int m_sourceBuilds = 0;
  // Shared by all devices of this class, so a binary made through one device is accepted by
  // another.
  static std::map<std::string, GpuProgramCode> s_made;
};
std::map<std::string, GpuProgramCode> BinaryDevice::s_made;

class KxMapShdrLoadTest : public Kx::Test::ShaderFixture {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
  // here before anything uses the device.
  void SetUp() override {
    ShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    m_resources = WritableResources();
    ASSERT_FALSE(m_resources.empty());
    // Removes a binary left by an earlier test, so that each test starts with a source build. A
    // missing file is no error here.
    fs::remove(m_resources + "/" + kBinary);
    m_binaryDevice = std::make_shared<BinaryDevice>();
    m_writable = std::make_shared<Kx::Tools::FileResourceProxy>(m_resources);
    // The tests look for log messages, so the level must let them through.
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Info);
  }
  void TearDown() override {
    // Released ahead of the base fixture's own teardown, in reverse order of creation.
    m_binaryDevice.reset();
    ShaderFixture::TearDown();
  }

  // Loads the program on the binary device with a fresh proxy over the
  // resource folder, a folder apart from the storage folder; the names it
  // read there.
  std::vector<std::string> LoadOnBinaryDevice(std::shared_ptr<Program>* out = nullptr) {
    auto proxy = std::make_shared<Kx::Tools::FileResourceProxy>(SourceResources());
    auto program = Program::Create(proxy, m_binaryDevice);
    program->Init();
    if (out) *out = program;
    // The list covers reads through this proxy alone. The binary is read from the storage folder
    // and never appears in it, so an empty list means that the binary was enough.
    return proxy->RequestedNames();
  }
  std::string BinaryFile() const { return m_resources + "/" + kBinary; }
  // Draws a red full-target square with the program; the centre pixel.
  std::vector<uint8_t> DrawsRed(const std::shared_ptr<Program>& program) {
    // Neither depth nor culling may hide the square, and the black clear makes a draw that did
    // nothing distinguishable from a red one.
    m_binaryDevice->SetDepthBufferParam(false, false, eCompareFunction_Always);
    m_binaryDevice->SetCullFaceParam(eCullFaceOption_None);
    m_binaryDevice->ClearFramebuffer(0, 0, 0, 1, true);
    KxMapUse<Program> use(program);
    program->SetColor(KxMapColor(255, 0, 0, 255));
    program->SetProjection(Kx::math::Matrix<float>());
    program->SetModelView(Kx::math::Matrix<float>());
    // With identity matrices these are clip coordinates, so the square from -1 to 1 fills the
    // target.
    const std::vector<float> square = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    GpuBufferParam param;
    param.data = reinterpret_cast<const unsigned char*>(square.data());
    param.size = static_cast<uint32_t>(square.size() * sizeof(float));
    program->SetBufferObject(m_binaryDevice->CreateGpuBuffer(param));
    program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    return Pixel(32, 32);
  }

  std::string m_resources;
  std::shared_ptr<BinaryDevice> m_binaryDevice;
  std::shared_ptr<Kx::Tools::FileResourceProxy> m_writable;
};

// The sources come from the resource folder; the binary is saved in the
// storage folder and read back from there, whichever folder the host named
// for resources.
TEST_F(KxMapShdrLoadTest, FirstRunBuildsFromSourceAndSavesTheBinaryNextRunReadsOnlyTheBinary) {
  LogCapture log;
  EXPECT_EQ(LoadOnBinaryDevice(), (std::vector<std::string>{kVertex, kFragment}));
  EXPECT_TRUE(
      log.Contains(std::string("KxMapShdr::Fetch(\"") + kBinary + "\"): failed to load resource"));
  const std::string saved = ReadAll(BinaryFile());
  ASSERT_GT(saved.size(), 4u);
  uint32_t format = 0;
  std::memcpy(&format, saved.data(), 4);
  EXPECT_EQ(format, kFormat);
  // No temporary file may remain once the save is complete.
  EXPECT_FALSE(fs::exists(BinaryFile() + ".tmp"));

  EXPECT_FALSE(fs::exists(SourceResources() + "/" + kBinary));

  std::shared_ptr<Program> program;
  EXPECT_EQ(LoadOnBinaryDevice(&program), (std::vector<std::string>{}));
  // The counters run over both loads: the first made the one source build, the second the one
  // binary build.
  EXPECT_EQ(m_binaryDevice->m_sourceBuilds, 1);
  EXPECT_EQ(m_binaryDevice->m_binaryBuilds, 1);
  ASSERT_TRUE(program->IsLoaded());
  EXPECT_EQ(DrawsRed(program), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(KxMapShdrLoadTest, BinaryTheDriverRefusesOrThatIsTornFallsBackToTheSourcesAndIsReplaced) {
  struct Case {
    const char* what;
    std::string bytes;
    int binaryBuilds;  // the device is not asked for a blob shorter than its header
    const char* warning;
  };
  // The first blob has a complete four-byte header and reaches the device, which does not find it
  // in s_made. The second has two bytes and is rejected before the device is asked.
  const Case cases[] = {
      {"refused", "\x01\x02\x03\x04 from another driver", 1,
       "program binary refused; building from source"},
      {"torn", "\x01\x02", 0, "program binary shorter than its header; building from source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share the device, so the counts of the previous case must be cleared.
    m_binaryDevice->m_binaryBuilds = m_binaryDevice->m_sourceBuilds = 0;
    WriteAll(BinaryFile(), c.bytes);
    LogCapture log;
    std::shared_ptr<Program> program;
    EXPECT_EQ(LoadOnBinaryDevice(&program), (std::vector<std::string>{kVertex, kFragment}));
    EXPECT_EQ(m_binaryDevice->m_binaryBuilds, c.binaryBuilds);
    EXPECT_EQ(m_binaryDevice->m_sourceBuilds, 1);
    EXPECT_TRUE(log.Contains(c.warning));
    // Falling back is reported as a refused binary, not as a failed load.
    EXPECT_FALSE(log.Contains("failed to load resources"));
    ASSERT_TRUE(program->IsLoaded());
    EXPECT_EQ(DrawsRed(program), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The rebuilt program's binary replaced the useless one.
    const std::string saved = ReadAll(BinaryFile());
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(std::memcmp(saved.data(), &kFormat, 4), 0);
  }
}

TEST_F(KxMapShdrLoadTest,
       SourceReachesTheDeviceNulTerminatedAndABinaryOnlyDeviceFailsWithAWarning) {
  const std::string vertexText = ReadAll(m_resources + "/" + kVertex);
  auto device = std::make_shared<BinaryDevice>();
  device->m_types = {eGpuProgramType_Source};
  auto program = Program::Create(m_writable, device);
  program->Init();
  // The size handed to the device counts the terminating NUL, so it is one more than the length of
  // the file.
  EXPECT_EQ(device->m_lastCode.sizeVertexShader, vertexText.size() + 1);
  EXPECT_EQ(device->m_lastCode.vertexShader[vertexText.size()], '\0');

  // Offering binaries only, with a binary the driver refuses.
  WriteAll(BinaryFile(), "\x01\x02\x03\x04junk");
  // The same device now offers no source kind, so after the refusal there is nothing to fall back
  // to and the load must fail.
  device->m_types = {eGpuProgramType_Binary};
  LogCapture log;
  auto refused = Program::Create(m_writable, device);
  refused->Init();
  EXPECT_FALSE(refused->IsLoaded());
  EXPECT_TRUE(log.Contains(
      "Failure for shader pair shaders/shader_U003.vert.glslo shaders/shader_U003.frag.glslo"));
  EXPECT_TRUE(
      log.Contains("LogLevel_Warning(KxMapShaderProgram): KxMapShdr::Load(\"shader_U003.vert\", "
                   "\"shader_U003.frag\") failed to load resources"));
  device.reset();
}

TEST_F(KxMapShdrLoadTest, SourceBuildOnThisDriverSavesNothing) {
  // Another test may have resolved the binary entry points for the process;
  // without them the driver hands back no binary.
  const KxGlGetProgramBinaryFunc saved = Kx::gl::glGetProgramBinary;
  Kx::gl::glGetProgramBinary = nullptr;
  auto program = Program::Create(m_writable, m_device);
  program->Init();
  EXPECT_TRUE(program->IsLoaded());
  EXPECT_EQ(m_writable->RequestedNames(), (std::vector<std::string>{kVertex, kFragment}));
  EXPECT_FALSE(fs::exists(BinaryFile()));
  Kx::gl::glGetProgramBinary = saved;
}

TEST_F(KxMapShdrLoadTest, SaveWritesThroughATemporaryFileAndReportsFailures) {
  auto program = Program::Create(m_writable, m_device);
  std::shared_ptr<unsigned char[]> bytes(new unsigned char[6]{1, 2, 3, 4, 5, 6});
  program->Save("shaders/saved.glslo", bytes, 6);
  // The expected string is built with its length, and the name given to Save is relative to the
  // storage folder.
  EXPECT_EQ(ReadAll(m_resources + "/shaders/saved.glslo"),
            std::string("\x01\x02\x03\x04\x05\x06", 6));
  fs::remove(m_resources + "/shaders/saved.glslo");

  // A size of 0 must create no file at all, since an empty one would be found by a later load as a
  // torn binary.
  program->Save("shaders/nothing.glslo", bytes, 0);
  EXPECT_FALSE(fs::exists(m_resources + "/shaders/nothing.glslo"));

  // The folders below the storage folder are made as needed.
  program->Save("new-folder/x.glslo", bytes, 6);
  EXPECT_EQ(ReadAll(m_resources + "/new-folder/x.glslo").size(), 6u);
  fs::remove_all(m_resources + "/new-folder");

  LogCapture log;
  // A regular file stands where the folder would have to be made, so the save cannot succeed. It
  // must log this and return.
  WriteAll(m_resources + "/a-file", "");
  program->Save("a-file/x.glslo", bytes, 6);
  EXPECT_TRUE(log.Contains("KxMapShdr::Save(\"a-file/x.glslo\"): cannot write"));
  fs::remove(m_resources + "/a-file");
}

class KxMapShdrMissingFilesTest : public Kx::Test::ShaderFixture {};

TEST_F(KxMapShdrMissingFilesTest, ProgramWhoseFilesAreMissingOrEmptyOrBrokenDoesNotDraw) {
  struct Case {
    const char* what;
    const char* fragmentText;  // null: no file
    const char* logged;
  };
  // A missing and an empty fragment file end in the same message, since neither provides any
  // source. The broken text does reach the compiler, so its message names the shader pair.
  const Case cases[] = {
      {"missing", nullptr,
       "KxMapShdr::Load(\"shader_U003.vert\", \"shader_U003.frag\") failed to load resources"},
      {"empty", "",
       "KxMapShdr::Load(\"shader_U003.vert\", \"shader_U003.frag\") failed to load resources"},
      {"broken", "void main() { nonsense; }\n",
       "Failure for shader pair shaders/shader_U003.vert.glsl shaders/shader_U003.frag.glsl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The vertex source is intact in all cases, which leaves the fragment file as the one cause of
    // failure.
    dir.WriteFile(kVertex, ReadAll(SourceResources() + "/" + kVertex));
    if (c.fragmentText) dir.WriteFile(kFragment, c.fragmentText);
    auto proxy = std::make_shared<Kx::Tools::FileResourceProxy>(dir.Path());
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Info);
    LogCapture log;
    PlainState();
    // A program that loaded binds first, so that a draw would show it.
    auto loaded = Program::Create(m_proxy, m_device);
    // Left bound on purpose: if the failed program did not displace it, the draws below would go
    // through it and colour the target.
    loaded->StartUsing();
    auto program = Program::Create(proxy, m_device);
    {
      KxMapUse<Program> use(program);
      // These calls on a program that failed to load must do nothing and must not crash.
      program->SetColor(KxMapColor(255, 0, 0, 255));
      program->SetProjection(Kx::math::Matrix<float>());
      program->SetModelView(Kx::math::Matrix<float>());
      const std::vector<float> square = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
      program->SetBufferObject(MakeBytesBuffer(square));
      program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
      program->ApplyParams();
      // A renderer that draws through the device itself reaches no program.
      m_device->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
    }
    EXPECT_FALSE(program->IsLoaded());
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(Pixel(32, 32), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The load is not tried again at every use.
    const size_t reads = proxy->RequestedNames().size();
    program->StartUsing();
    EXPECT_EQ(proxy->RequestedNames().size(), reads);
  }
}

TEST_F(KxMapShdrMissingFilesTest, DeviceWithoutProgramKindsLoadsNothing) {
  class NoKinds : public GLESRenderInterface {
   public:
    // An empty list means that there is no kind of code to look for.
    std::vector<eGpuProgramType>& GetSupportedGpuProgramTypes() override { return m_none; }
    std::vector<eGpuProgramType> m_none;
  };
  auto device = std::make_shared<NoKinds>();
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Info);
  LogCapture log;
  auto program = Program::Create(m_proxy, device);
  program->StartUsing();
  EXPECT_FALSE(program->IsLoaded());
  EXPECT_TRUE(
      log.Contains("LogLevel_Error(KxMapShaderProgram): KxMapShdr::Load(\"shader_U003.vert\", "
                   "\"shader_U003.frag\"): no GPU program supported.\n"));
  // The load gives up before it requests any file.
  EXPECT_TRUE(m_proxy->RequestedNames().empty());
}

TEST_F(KxMapShdrMissingFilesTest, ShaderExtensionsPerCodeKind) {
  EXPECT_EQ(KxMapShdrBase::GetShaderExtension(eGpuProgramType_Source), ".glsl");
  EXPECT_EQ(KxMapShdrBase::GetShaderExtension(eGpuProgramType_Binary), ".glslo");
  EXPECT_EQ(KxMapShdrBase::GetShaderExtension(eGpuProgramType_Precompiled), ".hlslo");
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Info);
  LogCapture log;
  // The value 2 matches none of the kinds above, so the result is an empty extension and a logged
  // error.
  EXPECT_EQ(KxMapShdrBase::GetShaderExtension(static_cast<eGpuProgramType>(2)), "");
  EXPECT_TRUE(
      log.Contains("LogLevel_Error(KxMapShaderProgram): KxMapShdr::GetShaderExtension(2): "
                   "invalid shader language"));
}

}  // namespace
