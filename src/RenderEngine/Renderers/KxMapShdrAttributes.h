#pragma once
// The vertex attributes of the program classes: names, types and offsets
// within the engine's vertex layouts. The stride of a layout is the end of
// its last attribute.
#include <cstdint>
#include <string>

#include "RenderInterface/RenderTypes.h"

namespace KxMapShdrAttributes {

// Type codes of the render interface.
const uint32_t kUnsignedByte = 1;
const uint32_t kShort = 2;
const uint32_t kFloat = 6;

inline Kx::Graphics::InputComponent Make(uint32_t type, uint32_t count, const char* name,
                                         uint32_t offset, bool normalize) {
  Kx::Graphics::InputComponent c;
  c.type = type;
  c.count = count;
  c.name = name;
  c.offset = offset;
  c.size = count * (type == kFloat ? 4u : type == kShort ? 2u : 1u);
  c.normalize = normalize;
  return c;
}

inline Kx::Graphics::InputComponent Color(uint32_t offset) {
  return Make(kUnsignedByte, 4, "color_attr", offset, true);
}
// Two normalised 16-bit texture coordinates, or two floats.
inline Kx::Graphics::InputComponent Uv(uint32_t offset, bool floatUv = false) {
  return floatUv ? Make(kFloat, 2, "uv_attr", offset, false)
                 : Make(kShort, 2, "uv_attr", offset, true);
}
inline uint32_t UvBytes(bool floatUv) { return floatUv ? 8u : 4u; }
inline Kx::Graphics::InputComponent Normal(uint32_t offset) {
  return Make(kShort, 3, "normal_attr", offset, true);
}
inline Kx::Graphics::InputComponent Position(uint32_t count, uint32_t offset) {
  return Make(kFloat, count, "pos_attr", offset, false);
}
inline Kx::Graphics::InputComponent OffsetVector(uint32_t offset) {
  return Make(kFloat, 2, "vector_offset_attr", offset, false);
}
inline Kx::Graphics::InputComponent ShiftVector(uint32_t offset) {
  return Make(kFloat, 2, "vector_shift_attr", offset, false);
}

// The fragment shader of a variant: base, then "_AT" and "_FOG" as the
// variant has them, then ".frag".
inline std::string FragmentName(const std::string& base, bool fog, bool alphaTest) {
  return base + (alphaTest ? "_AT" : "") + (fog ? "_FOG" : "") + ".frag";
}

}  // namespace KxMapShdrAttributes
