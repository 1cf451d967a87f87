#include "EmptyTiles.h"

#include "support/MapMessageWriter.h"

namespace Kx {
namespace Test {

bool EmptyTiles::Start() {
  const std::string empty = Tools::MapMessageWriter::Serialize(com::koramex::proto::map::VectorMapTile());
  m_server.SetHandler("/empty/", [empty](const Tools::RecordedRequest&) { return Tools::ScriptedResponse::Ok(empty); });
  return m_server.Start();
}

}  // namespace Test
}  // namespace Kx
