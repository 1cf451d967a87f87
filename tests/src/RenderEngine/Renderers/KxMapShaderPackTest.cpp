// The shader pack: variant sets per mode, fog distribution, terrain
// programs, and every program of every mode linking on the real driver
// with the uniforms its setters write.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Gpu/KxMapStencilObject.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Topic.h"
#include "support/ShaderFixture.h"

using namespace Kx::Graphics;
using Kx::Test::LogCapture;

namespace {

// Detects a setter of a program class, so that one visitor can call every
// setter each class has.
#define KX_SETTER_PROBE(Probe, call) \
  template <class T, class = void>   \
  struct Probe : std::false_type {}; \
  template <class T>                 \
  struct Probe<T, std::void_t<decltype(std::declval<T&>().call)>> : std::true_type {};

// A probe is true when the written call compiles on an lvalue of the class. A setter whose name or
// parameters change turns its probe false without a compile error, and Exercise then silently
// skips that call.
KX_SETTER_PROBE(HasColor, SetColor(KxMapColor()))
KX_SETTER_PROBE(HasTexture, SetTexture(std::shared_ptr<KxMapTexture>()))
KX_SETTER_PROBE(HasWidth, SetEdgeWidthMultiplier(1.0f))
KX_SETTER_PROBE(HasShift, SetEdgeShiftMultiplier(1.0f))
KX_SETTER_PROBE(HasXOffset, SetTextureXOffset(1.0f))
KX_SETTER_PROBE(HasXDivisor, SetTextureXDivisor(1.0f))
KX_SETTER_PROBE(HasMeterScale, SetMeterScaleValue(1.0f))
KX_SETTER_PROBE(HasTileSize, SetProjectedTileSize(1u))
KX_SETTER_PROBE(HasDrapeHeightmap, SetHeightmap(std::shared_ptr<KxMapTexture>()))
KX_SETTER_PROBE(HasTerrainHeightmap, SetHeightmap(std::shared_ptr<KxMapTexture>(), true))
KX_SETTER_PROBE(HasRenderMode, SetRenderMode(true))
KX_SETTER_PROBE(HasRenderScale, SetRenderScale(1.0f))
KX_SETTER_PROBE(HasWireframe, SetWireframeColors(KxMapColor(), KxMapColor()))

class KxMapShaderPackTest : public Kx::Test::ShaderFixture {
 protected:
  // A null device stands for the fixture's own m_device; tests that need a particular answer about
  // vertex texture units pass their own.
  std::unique_ptr<KxMapShaderPack> MakePack(std::shared_ptr<RenderInterface> device = nullptr) {
    return std::make_unique<KxMapShaderPack>(nullptr, device ? device : m_device, m_proxy, true);
  }

  // Loads the program, calls every setter it has and draws nothing; counts
  // the programs that loaded.
  template <class P>
  void Exercise(P& program, bool withImage = true) {
    // Counted before the load check, so a program that fails to load leaves m_loaded behind
    // m_seen.
    ++m_seen;
    // StartUsing is what triggers the load, so IsLoaded means nothing until it has run.
    program.StartUsing();
    if (!program.IsLoaded()) {
      // A non-fatal failure: the return leaves only this program, and the visitor goes on to
      // report the others of the mode.
      ADD_FAILURE() << program.GetVertexProgramName() << " + " << program.GetFragmentProgramName()
                    << " did not load";
      return;
    }
    const KxMapColor colour(10, 20, 30, 40);
    program.SetProjection(Kx::math::Matrix<float>());
    program.SetModelView(Kx::math::Matrix<float>());
    // The branch must be if constexpr: in a template the untaken side is not instantiated, so a
    // class without the setter still compiles.
    if constexpr (HasColor<P>::value) program.SetColor(colour);
    if constexpr (HasTexture<P>::value) {
      if (withImage) program.SetTexture(m_texture);
    }
    if constexpr (HasWidth<P>::value) program.SetEdgeWidthMultiplier(2);
    if constexpr (HasShift<P>::value) program.SetEdgeShiftMultiplier(2);
    if constexpr (HasXOffset<P>::value) program.SetTextureXOffset(2);
    if constexpr (HasXDivisor<P>::value) program.SetTextureXDivisor(2);
    if constexpr (HasMeterScale<P>::value) program.SetMeterScaleValue(2);
    if constexpr (HasTileSize<P>::value) program.SetProjectedTileSize(256);
    if constexpr (HasDrapeHeightmap<P>::value) program.SetHeightmap(m_texture);
    if constexpr (HasTerrainHeightmap<P>::value) program.SetHeightmap(m_texture, false);
    if constexpr (HasRenderMode<P>::value) program.SetRenderMode(true);
    if constexpr (HasRenderScale<P>::value) program.SetRenderScale(0.5f);
    if constexpr (HasWireframe<P>::value) {
      // The probe knows only the class, so withImage decides at run time. It is false just for
      // m_terrainWireframe, which takes the two line colours instead of an image.
      if (!withImage) program.SetWireframeColors(colour, colour);
    }
    program.ApplyParams();
    ++m_loaded;
  }

  // Null until a test makes it; the one image serves as both colour texture and heightmap.
  std::shared_ptr<KxMapTexture> m_texture;
  int m_seen = 0;
  int m_loaded = 0;
};

// A device whose vertex shaders sample a given number of textures (-1: no answer).
class VertexUnitsDevice : public GLESRenderInterface {
 public:
  explicit VertexUnitsDevice(int units) : m_units(units) {}
  int VertexTextureUnitsSupported() const override { return m_units; }
  // Left writable so that a test can change the answer between two queries of the same pack.
  int m_units;
};

// Walks the four combinations of fog and alpha test with a fresh pack each, and compares three
// things: how many programs were visited, how many loaded, and what was logged.
TEST_F(KxMapShaderPackTest, EveryProgramOfEveryModeLinksAndTakesTheUniformsItsSettersWrite) {
  m_texture = MakeTexture(2, 2, 255, 255, 255, 255);
  for (const auto& mode :
       {std::pair<bool, bool>{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << "fog " << mode.first << " alpha test " << mode.second);
    auto pack = MakePack();
    // Comes before the visits because it creates the variant sets; a set the mode does not need
    // visits nothing.
    pack->Enable(mode.first, mode.second);
    // Keeps informational messages, such as the terrain program's note on its platform, out of the
    // capture, which has to end up empty.
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
    LogCapture log;
    m_seen = m_loaded = 0;
    auto each = [this](auto& program) { Exercise(program); };
    pack->m_plain.ForEach(each);
    pack->m_fog.ForEach(each);
    pack->m_alphaTest.ForEach(each);
    pack->m_alphaTestFog.ForEach(each);
    Exercise(*pack->m_terrain);
    Exercise(*pack->m_terrainWireframe, false);
    Exercise(*pack->m_building);
    Exercise(*pack->m_landmark);
    auto skirt = pack->TerrainSkirtShader();
    // Two checks in one: the optional is empty while the vertex texture query is unanswered, and
    // the pointer inside is null when no units exist. The device under test must therefore offer
    // vertex texture units.
    ASSERT_TRUE(skirt && *skirt);
    Exercise(**skirt);
    // Fog with alpha test: the whole fog set and the nine alpha-test fog programs.
    const int variants = mode.first && mode.second ? 24 : mode.first ? 15 : mode.second ? 9 : 0;
    // 15 plain programs, the variants, and five singles: terrain, wireframe, building, landmark
    // and skirt. With both modes on that is 15 + 24 + 5 = 44; with both off, 20.
    EXPECT_EQ(m_seen, 15 + variants + 5);
    EXPECT_EQ(m_loaded, m_seen);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{});
  }
}

TEST_F(KxMapShaderPackTest, ModeCreatesTheVariantSetsItNeedsAndDropsTheOthers) {
  auto pack = MakePack();
  // Counts what ForEach visits, so a set that was dropped or never created gives 0.
  auto count = [](const auto& set) {
    int n = 0;
    set.ForEach([&n](const auto&) { ++n; });
    return n;
  };
  EXPECT_EQ(pack->GetMode(), 0u);
  EXPECT_EQ(count(pack->m_plain), 15);
  EXPECT_EQ(count(pack->m_fog) + count(pack->m_alphaTest) + count(pack->m_alphaTestFog), 0);
  EXPECT_TRUE(pack->m_terrain && pack->m_terrainWireframe && pack->m_building && pack->m_landmark);
  // The terrain program is still undecided here; it settles on a variant at its first successful
  // StartUsing. The wireframe one is fixed from the start.
  EXPECT_EQ(pack->m_terrain->Program(), KxMapShdrTerrain::eProgram_Choose);
  EXPECT_EQ(pack->m_terrainWireframe->Program(), KxMapShdrTerrain::eProgram_Wireframe);

  pack->Enable(false, true);
  // The mode is a bit mask in which alpha test adds 2 and fog adds 1, hence 3 below when both are
  // on.
  EXPECT_EQ(pack->GetMode(), 2u);
  EXPECT_EQ(count(pack->m_alphaTest), 9);
  EXPECT_TRUE(pack->m_alphaTest.m_U202TrafficFloat);
  // The alpha-test set holds only some of the classes, so a member can be null here while the fog
  // set has it.
  EXPECT_FALSE(pack->m_alphaTest.m_U203Float);
  EXPECT_EQ(count(pack->m_fog) + count(pack->m_alphaTestFog), 0);

  pack->Enable(true, true);
  EXPECT_EQ(pack->GetMode(), 3u);
  // With fog also on, the alpha-test programs without fog give way to the nine that have both.
  EXPECT_EQ(count(pack->m_alphaTest), 0);
  EXPECT_EQ(count(pack->m_alphaTestFog), 9);
  // The fog set stays whole: roads, areas and imagery draw with it.
  EXPECT_EQ(count(pack->m_fog), 15);
  EXPECT_TRUE(pack->m_fog.m_4003 && pack->m_fog.m_U003 && pack->m_fog.m_U202VectorOffset);

  pack->Enable(true, false);
  EXPECT_EQ(count(pack->m_fog), 15);
  EXPECT_EQ(count(pack->m_alphaTestFog), 0);
  // Enabling the mode already in force must not rebuild the set: the pointer taken here has to
  // equal the one after the repeated call.
  const auto kept = pack->m_fog.m_U203Float;
  pack->Enable(true, false);
  EXPECT_EQ(pack->m_fog.m_U203Float, kept);

  pack->Enable(false, false);
  EXPECT_EQ(count(pack->m_fog) + count(pack->m_alphaTest) + count(pack->m_alphaTestFog), 0);
  EXPECT_EQ(count(pack->m_plain), 15);
}

TEST_F(KxMapShaderPackTest, FogPropertiesReachTheFogProgramsOfTheModeAndTheTerrainPrograms) {
  struct Case {
    bool fog, alphaTest;
    int reached;  // besides the three terrain programs
  };
  for (const Case& c :
       {Case{false, false, 0}, Case{true, false, 15}, Case{false, true, 0}, Case{true, true, 24}}) {
    auto pack = MakePack();
    // The mode is set first, so the fog sets already exist when the properties are handed out.
    pack->Enable(c.fog, c.alphaTest);
    // The colour bytes arrive as fractions of 255: 51 / 255 is the 0.2 and 255 / 255 the 1.0
    // checked below.
    pack->SetFogProperties(KxMapColor(255, 0, 51, 255), 10, 20);
    int reached = 0;
    auto check = [&reached](const auto& program) {
      // kFog is a compile-time constant of the class, so m_fog is read only in programs built with
      // fog.
      if constexpr (std::decay_t<decltype(program)>::kFog) {
        if (program.m_fog.m_start == 10 && program.m_fog.m_end == 20 &&
            program.m_fog.m_color[2] == 0.2f)
          ++reached;
      }
    };
    pack->m_fog.ForEach(check);
    pack->m_alphaTestFog.ForEach(check);
    EXPECT_EQ(reached, c.reached) << c.fog << c.alphaTest;
    // Checked in every mode, even with fog off: the terrain programs receive the properties
    // regardless. Each of the three lines looks at a different property.
    EXPECT_EQ(pack->m_terrain->m_fog.m_end, 20);
    EXPECT_EQ(pack->m_terrainWireframe->m_fog.m_start, 10);
    EXPECT_EQ((*pack->TerrainSkirtShader())->m_fog.m_color[0], 1.0f);
  }
}

TEST_F(KxMapShaderPackTest, StencilObjectIsMadeOnceAndFrameBuffersEachTime) {
  auto pack = MakePack();
  const auto& first = pack->StencilObject();
  EXPECT_TRUE(first);
  EXPECT_EQ(pack->StencilObject().get(), first.get());
  auto a = pack->CreateFBO(16, 16);
  auto b = pack->CreateFBO(16, 16);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->HasFrameBuffer());
  // A size of zero still returns an object, but one without a frame buffer, so callers must ask
  // HasFrameBuffer.
  EXPECT_FALSE(pack->CreateFBO(0, 0)->HasFrameBuffer());
}

TEST_F(KxMapShaderPackTest, TerrainProgramsFollowTheVertexTextureUnits) {
  // The messages checked below are informational and would not be captured at the Warning level.
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Info);
  // Both counts are valid answers and lead to the same heightmap program; only the skirt program
  // depends on the count being above zero.
  for (int units : {4, 0}) {
    SCOPED_TRACE(units);
    auto device = std::make_shared<VertexUnitsDevice>(units);
    LogCapture log;
    auto pack = MakePack(device);
    pack->m_terrain->StartUsing();
    EXPECT_TRUE(pack->m_terrain->IsLoaded());
    EXPECT_EQ(pack->m_terrain->Program(), KxMapShdrTerrain::eProgram_Heightmap);
    EXPECT_EQ(pack->m_terrain->GetFragmentProgramName(), "shader_U203_FOG_MP.frag");
    EXPECT_TRUE(
        log.Contains("LogLevel_Info(KxMapShdrTerrain): Platform supports vertex texture units"));
    pack->m_terrainWireframe->StartUsing();
    EXPECT_EQ(pack->m_terrainWireframe->Program(), KxMapShdrTerrain::eProgram_Wireframe);
    EXPECT_EQ(pack->m_terrainWireframe->GetFragmentProgramName(), "wireframe.frag");
    EXPECT_TRUE(log.Contains("Initialized wireframe terrain shader"));
    auto skirt = pack->TerrainSkirtShader();
    ASSERT_TRUE(skirt.has_value());
    // Zero units give an optional that holds a null pointer, which differs from the empty optional
    // of an unanswered query.
    EXPECT_EQ(*skirt != nullptr, units > 0);
    pack.reset();
  }
}

TEST_F(KxMapShaderPackTest, UnansweredVertexTextureQueryLeavesTheTerrainUnloadedAndAsksAgain) {
  auto device = std::make_shared<VertexUnitsDevice>(-1);
  auto pack = MakePack(device);
  EXPECT_FALSE(pack->TerrainSkirtShader().has_value());
  pack->m_terrain->StartUsing();
  EXPECT_FALSE(pack->m_terrain->IsLoaded());
  EXPECT_EQ(pack->m_terrain->Program(), KxMapShdrTerrain::eProgram_Choose);
  // Without an answer no variant is chosen, so no shader source may be requested from the proxy
  // either.
  EXPECT_TRUE(m_proxy->RequestedNames().empty());

  // The same pack and program are used again: the failed query must not have been remembered, so
  // the next StartUsing asks the device anew.
  device->m_units = 8;
  pack->m_terrain->StartUsing();
  EXPECT_TRUE(pack->m_terrain->IsLoaded());
  EXPECT_EQ(pack->m_terrain->Program(), KxMapShdrTerrain::eProgram_Heightmap);
  auto skirt = pack->TerrainSkirtShader();
  ASSERT_TRUE(skirt.has_value());
  EXPECT_TRUE(*skirt);
  pack.reset();
}

TEST_F(KxMapShaderPackTest, ProgramAttributesFollowTheVertexLayouts) {
  // The first template argument is fog and the second alpha test, which shows in the fragment
  // program names: FOG here, AT for the lit program below.
  auto traffic = KxMapShdrU202Traffic<true, false>::Create(m_proxy, m_device, true);
  EXPECT_EQ(traffic->GetVertexProgramName(), "shader_U202_VOO.vert");
  EXPECT_EQ(traffic->GetFragmentProgramName(), "shader_U203_FOG.frag");
  struct Expected {
    const char* name;
    // end is offset plus size. The four attributes take 8 bytes each and leave no gap, 32 bytes
    // per vertex.
    uint32_t offset, end;
  };
  const Expected expected[] = {{"uv_attr", 0, 8},
                               {"pos_attr", 8, 16},
                               {"vector_offset_attr", 16, 24},
                               {"vector_shift_attr", 24, 32}};
  const auto& components = traffic->GetInputComponents();
  // Fatal on purpose, since the loop below indexes four components.
  ASSERT_EQ(components.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(components[i].name, expected[i].name);
    EXPECT_EQ(components[i].offset, expected[i].offset);
    EXPECT_EQ(components[i].offset + components[i].size, expected[i].end);
  }
  auto lit = KxMapShdrU233<false, true>::Create(m_proxy, m_device);
  EXPECT_EQ(lit->GetFragmentProgramName(), "shader_U233_AT.frag");
  EXPECT_EQ(lit->GetInputComponents()[2].offset, 12u);  // 2 bytes pad the normal
  EXPECT_EQ(lit->GetInputComponents()[2].offset + lit->GetInputComponents()[2].size, 24u);
}

}  // namespace

TEST_F(KxMapShaderPackTest, AlphaTestNeedsTheModeBitAndAThresholdAboveZero) {
  auto pack = MakePack();
  // A default-made handle has no value behind it; it must count as no alpha test even with the
  // mode bit set.
  const KxMapConfHandle<double> none;
  auto threshold = [](double value) {
    return KxMapConfHandle<double>(std::make_shared<KxMapConfCell<double>>(value));
  };
  // The mode is still 0, so even a positive threshold gives no alpha test.
  EXPECT_FALSE(pack->UsesAlphaTest(threshold(0.3)));
  pack->Enable(false, true);
  EXPECT_TRUE(pack->UsesAlphaTest(threshold(0.3)));
  EXPECT_FALSE(pack->UsesAlphaTest(threshold(0.0)));
  EXPECT_FALSE(pack->UsesAlphaTest(threshold(-0.1)));
  EXPECT_FALSE(pack->UsesAlphaTest(none));
  // A live value: the answer follows a later write.
  const auto live = threshold(0.0);
  // Set works on a const handle because it writes the value behind it, not the handle itself.
  live.Set(0.1);
  EXPECT_TRUE(pack->UsesAlphaTest(live));
}
