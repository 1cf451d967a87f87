#pragma once
// Draws the sky behind the map at the start of a frame: the star field, the
// sun and the moon where the view's ephemeris places them, then the daylight
// dome over them. The dome is drawn last so that, with the frame's alpha
// blending, its opaque colours hide the bodies and its transparent night
// colours let them through. Changes no depth, blend or cull state.
// Rendering thread only.
#include <memory>

class KxMapCamera;
class KxMapEphemeris;
class KxMapPreethamSkyDome;
class KxMapTexture;
template <bool fogActive, bool ATActive>
class KxMapShdr0203;
template <bool fogActive, bool ATActive>
class KxMapShdr4003;
template <bool fogActive, bool ATActive>
class KxMapShdr4203;

class KxMapSkyDomeRenderer {
 public:
  // The sky texture is the 5 x 5 atlas of moon phases, sun and star; it may
  // still be loading.
  KxMapSkyDomeRenderer(const std::shared_ptr<KxMapShdr4203<false, false>>& starProgram,
                       const std::shared_ptr<KxMapShdr4003<false, false>>& domeProgram,
                       const std::shared_ptr<KxMapShdr0203<false, false>>& sunMoonProgram,
                       const std::shared_ptr<KxMapTexture>& skyTexture);
  KxMapSkyDomeRenderer(const KxMapSkyDomeRenderer&) = delete;
  KxMapSkyDomeRenderer& operator=(const KxMapSkyDomeRenderer&) = delete;

  // Without an ephemeris only the dome; without a dome only the bodies.
  void Render(const KxMapCamera& camera, const std::shared_ptr<KxMapPreethamSkyDome>& skyDome,
              const std::shared_ptr<KxMapEphemeris>& ephemeris) const;

 private:
  void RenderStars(const KxMapCamera& camera, const KxMapEphemeris& ephemeris) const;
  void RenderSunAndMoon(const KxMapCamera& camera, const KxMapEphemeris& ephemeris) const;
  void RenderDome(const KxMapCamera& camera, const KxMapPreethamSkyDome& skyDome) const;

  const std::shared_ptr<KxMapShdr4203<false, false>> m_starProgram;
  const std::shared_ptr<KxMapShdr4003<false, false>> m_domeProgram;
  const std::shared_ptr<KxMapShdr0203<false, false>> m_sunMoonProgram;
  const std::shared_ptr<KxMapTexture> m_skyTexture;
};
