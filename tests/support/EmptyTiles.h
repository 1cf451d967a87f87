#pragma once
// A vector service whose every tile is there and holds nothing, on a
// loopback server: a view over it places only the host's icons.
#include <string>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class EmptyTiles {
 public:
  bool Start();
  // The service's address, for RenderOptions::vectorUrl.
  std::string Url() const { return m_server.Url("/empty"); }

 private:
  Tools::TileServer m_server;
};

}  // namespace Test
}  // namespace Kx
