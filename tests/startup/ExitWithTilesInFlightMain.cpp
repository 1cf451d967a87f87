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
//
// With ENDED "held" the server holds answers back: it gives the first few
// of each kind at once and keeps the rest until SERVER/release is asked,
// telling at SERVER/held how many vector, traffic and landmark answers it
// holds ("<vector> <traffic> <landmark>"). The host shows the town's
// landmarks from SERVER/landmark and frames until a traffic tile was
// decoded and answers of every kind are held, then exits. The held answers
// are let go by an exit handler registered before the first traffic tile
// was decoded, so it runs after exit destroyed every static made since, and
// it waits for them to be decoded on the workers.
// Any status other than 0 tells where the run went wrong.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "url/DefaultUrl.h"
#include "url/KxUrlStatistics.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"

extern "C" int velmara_tls_set_up_at_load();

namespace {

// The server's base URL in the "held" mode.
std::string s_server;

std::string Get(const std::string& url) {
  Kx::Url::DefaultUrl handle;
  std::vector<char> body;
  std::vector<std::string> headers;
  if (handle.Get(url, body, headers, -1, "") != KxUrl::OK) return std::string();
  return std::string(body.begin(), body.end());
}

int64_t TrafficAnswered() {
  const KxMapStatistics& statistics = *KxMapStatistics::Instance();
  return statistics.TrafficResults(eKxMapRequestResult_Complete) + statistics.TrafficResults(eKxMapRequestResult_Fail) +
         statistics.TrafficResults(eKxMapRequestResult_NotFound);
}

// The exit handler: lets the held answers go and waits, a bounded time,
// for their transfers to end and their traffic to be decoded.
void ReleaseHeldAnswers() {
  const int64_t decoded = TrafficAnswered();
  std::istringstream held(Get(s_server + "/release"));
  unsigned vector = 0;
  unsigned traffic = 0;
  held >> vector >> traffic;
  const KxUrlStatistics& transfers = *KxUrlStatistics::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline &&
         (transfers.TransfersEnded() < transfers.Requests() || TrafficAnswered() < decoded + traffic)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The answers the server holds, by kind.
struct Held {
  unsigned vector = 0;
  unsigned traffic = 0;
  unsigned landmark = 0;
};

Held AnswersHeld() {
  std::istringstream text(Get(s_server + "/held"));
  Held held;
  text >> held.vector >> held.traffic >> held.landmark;
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) return 2;
  if (!velmara_tls_set_up_at_load()) return 10;
  const std::string server = argv[1];
  const std::string vectorFolder = argv[2];
  const std::string trafficFolder = argv[3];
  const std::string lat = argv[4];
  const std::string lon = argv[5];
  const std::string folder = argv[6];
  const bool held = std::string(argv[7]) == "held";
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
  const std::shared_ptr<IKxMapProxyFactory> sources =
      KxMapHostServices::CreateDataSources(std::string(VELMARA_SOURCE_DIR) + "/resources",
                                           server + "/" + vectorFolder, server + "/" + trafficFolder + "?");
  const auto engine = IKxMapEngine::CreateMapEngine(device, sources, IKxMapEngine::GetDefaultEngineConfig());
  if (!engine) return 12;
  if (held) {
    s_server = server;
    const auto generic = std::dynamic_pointer_cast<KxGenericProxyFactoryTSI>(sources);
    if (!generic) return 15;
    generic->GetGenericLandmarkProxy()->SetLandmarkBaseURL(server + "/landmark");
  }
  const auto conf = engine->GetDefaultConfig();
  std::ostringstream json;
  json << R"({"view": {"default_lat": )" << lat << R"(, "default_lon": )" << lon << R"(, "default_zoom": )"
       << (held ? "0.0" : "3.0") << R"(, "default_declination_3d": -10.0, "defaults": {"show_landmarks": )"
       << (held ? "true" : "false") << "}}}";
  const std::string text = json.str();
  engine->AddConfig(conf, std::vector<char>(text.begin(), text.end()));
  const IKxMapEngine::View* view = engine->CreateView(conf, 0, 0, 256, 160, 160, 1);
  if (!view) return 13;

  // Frames without drawing: the program builds take long and change
  // nothing of what the workers do.
  const KxUrlStatistics& transfers = *KxUrlStatistics::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(held ? 60 : 30);
  while (transfers.Requests() == 0 || (!held && transfers.TransfersEnded() < ended)) {
    if (std::chrono::steady_clock::now() > deadline) return 14;
    engine->Update(1.0f / 30);
    engine->Build();
  }
  if (held) {
    // After the transfer guard, which the first transfer armed, and before
    // any traffic was decoded: exit runs it after destroying every static
    // made since, and before the guard closes the transfers.
    std::atexit(&ReleaseHeldAnswers);
    const auto frames = [&](const std::function<bool(const Held&)>& enough) {
      for (unsigned frame = 1;; ++frame) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine->Update(1.0f / 30);
        engine->Build();
        if (frame % 10 == 0 && TrafficAnswered() > 0 && enough(AnswersHeld())) return true;
      }
    };
    if (!frames([](const Held& held) { return held.traffic > 0 && held.landmark > 0; })) return 16;
    // New tiles for the vector answers held, when the first view's were all
    // let through.
    if (AnswersHeld().vector == 0) {
      engine->LookAt(view, std::strtod(lat.c_str(), nullptr) + 0.01, std::strtod(lon.c_str(), nullptr), 0.0f);
      if (!frames([](const Held& held) { return held.vector > 0; })) return 17;
    }
  }
  std::exit(0);
}
