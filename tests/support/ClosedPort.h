#pragma once

namespace Kx {
namespace Test {

// A loopback port that nothing listens on: bound, read and closed again, so
// that a connection to it is refused. 0 when no port could be bound.
int ClosedPort();

}  // namespace Test
}  // namespace Kx
