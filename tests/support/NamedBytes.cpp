/*
 * Derives a resource's length and bytes from its name alone, so a test can later verify content
 * without storing it.
 */
#include "support/NamedBytes.h"

#include <algorithm>
#include <random>

namespace Kx {
namespace Test {

KxMapResource NamedBytes::Of(const std::string& name) const {
  std::seed_seq seed(name.begin(), name.end());
  std::mt19937 random(seed);
  KxMapResource resource;
  // The first draw sets the length, both limits included: 10 to 20 gives 10 plus a remainder of 0
  // to 10.
  resource.size = resource.length = m_min + random() % (m_max - m_min + 1);
  resource.data.reset(new unsigned char[resource.length]);
  for (uint32_t i = 0; i < resource.length; ++i) resource.data[i] = static_cast<unsigned char>(random());
  return resource;
}

bool NamedBytes::Holds(const KxMapResource& resource, const std::string& name) const {
  const KxMapResource expected = Of(name);
  return resource.data && resource.length == expected.length &&
         std::equal(expected.data.get(), expected.data.get() + expected.length, resource.data.get());
}

}  // namespace Test
}  // namespace Kx
