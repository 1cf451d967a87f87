#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

std::chrono::seconds TimeLimit(std::chrono::seconds plain) { return plain * VELMARA_TEST_SLOWDOWN; }

}  // namespace Test
}  // namespace Kx
