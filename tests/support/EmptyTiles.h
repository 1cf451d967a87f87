#pragma once
// A vector service whose every tile is there and holds nothing, on a
// loopback server: a view over it places only the host's icons.
#include <string>

#include "render/RenderScene.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class EmptyTiles {
 public:
  // The size of the view of Options.
  static constexpr unsigned kWidth = 480;
  static constexpr unsigned kHeight = 320;

  // What the service answers for every tile: the empty tile, no such tile
  // (404, open water), a server error (500), or nothing at all (it takes
  // the connection and never answers).
  enum class Answer { Empty, Missing, Error, Silent };

  bool Start(Answer answer = Answer::Empty);
  // The service's address, for RenderOptions::vectorUrl.
  std::string Url() const { return m_server.Url("/empty"); }
  // A scene of the project's resources over the service with the view
  // document `viewJson` (a file): a view of kWidth x kHeight px, as a
  // phone's map pane, over a place of the built-in world.
  Tools::RenderOptions Options(const std::string& viewJson) const;

 private:
  Tools::TileServer m_server;
};

}  // namespace Test
}  // namespace Kx
