#include "support/RawServer.h"

namespace Kx {
namespace Test {

Tools::RawResponseServer& RawServer() {
  static Tools::RawResponseServer& server = *new Tools::RawResponseServer();
  return server;
}

std::string TunnelRefusal(int status) {
  const std::string challenge = status == 407 ? "Proxy-Authenticate: Basic realm=\"tiles\"\r\n" : "";
  return "HTTP/1.1 " + std::to_string(status) + " Refused\r\n" + challenge + "Content-Length: 0\r\n\r\n";
}

}  // namespace Test
}  // namespace Kx
