#pragma once
// Enumerations, creation records and small value types of the render
// interface. The comments give the OpenGL ES value each enumerator stands for.
#include <cstdint>
#include <memory>
#include <string>

#include "RenderInterface/ColorFormat.h"

namespace Kx {
namespace Graphics {

// The enumerations have a fixed underlying type: values outside them arrive
// from callers and map to the documented fallbacks.

// Draw modes: LINES, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP; any other value
// draws POINTS.
enum ePrimitiveTopology : int {
  ePrimitiveTopology_LineList = 0,
  ePrimitiveTopology_LineStrip = 1,
  ePrimitiveTopology_TriangleList = 2,
  ePrimitiveTopology_TriangleStrip = 3,
};

// Depth and stencil tests; 7 and above compare as ALWAYS.
enum eCompareFunction : int {
  eCompareFunction_Less = 0,
  eCompareFunction_LessEqual = 1,
  eCompareFunction_Greater = 2,
  eCompareFunction_GreaterEqual = 3,
  eCompareFunction_Equal = 4,
  eCompareFunction_NotEqual = 5,
  eCompareFunction_Never = 6,
  eCompareFunction_Always = 7,
};

// Values above 7 act as KEEP.
enum eStencilOperation : int {
  eStencilOperation_Keep = 0,
  eStencilOperation_Zero = 1,
  eStencilOperation_Replace = 2,
  eStencilOperation_Incr = 3,
  eStencilOperation_IncrWrap = 4,
  eStencilOperation_Decr = 5,
  eStencilOperation_DecrWrap = 6,
  eStencilOperation_Invert = 7,
};

// Values above 9 act as ZERO.
enum eBlendFactor : int {
  eBlendFactor_Zero = 0,
  eBlendFactor_One = 1,
  eBlendFactor_SrcColor = 2,
  eBlendFactor_OneMinusSrcColor = 3,
  eBlendFactor_DstColor = 4,
  eBlendFactor_OneMinusDstColor = 5,
  eBlendFactor_SrcAlpha = 6,
  eBlendFactor_OneMinusSrcAlpha = 7,
  eBlendFactor_DstAlpha = 8,
  eBlendFactor_OneMinusDstAlpha = 9,
};

// Any other non-zero value culls back faces.
enum eCullFaceOption : int {
  eCullFaceOption_None = 0,
  eCullFaceOption_Front = 1,
  eCullFaceOption_Back = 2,
};

// REPEAT and CLAMP_TO_EDGE; any other value wraps.
enum eSamplerAddressMode : int {
  eSamplerAddressMode_Wrap = 0,
  eSamplerAddressMode_Clamp = 1,
};

// Kinds of program code, each with its own file name extension: ".glsl",
// ".glslo" and ".hlslo". The OpenGL ES device never accepts Precompiled.
enum eGpuProgramType : int {
  eGpuProgramType_Source = 0,
  eGpuProgramType_Binary = 1,
  eGpuProgramType_Precompiled = 3,
};

// Used only by fixed-function operations that do nothing on OpenGL ES.
enum eMatrixMode : int {
  eMatrixMode_ModelView = 0,
  eMatrixMode_Projection = 1,
  eMatrixMode_Texture = 2,
};

enum eFogMode : int {
  eFogMode_Linear = 0,
  eFogMode_Exp = 1,
  eFogMode_Exp2 = 2,
};

// Opaque: only passed to Initialise.
class RenderContext {
 public:
  virtual ~RenderContext() = default;
};

// The API's pending error as text; NoError has an empty message.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : m_message(std::move(message)) {}
  const std::string& GetMessage() const { return m_message; }
  bool IsError() const { return !m_message.empty(); }

  static const Error NoError;

 private:
  std::string m_message;
};

struct Texture2DParam {
  uint32_t width = 0;
  uint32_t height = 0;
  eColorFormat format = eColorFormat_Invalid;
  bool generateMipmaps = false;
  // The update then uploads level 0 only and the GPU rebuilds the chain.
  bool generateMipmapsOnUpdate = false;
};

struct SamplerStateParam {
  uint32_t filter = 0;  // 1 linear, anything else nearest
  eSamplerAddressMode addressU = eSamplerAddressMode_Wrap;
  eSamplerAddressMode addressV = eSamplerAddressMode_Wrap;
};

struct GpuBufferParam {
  uint32_t type = 0;   // 0 vertex data, 1 16-bit index data
  uint32_t usage = 0;  // 0..2 static, 3..5 dynamic
  const unsigned char* data = nullptr;  // may be null: allocate only
  uint32_t size = 0;   // bytes
};

// One vertex attribute of a vertex format. Type codes: 0 BYTE,
// 1 UNSIGNED_BYTE, 2 SHORT, 3/5/6 FLOAT, 4 UNSIGNED_SHORT, others BYTE.
struct InputComponent {
  uint32_t type = 0;
  uint32_t count = 0;  // 1..4 components per vertex
  const char* name = nullptr;  // attribute name in the shader
  uint32_t offset = 0;  // bytes from the start of a vertex
  uint32_t size = 0;    // bytes within a vertex
  bool normalize = false;  // ignored for float types
};

// The code of one shader program: NUL-terminated source texts (Source) or a
// blob of a u32 binary format in native byte order followed by the driver's
// binary (Binary).
struct GpuProgramCode {
  static constexpr uint32_t headerSize = 4;

  std::shared_ptr<char[]> vertexShader;
  uint32_t sizeVertexShader = 0;
  std::shared_ptr<char[]> pixelShader;
  uint32_t sizePixelShader = 0;
  std::shared_ptr<unsigned char[]> unifiedShader;
  uint32_t sizeUnifiedShader = 0;  // including the header
  eGpuProgramType type = eGpuProgramType_Source;
};

}  // namespace Graphics
}  // namespace Kx
