#include "EmptyTiles.h"

#include "support/MapMessageWriter.h"
#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

bool EmptyTiles::Start(Answer answer) {
  const std::string empty = Tools::MapMessageWriter::Serialize(com::koramex::proto::map::VectorMapTile());
  m_server.SetHandler("/empty/", [empty, answer](const Tools::RecordedRequest&) {
    if (answer == Answer::Missing) return Tools::ScriptedResponse::Status(404);
    if (answer == Answer::Error) return Tools::ScriptedResponse::Status(500);
    return Tools::ScriptedResponse::Ok(empty);
  });
  if (!m_server.Start()) return false;
  return answer != Answer::Silent || m_server.SetOutage(Tools::TileServer::Outage::Hanging);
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
