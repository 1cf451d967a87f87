#pragma once
// Where the sun, the moon and the stars stand in the sky of one view, and
// their geometry: a star field of textured quads, a sun quad and a moon quad
// that shows the moon's phase. Positions come from low-precision mean orbital
// elements (linear in the day number, Kepler's equation, no perturbations)
// and a sidereal-time rotation. All quads lie near the unit sphere around the
// viewer, centred on +z before rotation.
//
// The sky texture is a 5 x 5 atlas of 0.2 x 0.2 cells: cell f spans u from
// 0.2·(f mod 5) and v from 0.2·(4 - f/5); cells 0 to 23 are the moon's phases
// (0 new, 12 full), cell 24 is the sun and every star.
//
// Built and updated on the rendering thread and read there by the sky-dome
// renderer; no lock.
#include <ctime>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Vertex.h"

class KxMapEphemeris {
 public:
  using StarVertex = Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using SunMoonVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using StarVBO = KxMapVBO<StarVertex>;
  using SunMoonVBO = KxMapVBO<SunMoonVertex>;

  // The atlas cell of the sun and the stars.
  static constexpr int kSunCell = 24;

  // Builds the first min(maxStars, 3140) catalogue stars, the sun and the
  // moon (showing cell 0); exaggeration scales every quad's angular size.
  KxMapEphemeris(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                 double exaggeration, unsigned maxStars);
  KxMapEphemeris(const KxMapEphemeris&) = delete;
  KxMapEphemeris& operator=(const KxMapEphemeris&) = delete;

  // Places the sky for a UTC time and the viewer's latitude and longitude in
  // radians; true when the moon changed its atlas cell (its buffer is then
  // rewritten: the CPU copy before baking, the GPU buffer after it).
  bool Update(const tm* time, double latitude, double longitude);

  // The sun's horizontal position, negated: azimuth from the south towards
  // the east, elevation positive below the horizon (0 before Update).
  double SunAzimuth() const { return m_sunAzimuth; }
  double SunElevation() const { return m_sunElevation; }
  int MoonFrame() const { return m_moonFrame; }

  const std::shared_ptr<StarVBO>& StarfieldVBO() const { return m_starVBO; }
  const std::shared_ptr<SunMoonVBO>& SunVBO() const { return m_sunVBO; }
  const std::shared_ptr<SunMoonVBO>& MoonVBO() const { return m_moonVBO; }
  const Kx::math::Matrix<float>& StarfieldMatrix() const { return m_starfieldMatrix; }
  const Kx::math::Matrix<float>& SunMatrix() const { return m_sunMatrix; }
  const Kx::math::Matrix<float>& MoonMatrix() const { return m_moonMatrix; }

  // Days since 1999-12-31 of the date alone (the time of day is not added).
  static long long DayNumber(const tm& time);
  // Local sidereal time in radians, not reduced to one turn.
  static double LocalSiderealTime(const tm& time, long long dayNumber, double longitude);
  // Obliquity of the ecliptic in radians.
  static double Obliquity(long long dayNumber);
  // Right ascension (atan2 range) and declination of the sun and the moon.
  static void SunPosition(long long dayNumber, double& rightAscension, double& declination);
  static void MoonPosition(long long dayNumber, double& rightAscension, double& declination);
  // The phase cell 0 to 23 for the two right ascensions: 0 when they agree,
  // 12 half a revolution apart.
  static int MoonFrameFor(double sunRightAscension, double moonRightAscension);

  // Equatorial position of a body from its orbital elements (radians).
  static void OrbitCalc(double obliquity, double perihelion, double eccentricity, double meanAnomaly,
                        double ascendingNode, double inclination, double& rightAscension,
                        double& declination);
  // Horizontal position, written negated: azimuth A from the south towards
  // the west gives -A, elevation h gives -h.
  static void HorizCalc(double siderealTime, double latitude, double rightAscension,
                        double declination, double& azimuth, double& elevation);

  // A 4-vertex triangle strip facing the viewer across the angle (radians).
  static void SetSunMoonGeometry(std::vector<SunMoonVertex>& quad, double angle);
  // Texture coordinates of atlas cell 0 to 24 on a 4-vertex strip.
  static void SetSunMoonTexture(std::vector<SunMoonVertex>& quad, int cell);

 private:
  void BuildStars(double exaggeration, unsigned count);

  std::shared_ptr<std::vector<StarVertex>> m_starVertices;
  std::shared_ptr<std::vector<SunMoonVertex>> m_sunVertices;
  std::shared_ptr<std::vector<SunMoonVertex>> m_moonVertices;
  std::shared_ptr<StarVBO> m_starVBO;
  std::shared_ptr<SunMoonVBO> m_sunVBO;
  std::shared_ptr<SunMoonVBO> m_moonVBO;
  Kx::math::Matrix<float> m_starfieldMatrix;
  Kx::math::Matrix<float> m_sunMatrix;
  Kx::math::Matrix<float> m_moonMatrix;
  double m_sunElevation = 0;
  double m_sunAzimuth = 0;
  int m_moonFrame = 0;
};
