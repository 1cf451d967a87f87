#pragma once
// The sky of one view: a dome around the viewer (unit sphere, y up) whose
// vertex colours follow the Preetham daylight model, the Perez luminance
// distribution with zenith luminance and chromaticity as functions of the
// sun's position and the atmosphere's turbidity, closed below the horizon by
// a ground-coloured cap. It also keeps the colour the fog is based on.
//
// Mesh for t theta steps of 91°/t and p phi steps of 360°/p: the zenith, t
// rings of p vertices down to 1° below the horizon, a ground ring on the
// lowest ring's positions and the nadir. Indexed triangles, 16-bit indices.
//
// Built and updated on the rendering thread and read there by the renderers;
// no lock.
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "foundation/Math/Vertex.h"

class KxMapPreethamSkyDome {
 public:
  using Vertex = Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using VBO = KxMapVBO<Vertex>;

  // Used in place of step counts that make no dome or need more than 65536
  // vertices.
  static constexpr unsigned kDefaultThetaSteps = 10;
  static constexpr unsigned kDefaultPhiSteps = 36;
  // The turbidities the model is fitted for; others are clamped into them.
  static constexpr double kMinTurbidity = 1.7;
  static constexpr double kMaxTurbidity = 10.0;

  KxMapPreethamSkyDome(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const KxMapColor& groundColor, unsigned thetaSteps, unsigned phiSteps);
  KxMapPreethamSkyDome(const KxMapPreethamSkyDome&) = delete;
  KxMapPreethamSkyDome& operator=(const KxMapPreethamSkyDome&) = delete;

  // Recolours every vertex for the sun's position (the ephemeris' negated
  // azimuth and elevation), the turbidity and the alpha scale, and rewrites
  // the vertex buffer (its CPU copy before baking, the GPU buffer after).
  void Update(const KxMapColor& groundColor, double sunAzimuth, double sunElevation,
              double turbidity, double alphaScale);

  const std::shared_ptr<VBO>& GetVBO() const { return m_vbo; }
  const std::shared_ptr<KxMapIBO>& GetIndexBuffer() const { return m_ibo; }
  // The ground colour of the last Update, opaque; white before it.
  const KxMapColor& GetFogColor() const { return m_fogColor; }
  // The dome's vertices as last coloured.
  const std::shared_ptr<std::vector<Vertex>>& GetVertices() const { return m_vertices; }
  unsigned ThetaSteps() const { return m_thetaSteps; }
  unsigned PhiSteps() const { return m_phiSteps; }

  // The Perez function (1 + A·exp(B / cos θ))·(1 + C·exp(D·γ) + E·cos²γ) of
  // five coefficients A to E.
  static double PerezFunction(const double* coefficients, double cosTheta, double gamma,
                              double cosGamma);

  // Colours a vertex for the view direction (zenith angle θ, azimuth φ) and
  // the sun (zenith angle θs, azimuth φs) with the model of the last Update.
  void GetColorFor(double theta, double phi, double thetaSun, double phiSun, double alphaScale,
                   Vertex& vertex) const;
  // The model's luminance Y and chromaticity x, y for a view direction.
  void GetSkyValuesFor(double theta, double phi, double thetaSun, double phiSun, double& Y,
                       double& x, double& y) const;
  // Luminance and chromaticity at the zenith from the last Update.
  void GetZenithValues(double& Y, double& x, double& y) const;
  // Exposes Y, converts xyY to linear sRGB and writes the colour bytes; a
  // component that is not finite counts as 0.
  static void ColorFromSkyValues(double Y, double x, double y, double alphaScale, Vertex& vertex);

 private:
  void BuildMesh(const KxMapColor& groundColor);
  void BuildIndices(std::vector<uint16_t>& indices) const;

  std::shared_ptr<std::vector<Vertex>> m_vertices;
  std::shared_ptr<VBO> m_vbo;
  std::shared_ptr<KxMapIBO> m_ibo;
  unsigned m_thetaSteps;
  unsigned m_phiSteps;
  double m_thetaStep;
  double m_phiStep;
  double m_zenithY = 0;
  double m_zenithx = 0;
  double m_zenithy = 0;
  double m_perezY[5] = {};
  double m_perezx[5] = {};
  double m_perezy[5] = {};
  double m_zenithPerezY = 1.0;
  double m_zenithPerezx = 1.0;
  double m_zenithPerezy = 1.0;
  KxMapColor m_fogColor;
};
