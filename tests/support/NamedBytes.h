#pragma once
// Cache entries whose bytes follow from their names: a size between two
// bounds and random bytes, both seeded by the name, so that whoever knows a
// name can tell its right bytes from wrong ones, in any process.
#include <cstdint>
#include <string>

#include "url/KxMapResource.h"

namespace Kx {
namespace Test {

class NamedBytes {
 public:
  NamedBytes(uint32_t minBytes, uint32_t maxBytes) : m_min(minBytes), m_max(maxBytes) {}

  KxMapResource Of(const std::string& name) const;
  bool Holds(const KxMapResource& resource, const std::string& name) const;

 private:
  uint32_t m_min;
  uint32_t m_max;
};

}  // namespace Test
}  // namespace Kx
