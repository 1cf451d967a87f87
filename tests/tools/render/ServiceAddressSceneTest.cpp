// A service address the host sets while the town shows, to a service that
// lacks what the old one had: every tile answered 404, or every other one
// (a data revision that dropped them). Once complete again the view draws
// what a fresh engine started on the new address draws, the kind that is
// not found any more emptied as a fresh tile has it empty, and still draws
// it 200 frames later (a pixel differs when a channel is more than 8 apart;
// at most 0.5 % may). At 320 x 240, and at 800 x 480 where several tiles
// show one landmark block.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;
using Kx::Tools::ScriptedResponse;

// Points a service of the host's data sources at a base URL.
using SetAddress = std::function<void(SceneHost&, const std::string&)>;

// The town's file the request's path names, every other tile (by the sum
// of the path's numbers) answered 404 as a revision that dropped it.
ScriptedResponse EveryOtherFile(const std::string& prefix, const std::string& folder, const RecordedRequest& request) {
  std::ifstream in(folder + request.path.substr(prefix.size()), std::ios::binary);
  if (!in) return ScriptedResponse::Status(404);
  unsigned sum = 0;
  for (char c : request.path) sum += std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0') : 0;
  if (sum % 2) return ScriptedResponse::Status(404);
  return ScriptedResponse::Ok(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

class ServiceAddressScene : public ::testing::Test {
 protected:
  Kx::Tools::RenderOptions Options(const std::string& viewJson) {
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(m_folder.WriteFile("view.json", viewJson));
    options.width = m_width;
    options.height = m_height;
    options.hostObjects = false;
    return options;
  }

  // The town, its traffic held still, looked at where the test says.
  ::testing::AssertionResult Open(SceneHost& host, const std::string& viewJson) {
    const ::testing::AssertionResult opened = Kx::Test::OpenStill(host, Options(viewJson));
    if (!opened || !m_latitude || !m_longitude) return opened;
    host.Engine().SetTransitionTime(host.View(), 0);
    host.Engine().LookAt(host.View(), *m_latitude, *m_longitude, 0);
    return opened;
  }

  // Serves "/gone" (404 for everything) and "/half" (every other file of
  // the town's folder `folder`) on the host's server; the two base URLs.
  static std::pair<std::string, std::string> Serve(SceneHost& host, const std::string& folder) {
    Kx::Tools::TileServer& server = *host.Server();
    server.SetHandler("/gone/", [](const RecordedRequest&) { return ScriptedResponse::Status(404); });
    const std::string townFolder = Kx::Tools::TownFolder() + "/" + folder;
    server.SetHandler("/half/", [townFolder](const RecordedRequest& request) {
      return EveryOtherFile("/half", townFolder, request);
    });
    return {server.Url("/gone"), server.Url("/half")};
  }

  // For the address answering 404, and the revision too when asked: a
  // fresh engine set to it before its first frame, and one set to it once
  // the town has settled, each loaded until complete; their pictures
  // compared.
  void ExpectLikeFresh(const std::string& viewJson, const std::string& folder, const SetAddress& set,
                       bool revisionToo) {
    for (bool half : {false, true}) {
      if (half && !revisionToo) continue;
      SCOPED_TRACE(half ? "every other tile dropped" : "every tile answered 404");
      RgbaImage fresh;
      {
        SceneHost host;
        ASSERT_TRUE(Open(host, viewJson));
        const auto urls = Serve(host, folder);
        set(host, half ? urls.second : urls.first);
        ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << host.Missing();
        fresh = host.Read();
      }
      SceneHost host;
      ASSERT_TRUE(Open(host, viewJson));
      const auto urls = Serve(host, folder);
      ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << host.Missing();
      const RgbaImage before = host.Read();
      EXPECT_GT(Kx::Test::DifferingPixels(fresh, before, 8), size_t(320 * 240 / 100)) << "the service lacks some";
      set(host, half ? urls.second : urls.first);
      EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "complete right after the new address";
      ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << host.Missing();
      const std::string name = std::string("address-") + folder + (half ? "-half" : "-gone");
      // What the new address lacks is gone, not only most of the picture
      // alike: the old content may be small beside the view.
      const size_t lacked = Kx::Test::DifferingPixels(fresh, before, 8);
      const auto expectLikeFresh = [&](const std::string& picture) {
        const RgbaImage image = host.Read();
        Kx::Test::ExpectImagesMatch(image, fresh, picture, 8, 0.005);
        const size_t still = Kx::Test::StillDifferingPixels(image, before, fresh, 8);
        EXPECT_LE(still, lacked / 50) << "of the " << lacked << " px of what the new address lacks (" << picture << ")";
      };
      expectLikeFresh(name);
      for (int frame = 0; frame < 200; ++frame) host.Frame();
      expectLikeFresh(name + "-later");
    }
  }

  static void SetLandmarkAddress(SceneHost& host, const std::string& url) {
    host.Sources()->GetGenericLandmarkProxy()->SetLandmarkBaseURL(url);
  }

  Kx::Test::TempDir m_folder;
  unsigned m_width = 320;
  unsigned m_height = 240;
  // Where the camera looks; the town's centre when empty.
  std::optional<double> m_latitude;
  std::optional<double> m_longitude;
};

TEST_F(ServiceAddressScene, VectorTilesTheNewAddressLacksDrawGround) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  ExpectLikeFresh(R"({"view": {"defaults": {"show_sky": false}}})", town.vectorFolder,
                  [](SceneHost& host, const std::string& url) { host.Sources()->SetVectorURLProperties(url, ""); },
                  true);
}

// Above the middle of a landmark block the town serves, near its centre:
// the one block the view shows, which a revision would keep or drop whole.
TEST_F(ServiceAddressScene, LandmarksTheNewAddressLacksAreNotDrawn) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  const Kx::math::Point3<double> centre = Kx::math::latLonToGlobal(town.centre.lat, town.centre.lon, 0.0);
  const double side = Kx::math::grid::Size / double(1u << Kx::Tools::kTownLandmarkDepth);
  std::optional<Kx::math::Point3<double>> middle;
  for (const Kx::Tools::TownLandmarkBlock& block : Kx::Tools::TownLandmarkBlocks(town)) {
    if (block.state != Kx::Tools::TownLandmarkBlock::eState_Ok) continue;
    const Kx::math::Point3<double> at((block.column + 0.5) * side, (block.row + 0.5) * side, 0.0);
    const auto distance = [&centre](const Kx::math::Point3<double>& p) {
      return std::hypot(p[0] - centre[0], p[1] - centre[1]);
    };
    if (!middle || distance(at) < distance(*middle)) middle = at;
  }
  ASSERT_TRUE(middle);
  m_latitude = Kx::math::globalToLat(*middle);
  m_longitude = Kx::math::globalToLon(*middle);
  ExpectLikeFresh(R"({"view": {"default_zoom": 1.0, "defaults": {"show_sky": false, "show_landmarks": true}}})",
                  Kx::Tools::kTownLandmarkFolder, SetLandmarkAddress, false);
}

// The town's own view of its landmarks, on its terrain, closer and flat, at
// 800 x 480: the blocks' buildings are drawn by several tiles each, and the
// answers that empty the tiles take the buildings from the view while their
// fade still runs. The buildings go on fading out, and the view is complete
// only once they have gone.
struct LandmarkView {
  const char* name;
  const char* viewJson;
};

void PrintTo(const LandmarkView& view, std::ostream* out) { *out << view.name; }

class ServiceAddressLandmarkViews : public ServiceAddressScene, public ::testing::WithParamInterface<LandmarkView> {};

TEST_P(ServiceAddressLandmarkViews, LandmarksTheNewAddressLacksAreNotDrawnWhereSeveralTilesShowABlock) {
  m_width = 800;
  m_height = 480;
  ExpectLikeFresh(GetParam().viewJson, Kx::Tools::kTownLandmarkFolder, SetLandmarkAddress, false);
}

INSTANTIATE_TEST_SUITE_P(
    TownViews, ServiceAddressLandmarkViews,
    ::testing::Values(LandmarkView{"OnTerrain", R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false,
                                   "show_landmarks": true, "show_terrain_aerial": true}}})"},
                      LandmarkView{"OnTerrainAtZoom1", R"({"view": {"default_zoom": 1.0, "defaults": {"show_sky": false,
                                   "show_landmarks": true, "show_terrain_aerial": true}}})"},
                      LandmarkView{"Flat", R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false,
                                   "show_landmarks": true}}})"}),
    [](const ::testing::TestParamInfo<LandmarkView>& info) { return std::string(info.param.name); });

}  // namespace
