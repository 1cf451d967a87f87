#pragma once
// The one owner of the engine's shader programs. The plain variants always
// exist; the fog, alpha-test and alpha-test-with-fog variants exist only in
// the mode that needs them. Renderers read the mode, then take the program
// of the variant they need from the public sets. Programs load lazily at
// their first use, on the rendering thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Renderers/KxMapShaderSet.h"
#include "RenderEngine/Renderers/KxMapShdrBuilding.h"
#include "RenderEngine/Renderers/KxMapShdrLandmark.h"
#include "RenderEngine/Renderers/KxMapShdrTerrain.h"
#include "RenderEngine/Renderers/KxMapShdrTerrainSkirt.h"

class KxMapConf;
class KxMapFBO;
class KxMapStencilObject;

class KxMapShaderPack {
 public:
  enum eMode : uint32_t {
    eMode_Fog = 1,
    eMode_AlphaTest = 2,
  };

  // Creates the plain set and the terrain, building, landmark and skirt
  // programs. The configuration and the flag change nothing: binaries are
  // saved after every build from source the device gives one for.
  KxMapShaderPack(const std::shared_ptr<KxMapConf>& conf,
                  const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                  const std::shared_ptr<IKxMapResourceProxy>& resourceProxy, bool precompile);
  ~KxMapShaderPack();
  KxMapShaderPack(const KxMapShaderPack&) = delete;
  KxMapShaderPack& operator=(const KxMapShaderPack&) = delete;

  // Sets the mode bits, then creates the sets the mode needs and drops the others.
  void Enable(bool fog, bool alphaTest);
  void ManageFogShaders(bool create);
  void ManageAlphaTestShaders(bool create);
  // Also creates the fog variants of the 4003 and U003 programs.
  void ManageAlphaTestFogShaders(bool create);
  void ManageRegularShaders(bool) {}

  // Stores the fog in the fog programs of the current mode and the terrain
  // programs; each uploads it at its next draw.
  void SetFogProperties(const KxMapColor& color, float start, float end);

  // Created at the first call, which queues a clear of the stencil buffer.
  const std::shared_ptr<KxMapStencilObject>& StencilObject() const;
  // A new off-screen frame buffer of that size on the pack's device.
  std::shared_ptr<KxMapFBO> CreateFBO(unsigned width, unsigned height) const;
  // Asks the device again while the stored answer is unset.
  std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> TerrainSkirtShader();

  // The programs of the pack that were needed and did not build, each as
  // its vertex and fragment shader names.
  std::vector<std::string> FailedPrograms() const;

  uint32_t GetMode() const { return m_mode; }
  // Whether a renderer with this alpha-test threshold draws with the
  // pack's alpha-test variant (which it then gives the threshold): the
  // mode has the alpha-test bit and the threshold is set and above 0. An
  // empty handle counts as not above 0.
  bool UsesAlphaTest(const KxMapConfHandle<double>& threshold) const;
  const std::shared_ptr<Kx::Graphics::RenderInterface>& GetRenderInterface() const { return m_renderInterface; }
  bool FogSetPresent() const { return m_fogPresent; }
  bool AlphaTestSetPresent() const { return m_alphaTestPresent; }
  bool AlphaTestFogSetPresent() const { return m_alphaTestFogPresent; }

  KxMapShaderSet<false, false> m_plain;
  KxMapShaderSet<true, false> m_fog;
  KxMapShaderSet<false, true> m_alphaTest;
  KxMapShaderSet<true, true> m_alphaTestFog;
  std::shared_ptr<KxMapShdrTerrain> m_terrain;
  std::shared_ptr<KxMapShdrTerrain> m_terrainWireframe;
  std::shared_ptr<KxMapShdrBuilding> m_building;
  std::shared_ptr<KxMapShdrLandmark> m_landmark;

 private:
  bool m_fogPresent = false;
  bool m_alphaTestPresent = false;
  bool m_alphaTestFogPresent = false;
  std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> m_terrainSkirt;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  uint32_t m_mode = 0;
  mutable std::shared_ptr<KxMapStencilObject> m_stencilObject;
};
