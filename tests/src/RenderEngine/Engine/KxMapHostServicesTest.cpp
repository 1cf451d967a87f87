// The data sources a C++ host makes through the host services: the label
// fonts of its resource folder, and the route store it writes. The caches
// and the resource folder belong to the process, so each test runs in a
// fresh one.
#include "RenderEngine/KxMapHostServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "support/FontFolder.h"
#include "support/FreshProcess.h"
#include "support/RecordingProxyFactory.h"
#include "support/RecordingRouteData.h"
#include "support/TempDir.h"

using Kx::Test::RecordingRouteData;
using Kx::Test::TempDir;
using Calls = std::vector<std::string>;

namespace {

// The glyph of one character of a regular face, kept when it arrives.
class GlyphRequest : public KxMapGlyphData {
 public:
  GlyphRequest(unsigned code, const std::string& face) : m_code(code), m_face(face) {}
  unsigned int GetCode() const override { return m_code; }
  const std::string& GetFontFace() const override { return m_face; }
  eKxMapFontStyle GetFontFaceStyle() const override { return eKxMapFontStyle_Regular; }
  unsigned int GetFontSize() const override { return 32; }
  unsigned int GetMaxBitmapWidth() const override { return 64; }
  unsigned int GetMaxBitmapHeight() const override { return 64; }
  bool SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& glyph, const KxBitmap&) override {
    info = glyph;
    return true;
  }
  void SetRequestResult(eKxMapRequestResult value) override { result = value; }

  std::shared_ptr<KxMapGlyphInfo> info;
  eKxMapRequestResult result = eKxMapRequestResult_Pending;

 private:
  const unsigned m_code;
  const std::string m_face;
};

std::shared_ptr<IKxMapProxyFactory> MakeSources(const TempDir& dir, const std::string& resources) {
  std::filesystem::create_directories(dir / "cache");
  std::filesystem::create_directories(dir / "storage");
  KxMapHostServices::SetDataFolders(dir / "cache", dir / "storage");
  return KxMapHostServices::CreateDataSources(resources, "http://127.0.0.1:9/vector");
}

Calls ReplayedRoutes(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  auto routes = std::make_shared<RecordingRouteData>();
  sources->GetRouteProxy()->RequestRoute(routes);
  return routes->calls;
}

TEST(KxMapHostServices, TheLabelFontsComeFromTheResourceFolderBeforeTheWorkingDirectory) {
  EXPECT_IN_FRESH_PROCESS({
    // The resource folder's fonts/ links Arial to DejaVu Sans, which kerns
    // "A"; the working directory's to Noto Sans, which does not. The
    // folder's name holds a printf conversion, taken as it stands.
    TempDir dir;
    const std::string resources = dir / "res 100%s";
    std::string error;
    ASSERT_TRUE(Kx::Tools::MakeFontFolder(resources, &error)) << error;
    std::filesystem::create_directories(dir / "work/fonts");
    std::filesystem::create_symlink(Kx::Tools::BuiltInFontLinks()[2].target, dir / "work/fonts/Arial.ttf");
    ASSERT_EQ(chdir((dir / "work").c_str()), 0);

    const auto request = std::make_shared<GlyphRequest>('A', "Arial");
    MakeSources(dir, resources)->GetGlyphProxy()->RequestGlyph(request);
    ASSERT_EQ(request->result, eKxMapRequestResult_Complete);
    EXPECT_FALSE(request->info->kerning.empty());
  });
}

TEST(KxMapHostServices, RoutesWrittenThroughTheServicesAreWhatTheViewsAreGiven) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir dir;
    const std::shared_ptr<IKxMapProxyFactory> sources = MakeSources(dir, dir.Path());
    const KxMapArrowParams arrows = Kx::Test::DefaultArrowParams();
    KxMapHostServices::SetRouteNewRoute(sources, arrows, "R", "default");
    KxMapHostServices::SetRouteNewSegment(sources);
    KxMapHostServices::SetRouteNewEdge(sources);
    KxMapHostServices::SetRouteAddPoint(sources, 52.5, 13.25, 0);
    KxMapHostServices::SetRouteAddPoint(sources, 52.5, 13.5, 2);
    KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Complete);
    // A batch dropped, and one cleared before it was committed.
    KxMapHostServices::SetRouteNewRoute(sources, arrows, "S", "default");
    KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Fail);
    const Calls stored = {"NewRoute R default", "NewSegment", "NewEdge()", "AddPoint 52.5 13.25 0",
                          "AddPoint 52.5 13.5 2", "Result 1"};
    EXPECT_EQ(ReplayedRoutes(sources), stored);

    KxMapHostServices::SetRouteClear(sources);
    EXPECT_EQ(ReplayedRoutes(sources), Calls{"Result 1"});

    // Data sources the services did not make have no route store to write.
    const std::shared_ptr<IKxMapProxyFactory> others[] = {nullptr,
                                                          std::make_shared<Kx::Test::RecordingProxyFactory>()};
    for (const auto& other : others) {
      KxMapHostServices::SetRouteNewRoute(other, arrows, "R", "default");
      KxMapHostServices::SetRouteNewSegment(other);
      KxMapHostServices::SetRouteNewEdge(other);
      KxMapHostServices::SetRouteAddPoint(other, 1, 2, 3);
      KxMapHostServices::SetRequestResult(other, eKxMapRequestResult_Complete);
      KxMapHostServices::SetRouteClear(other);
    }
  });
}

}  // namespace
