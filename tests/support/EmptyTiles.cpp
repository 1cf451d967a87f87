/*
 * Serves the same empty vector tile for every request below one path, and describes a scene that
 * loads its vector data from there.
 */
#include "EmptyTiles.h"

#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

bool EmptyTiles::Start() {
  // Serialised once and copied into the handler, which runs long after this function has returned.
  const std::string empty = Tools::MapMessageWriter::Serialize(com::koramex::proto::map::VectorMapTile());
  m_server.SetHandler("/empty/", [empty](const Tools::RecordedRequest&) { return Tools::ScriptedResponse::Ok(empty); });
  return m_server.Start();
}

Tools::RenderOptions EmptyTiles::Options(const std::string& viewJson) const {
  Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = viewJson;
  options.vectorUrl = Url();
  options.width = kWidth;
  options.height = kHeight;
  options.latitude = 37.8;
  options.longitude = -122.28;
  return options;
}

}  // namespace Test
}  // namespace Kx
