// exit_with_tiles_in_flight: a host of the town whose frames run until tiles
// are on their way, then exits with exit(0), its engine alive and not
// destroyed. Linked with a library that sets the TLS library up when it
// loads (TlsAtLoadLibrary.cpp), the way some HTTP libraries do: the TLS
// library's exit clean-up is registered before the engine's own set-up, and
// so runs after every exit handler the engine registers.
//
//   exit_with_tiles_in_flight SERVER VECTOR TRAFFIC LAT LON FOLDER ENDED [AUTHORITIES]
//
// SERVER is the tile server's base URL, VECTOR and TRAFFIC the town's folder
// names on it, LAT and LON the town's centre, FOLDER the run's own data
// folder, ENDED how many transfers end before the exit (0: as soon as one is
// under way), AUTHORITIES the certificate-authority file for an https server.
// Any status other than 0 tells where the run went wrong.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/KxRasterServiceSettings.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "url/DefaultUrl.h"
#include "url/KxUrlStatistics.h"

extern "C" int velmara_tls_set_up_at_load();

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) return 2;
  if (!velmara_tls_set_up_at_load()) return 10;
  const std::string server = argv[1];
  const std::string vectorFolder = argv[2];
  const std::string trafficFolder = argv[3];
  const std::string lat = argv[4];
  const std::string lon = argv[5];
  const std::string folder = argv[6];
  const unsigned ended = static_cast<unsigned>(std::strtoul(argv[7], nullptr, 10));
  if (argc == 9) Kx::Url::DefaultUrl::SetCertificateAuthorityFile(argv[8]);

  Kx::Headless::HeadlessGlContext context;
  Kx::Headless::HeadlessRenderTarget target(256, 160);
  if (!context.IsValid() || !target.IsComplete()) return 11;
  std::filesystem::create_directories(folder + "/cache");
  std::filesystem::create_directories(folder + "/storage");
  KxMapHostServices::SetDataFolders(folder + "/cache", folder + "/storage");
  // No service of the engine reaches out of the machine.
  KxRasterServiceSettings::Values raster = KxRasterServiceSettings::Get();
  raster.terrainHost = server;
  raster.imageryMetadataHost = server;
  raster.imageryTileHost = server;
  KxRasterServiceSettings::Set(raster);
  auto device = KxMapHostServices::CreateRenderInterface();
  const auto engine = IKxMapEngine::CreateMapEngine(
      device,
      KxMapHostServices::CreateDataSources(std::string(VELMARA_SOURCE_DIR) + "/resources",
                                           server + "/" + vectorFolder, server + "/" + trafficFolder + "?"),
      IKxMapEngine::GetDefaultEngineConfig());
  if (!engine) return 12;
  const auto conf = engine->GetDefaultConfig();
  std::ostringstream json;
  json << R"({"view": {"default_lat": )" << lat << R"(, "default_lon": )" << lon
       << R"(, "default_zoom": 3.0, "default_declination_3d": -10.0}})";
  const std::string text = json.str();
  engine->AddConfig(conf, std::vector<char>(text.begin(), text.end()));
  const IKxMapEngine::View* view = engine->CreateView(conf, 0, 0, 256, 160, 160, 1);
  if (!view) return 13;

  // Frames without drawing: the program builds take long and change
  // nothing of what the workers do.
  const KxUrlStatistics& transfers = *KxUrlStatistics::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (transfers.Requests() == 0 || transfers.TransfersEnded() < ended) {
    if (std::chrono::steady_clock::now() > deadline) return 14;
    engine->Update(1.0f / 30);
    engine->Build();
  }
  std::exit(0);
}
