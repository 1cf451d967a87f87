#include "RenderInterface/GLES/GLESGpuProgram.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;

namespace {

class GLESGpuProgramTest : public Kx::Test::GlesDeviceFixture {
 protected:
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
  std::string errors = "earlier\n";
  auto program = m_device->CreateGpuProgram(code, errors);
  ASSERT_TRUE(program);
  EXPECT_EQ(errors.rfind("earlier\nFailed to compile vertex shader \n", 0), 0u) << errors;
  EXPECT_NE(errors.find("undeclared"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Failed to link shader program \n"), std::string::npos) << errors;
  auto& gles = static_cast<GLESGpuProgram&>(*program);
  EXPECT_NE(gles.m_program, 0u);
  EXPECT_TRUE(gles.m_uniforms.empty());
}

TEST_F(GLESGpuProgramTest, PrecompiledCodeIsUnsupported) {
  GpuProgramCode code;
  code.type = eGpuProgramType_Precompiled;
  std::string errors = "earlier";
  auto program = m_device->CreateGpuProgram(code, errors);
  EXPECT_EQ(errors, "Unsupported shader type");
  EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_program, 0u);
}

TEST_F(GLESGpuProgramTest, UniformTableGivesEachActiveUniformItsWords) {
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
  EXPECT_EQ(table["offsets_unif[0]"].componentCount, 4u);
  EXPECT_EQ(table["offsets_unif[0]"].array_size, 2);
  EXPECT_EQ(table["alpha_unif"].componentCount, 1u);
  EXPECT_EQ(static_cast<GLESGpuProgram&>(*program).m_dataSize, 16u + 8u + 1u);
  for (auto& entry : table) EXPECT_TRUE(entry.second.changed);
}

}  // namespace
