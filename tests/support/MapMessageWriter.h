#pragma once
// The tests' name for the message writer that the town generator shares.
#include "mapwriter/MapMessageWriter.h"

namespace Kx {
namespace Test {
namespace MapMessageWriter = Tools::MapMessageWriter;
}  // namespace Test
}  // namespace Kx
