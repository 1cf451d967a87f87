#pragma once
// The request for one shader file, loaded synchronously; the program reads
// the bytes once the request returned.
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class KxMapShaderData : public KxMapResourceData {
 public:
  explicit KxMapShaderData(const std::string& name) : KxMapResourceData(name) {}
  explicit KxMapShaderData(const char* name) : KxMapResourceData(name) {}

  // The delivered bytes (shared, not copied); empty when nothing was loaded.
  KxMapResource GetProgram() const { return GetResource(); }
};
