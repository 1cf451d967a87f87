/*
 * Builds a dome mesh once and recolours it for each new sun position. The constructor settles the
 * step counts, then lays out vertices and the indices that rely on their order. Update first
 * derives the zenith values, the Perez coefficients and their zenith divisors, then runs each sky
 * vertex through GetColorFor, which evaluates the model and converts the result to colour bytes.
 * The model state is shared by these calls, so it must be complete before the first vertex is
 * coloured. Finally the vertices are handed to the vertex buffer.
 */
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "foundation/Log.h"

KX_LOG_INIT();

namespace {

Kx::Foundation::Topic s_topic("KxMapPreethamSkyDome");

const double kPi = 3.141592653589793;
// 91 degrees: the lowest ring lies 1 degree below the horizon.
const double kDomeAngle = 1.5882496193148399;
// Indices of 16 bits reach 65535, so this many vertices can be addressed.
const uint64_t kMaxVertices = 65536;

// Two poles, the sky rings and one ground ring: 10 x 36 steps give 2 + 11 * 36 = 398. The 64-bit
// arithmetic keeps huge step counts from wrapping round to a small number that would pass the
// limit.
uint64_t VertexCount(uint64_t thetaSteps, uint64_t phiSteps) {
  return 2 + (thetaSteps + 1) * phiSteps;
}

// A colour component already scaled to 0..255: clamped, and 0 when it is
// not finite, so that the byte conversion is always defined.
uint8_t ToByte(double scaled) {
  if (!std::isfinite(scaled) || scaled <= 0) return 0;
  return static_cast<uint8_t>(static_cast<unsigned>(std::min(scaled, 255.0)));
}

// Linear sRGB component: clamped to 0..1, 0 when not finite.
double Clamp01(double c) { return std::isfinite(c) ? std::min(std::max(c, 0.0), 1.0) : 0.0; }

// Preetham's coefficients a·T + b of the Perez parameters A to E.
void PerezCoefficients(const double (&table)[5][2], double turbidity, double* out) {
  for (int k = 0; k < 5; ++k) out[k] = table[k][0] * turbidity + table[k][1];
}

// Each row holds the factor of the turbidity and the constant, in the order A to E. For turbidity
// 2, A is 0.1787 * 2 - 1.4630 = -1.1056.
const double kPerezY[5][2] = {
    {0.1787, -1.4630}, {-0.3554, 0.4275}, {-0.0227, 5.3251}, {0.1206, -2.5771}, {-0.0670, 0.3703}};
const double kPerezx[5][2] = {
    {-0.0193, -0.2592}, {-0.0665, 0.0008}, {-0.0004, 0.2125}, {-0.0641, -0.8989}, {-0.0033, 0.0452}};
const double kPerezy[5][2] = {
    {-0.0167, -0.2608}, {-0.0950, 0.0092}, {-0.0079, 0.2102}, {-0.0441, -1.6537}, {-0.0109, 0.0529}};

}  // namespace

KxMapPreethamSkyDome::KxMapPreethamSkyDome(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const KxMapColor& groundColor, unsigned thetaSteps, unsigned phiSteps)
    : m_vertices(std::make_shared<std::vector<Vertex>>()),
      m_thetaSteps(thetaSteps),
      m_phiSteps(phiSteps) {
  // The step counts come from the view configuration: a dome needs a step
  // each way, and its indices are 16 bits wide.
  if (thetaSteps == 0 || phiSteps == 0 || VertexCount(thetaSteps, phiSteps) > kMaxVertices) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "sky dome of " << thetaSteps << " x " << phiSteps
        << " steps refused: it needs at least 1 x 1 and at most " << kMaxVertices
        << " vertices; using " << kDefaultThetaSteps << " x " << kDefaultPhiSteps;
    m_thetaSteps = kDefaultThetaSteps;
    m_phiSteps = kDefaultPhiSteps;
  }
  // Derived after the fallback, so that the angles match the counts really used: 10 theta steps
  // are 9.1 degrees each.
  m_thetaStep = kDomeAngle / m_thetaSteps;
  m_phiStep = 2 * kPi / m_phiSteps;
  BuildMesh(groundColor);
  auto indices = std::make_shared<std::vector<uint16_t>>();
  BuildIndices(*indices);
  m_ibo = std::make_shared<KxMapIBO>(renderInterface, indices);
  // Made from the vertex count alone; the vertices themselves are passed on in Update.
  m_vbo = std::make_shared<VBO>(renderInterface, static_cast<uint32_t>(m_vertices->size()), 3);
}

void KxMapPreethamSkyDome::BuildMesh(const KxMapColor& groundColor) {
  const unsigned t = m_thetaSteps, p = m_phiSteps;
  // Sky vertices stay transparent black until the first Update.
  const KxMapColor noColor(0, 0, 0, 0);
  m_vertices->reserve(VertexCount(t, p));
  addVertex(*m_vertices, Kx::math::Point3<float>(0, 1, 0), noColor);
  auto ringPoint = [this](unsigned i, unsigned j) {
    // Azimuth 0 points to -z and 90 degrees to +x. Ring t comes out at an elevation of -1 degree.
    const double elevation = kPi / 2 - i * m_thetaStep, azimuth = j * m_phiStep;
    return Kx::math::Point3<float>(static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                                   static_cast<float>(std::sin(elevation)),
                                   static_cast<float>(-std::cos(azimuth) * std::cos(elevation)));
  };
  for (unsigned i = 1; i <= t; ++i)
    for (unsigned j = 0; j < p; ++j) addVertex(*m_vertices, ringPoint(i, j), noColor);
  // The positions of the lowest sky ring are repeated with the ground colour, so that sky and
  // ground meet at a sharp edge. With shared vertices the colours would blend across the
  // triangles.
  for (unsigned j = 0; j < p; ++j) addVertex(*m_vertices, ringPoint(t, j), groundColor);
  addVertex(*m_vertices, Kx::math::Point3<float>(0, -1, 0), groundColor);
}

void KxMapPreethamSkyDome::BuildIndices(std::vector<uint16_t>& indices) const {
  const unsigned t = m_thetaSteps, p = m_phiSteps;
  // The zenith fan and the ground fan have p triangles each and the t - 1 bands between rings 2p
  // each, 2tp in all. For 10 x 36 that is 720 triangles or 2160 indices.
  indices.reserve(6 * static_cast<size_t>(t) * p);
  auto triangle = [&indices](unsigned a, unsigned b, unsigned c) {
    indices.insert(indices.end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                   static_cast<uint16_t>(c)});
  };
  for (unsigned j = 1; j < p; ++j) triangle(0, j, j + 1);
  // Closes the fan from the last vertex of the first ring back to its first.
  triangle(0, p, 1);
  for (unsigned i = 1; i < t; ++i) {
    const unsigned ring = 1 + (i - 1) * p, below = ring + p;
    for (unsigned j = 0; j < p; ++j) {
      // Wraps the last column to the start of the ring. With p = 36, i = 1 and j = 35, a is 36,
      // aNext 1, b 72 and bNext 37.
      const unsigned next = (j + 1) % p;
      const unsigned a = ring + j, aNext = ring + next, b = below + j, bNext = below + next;
      triangle(b, aNext, a);
      triangle(b, bNext, aNext);
    }
  }
  // For 10 x 36 steps the ground ring starts at 361 and the nadir is 397, the last vertex. Both
  // must follow the order in BuildMesh. No triangles join the lowest sky ring to the ground ring,
  // as they would have no area.
  const unsigned ground = 1 + t * p, nadir = ground + p;
  for (unsigned j = 0; j < p; ++j) triangle(ground + j, nadir, ground + (j + 1) % p);
}

void KxMapPreethamSkyDome::Update(const KxMapColor& groundColor, double sunAzimuth,
                                  double sunElevation, double turbidity, double alphaScale) {
  // Outside its fitted range the model's exponentials overflow and its
  // luminance turns negative.
  const double T = std::isnan(turbidity) ? kMinTurbidity
                                          : std::min(std::max(turbidity, kMinTurbidity), kMaxTurbidity);
  // NaN is unequal to everything, so it is reported here too.
  if (T != turbidity)
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "sky turbidity " << turbidity << " is outside the daylight model's range "
        << kMinTurbidity << " to " << kMaxTurbidity << "; using " << T;
  if (!std::isfinite(alphaScale)) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "sky alpha scale " << alphaScale << " is not a number; using 0";
    alphaScale = 0;
  }

  // The stored elevation is negated, so this is the sun's zenith angle.
  const double thetaSun = sunElevation + kPi / 2, phiSun = kPi - sunAzimuth;
  const double s = thetaSun, s2 = s * s, s3 = s2 * s;
  // With the sun on the horizon chi is 0 and the tangent term below vanishes. With the sun
  // overhead and T = 2, chi is about 1.344 and the zenith luminance about 15.5.
  const double chi = (4.0 / 9.0 - T / 120.0) * (kPi - 2 * thetaSun);
  m_zenithY = (4.0453 * T - 4.9710) * std::tan(chi) - 0.2155 * T + 2.4192;
  // Both chromaticities are cubic in the sun's zenith angle and quadratic in the turbidity.
  m_zenithx = T * T * (0.00166 * s3 - 0.00375 * s2 + 0.00209 * s) +
              T * (-0.02903 * s3 + 0.06377 * s2 - 0.03203 * s + 0.00394) +
              (0.11693 * s3 - 0.21196 * s2 + 0.06052 * s + 0.25886);
  m_zenithy = T * T * (0.00275 * s3 - 0.00610 * s2 + 0.00317 * s) +
              T * (-0.04214 * s3 + 0.08970 * s2 - 0.04153 * s + 0.00516) +
              (0.15346 * s3 - 0.26756 * s2 + 0.06670 * s + 0.26688);
  PerezCoefficients(kPerezY, T, m_perezY);
  PerezCoefficients(kPerezx, T, m_perezx);
  PerezCoefficients(kPerezy, T, m_perezy);
  const double cosThetaSun = std::cos(thetaSun);
  // The Perez value looking straight up, where cos theta is 1 and the angle to the sun equals the
  // sun's zenith angle. GetSkyValuesFor divides by it, so it needs the coefficients set just
  // above.
  m_zenithPerezY = PerezFunction(m_perezY, 1.0, thetaSun, cosThetaSun);
  m_zenithPerezx = PerezFunction(m_perezx, 1.0, thetaSun, cosThetaSun);
  m_zenithPerezy = PerezFunction(m_perezy, 1.0, thetaSun, cosThetaSun);

  std::vector<Vertex>& vertices = *m_vertices;
  // The zenith and the rings are visited with the same indices and angles as in BuildMesh; a
  // change to one must be made in the other.
  GetColorFor(0, 0, thetaSun, phiSun, alphaScale, vertices[0]);
  for (unsigned i = 1; i <= m_thetaSteps; ++i)
    for (unsigned j = 0; j < m_phiSteps; ++j)
      GetColorFor(i * m_thetaStep, j * m_phiStep, thetaSun, phiSun, alphaScale,
                  vertices[1 + (i - 1) * m_phiSteps + j]);
  // The ground ring and the nadir keep the alpha they were built with.
  for (size_t k = 1 + static_cast<size_t>(m_thetaSteps) * m_phiSteps; k < vertices.size(); ++k) {
    vertices[k].SetColor(0, groundColor.r);
    vertices[k].SetColor(1, groundColor.g);
    vertices[k].SetColor(2, groundColor.b);
  }
  m_fogColor = KxMapColor(groundColor.r, groundColor.g, groundColor.b, 255);
  m_vbo->Update(m_vertices, 0);
}

double KxMapPreethamSkyDome::PerezFunction(const double* c, double cosTheta, double gamma,
                                           double cosGamma) {
  // The first factor varies with the height above the horizon, the second with the angle to the
  // sun. B is negative over the accepted turbidities, so near the horizon the first exponential
  // fades to 0 and its factor tends to 1.
  return (1 + c[0] * std::exp(c[1] / cosTheta)) *
         (1 + c[2] * std::exp(c[3] * gamma) + c[4] * cosGamma * cosGamma);
}

void KxMapPreethamSkyDome::GetSkyValuesFor(double theta, double phi, double thetaSun,
                                           double phiSun, double& Y, double& x, double& y) const {
  // The dot product of the view and sun directions, written in spherical angles.
  const double cosGamma = std::cos(theta) * std::cos(thetaSun) +
                          std::sin(theta) * std::sin(thetaSun) * std::cos(phiSun - phi);
  // Rounding can carry the cosine just past ±1, where acos fails.
  const double gamma = cosGamma > 1 ? 0 : cosGamma < -1 ? kPi : std::acos(cosGamma);
  // The ring at 91 degrees is treated like 89. A negative cosine would turn the exponent B / cos
  // theta positive and blow the exponential up.
  const double c = std::fabs(std::cos(theta));
  // Ratios first: the zenith under a zenith sun gives exactly the zenith values.
  Y = m_zenithY * (PerezFunction(m_perezY, c, gamma, cosGamma) / m_zenithPerezY);
  x = m_zenithx * (PerezFunction(m_perezx, c, gamma, cosGamma) / m_zenithPerezx);
  y = m_zenithy * (PerezFunction(m_perezy, c, gamma, cosGamma) / m_zenithPerezy);
}

void KxMapPreethamSkyDome::GetZenithValues(double& Y, double& x, double& y) const {
  // All three are 0 before the first Update.
  Y = m_zenithY;
  x = m_zenithx;
  y = m_zenithy;
}

void KxMapPreethamSkyDome::GetColorFor(double theta, double phi, double thetaSun, double phiSun,
                                       double alphaScale, Vertex& vertex) const {
  double Y = 0, x = 0, y = 0;
  GetSkyValuesFor(theta, phi, thetaSun, phiSun, Y, x, y);
  ColorFromSkyValues(Y, x, y, alphaScale, vertex);
}

void KxMapPreethamSkyDome::ColorFromSkyValues(double Y, double x, double y, double alphaScale,
                                              Vertex& vertex) {
  // Squeezes an unbounded luminance into 0 to 1: Y = 10 gives about 0.8. Zero, negative and NaN
  // luminance give 0, hence black.
  const double exposed = Y > 0 ? 1 - std::exp(-0.16 * Y) : 0;
  // Scales the chromaticity to the exposed luminance, which serves as the Y of XYZ. A y of 0 gives
  // infinity or NaN here, which Clamp01 turns into 0.
  const double X = x * exposed / y;
  const double Z = (1 - x - y) * exposed / y;
  // XYZ to linear sRGB, D65 white point.
  const double R = Clamp01(3.240479 * X - 1.53715 * exposed - 0.498535 * Z);
  const double G = Clamp01(-0.969256 * X + 1.875991 * exposed + 0.041556 * Z);
  const double B = Clamp01(0.055648 * X - 0.204043 * exposed + 1.057311 * Z);
  vertex.SetColor(0, ToByte(R * 255));
  vertex.SetColor(1, ToByte(G * 255));
  vertex.SetColor(2, ToByte(B * 255));
  // Alpha follows brightness: black is fully transparent, and one full component is enough for the
  // whole alpha scale. With R, G and B at 0.5 and a scale of 1 it is 0.875 * 255, stored as 223.
  vertex.SetColor(3, ToByte(alphaScale * 255 * (1 - (1 - R) * (1 - G) * (1 - B))));
}
