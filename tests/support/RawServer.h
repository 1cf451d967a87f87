#pragma once
// The test program's one raw answerer (tileserver/RawResponseServer.h), made
// on first use and kept for the life of the process, as it must be; and the
// raw answers with which it stands for an HTTP proxy.
#include <string>

#include "tileserver/RawResponseServer.h"

namespace Kx {
namespace Test {

Tools::RawResponseServer& RawServer();

// What an HTTP proxy answers a request for a tunnel (CONNECT) that it will
// not open: `status` 403 for a host it bars, 407 for credentials it lacks.
std::string TunnelRefusal(int status);

}  // namespace Test
}  // namespace Kx
