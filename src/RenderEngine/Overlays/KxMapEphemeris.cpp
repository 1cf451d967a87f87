/*
 * Computes the sky for one moment and place and holds the quads that show it. The constructor lays
 * out the geometry once, with the star quads already turned to their places; after that Update
 * moves everything by matrices and touches vertices only to change the moon's cell. Update goes
 * from the date to orbital elements, through OrbitCalc to right ascension and declination, and
 * from there to the matrices and the sun's horizontal position. The static helpers keep no state.
 */
#include "RenderEngine/Overlays/KxMapEphemeris.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Overlays/KxMapStarCatalogue.h"

using Kx::math::Matrix;

namespace {

const double kPi = 3.141592653589793;
const double kDegree = 0.017453292519943295;

// Angular sizes at exaggeration 1: 1900 and 1860 arc-seconds, and 500
// arc-seconds per unit of star brightness above the faintest.
const double kSunSize = 0.009211459941081183;
const double kMoonSize = 0.00901753446863737;
const double kStarSize = kPi / 1296;

// Kepler's equation converges in a few steps for these eccentricities; the
// cap only keeps an absurd date from spinning on rounding noise.
const int kMaxKeplerSteps = 50;

Matrix<float> RotX(double angle) { return Matrix<float>(Kx::math::RotateXRad<float>{static_cast<float>(angle)}); }
Matrix<float> RotY(double angle) { return Matrix<float>(Kx::math::RotateYRad<float>{static_cast<float>(angle)}); }

}  // namespace

KxMapEphemeris::KxMapEphemeris(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                               double exaggeration, unsigned maxStars)
    : m_starVertices(std::make_shared<std::vector<StarVertex>>()),
      m_sunVertices(std::make_shared<std::vector<SunMoonVertex>>(4)),
      m_moonVertices(std::make_shared<std::vector<SunMoonVertex>>(4)) {
  BuildStars(exaggeration, std::min(maxStars, KxMapStarCatalogue::kCount));
  // Geometry and texture write separate fields of the same four vertices, so Update can later
  // change the moon's cell without laying out its quad again.
  SetSunMoonGeometry(*m_sunVertices, exaggeration * kSunSize);
  SetSunMoonTexture(*m_sunVertices, kSunCell);
  SetSunMoonGeometry(*m_moonVertices, exaggeration * kMoonSize);
  SetSunMoonTexture(*m_moonVertices, 0);
  m_starVBO = std::make_shared<StarVBO>(renderInterface, m_starVertices);
  m_sunVBO = std::make_shared<SunMoonVBO>(renderInterface, m_sunVertices);
  m_moonVBO = std::make_shared<SunMoonVBO>(renderInterface, m_moonVertices);
}

void KxMapEphemeris::BuildStars(double exaggeration, unsigned count) {
  using Kx::math::Point2;
  using Kx::math::Point3;
  m_starVertices->reserve(6 * count);
  // The star field carries a quarter turn about y that the sun and moon
  // matrices do not have.
  const Matrix<double> quarterTurn{Kx::math::RotateYNeg90<double>{}};
  const KxMapStarCatalogue::Star* stars = KxMapStarCatalogue::Stars();
  for (unsigned i = 0; i < count; ++i) {
    const KxMapStarCatalogue::Star& star = stars[i];
    // 2^((8 - m) / 10): a star's brightness above magnitude 8 sets its alpha
    // and its size.
    const double brightness = std::pow(1.0717734625362931, 8.0 - star.magnitude) - 1.0;
    // Magnitude 3 gives 2^0.5 - 1 = 0.414, so alpha 105 and, at exaggeration 1, a size of 0.414
    // times kStarSize. At magnitude 8 both reach 0; the test on alpha keeps a fainter star's
    // negative value out of the cast to unsigned.
    const double alpha = brightness * 255.0;
    const KxMapColor color(255, 255, 255, alpha > 0 ? static_cast<unsigned>(alpha) & 0xFF : 0);
    const double halfSize = exaggeration * kStarSize * brightness * 0.5;
    const double s = std::sin(halfSize), c = std::cos(halfSize);
    // The same right ascension and declination turns that Update gives the sun and moon, baked
    // into the vertices here so that one matrix can carry the whole field.
    const Matrix<double> rotation = quarterTurn *
                                    Matrix<double>(Kx::math::RotateYRad<double>{star.rightAscension}) *
                                    Matrix<double>(Kx::math::RotateXRad<double>{-star.declination});
    Point3<float> corner[4];
    const double xy[4][2] = {{-s, -s}, {-s, s}, {s, s}, {s, -s}};
    for (int k = 0; k < 4; ++k) {
      const Kx::math::Point<3, double> p =
          Kx::math::transform(rotation, Kx::math::Point<3, double>(xy[k][0], xy[k][1], c));
      corner[k] = Point3<float>(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }
    // Cell 24 by the rule in SetSunMoonTexture: column 4 starts at u = 0.8, row 4 at v = 0.
    const Point2<float> lowLeft(0.8f, 0.0f), highLeft(0.8f, 0.2f), highRight(1.0f, 0.2f), lowRight(1.0f, 0.0f);
    addVertex(*m_starVertices, corner[0], lowLeft, color);
    addVertex(*m_starVertices, corner[1], highLeft, color);
    addVertex(*m_starVertices, corner[2], highRight, color);
    addVertex(*m_starVertices, corner[0], lowLeft, color);
    addVertex(*m_starVertices, corner[2], highRight, color);
    addVertex(*m_starVertices, corner[3], lowRight, color);
  }
}

void KxMapEphemeris::SetSunMoonGeometry(std::vector<SunMoonVertex>& quad, double angle) {
  quad.resize(4);
  const float s = static_cast<float>(std::sin(angle / 2)), c = static_cast<float>(std::cos(angle / 2));
  // Strip order, the left pair and then the right pair, unlike the star corners, which run round
  // the quad. The table in SetSunMoonTexture must keep this order or the picture twists.
  const float xy[4][2] = {{-s, -s}, {-s, s}, {s, -s}, {s, s}};
  for (int k = 0; k < 4; ++k) {
    quad[k].SetCoord(0, xy[k][0]);
    quad[k].SetCoord(1, xy[k][1]);
    quad[k].SetCoord(2, c);
  }
}

void KxMapEphemeris::SetSunMoonTexture(std::vector<SunMoonVertex>& quad, int cell) {
  quad.resize(4);
  // Cells fill a row along u, and rows go from v = 0.8 down to 0. Cell 12 is column 2, row 2, so u
  // and v both start at 0.4.
  const double u0 = 0.2 * (cell % 5), v0 = 0.2 * (4 - cell / 5);
  const double uv[4][2] = {{u0, v0}, {u0, v0 + 0.2}, {u0 + 0.2, v0}, {u0 + 0.2, v0 + 0.2}};
  for (int k = 0; k < 4; ++k) {
    quad[k].SetTexCoord(0, texCoordToShort(uv[k][0]));
    quad[k].SetTexCoord(1, texCoordToShort(uv[k][1]));
  }
}

bool KxMapEphemeris::Update(const tm* time, double latitude, double longitude) {
  if (!time) return false;
  const long long d = DayNumber(*time);
  const double siderealTime = LocalSiderealTime(*time, d, longitude);
  double sunRa = 0, sunDec = 0, moonRa = 0, moonDec = 0;
  SunPosition(d, sunRa, sunDec);
  MoonPosition(d, moonRa, moonDec);
  HorizCalc(siderealTime, latitude, sunRa, sunDec, m_sunAzimuth, m_sunElevation);

  // The sky turns about y, the polar axis, by the sidereal time and is tilted by the latitude; at
  // latitude pi/2 the tilt is 0. The next two products extend this one, so it has to be computed
  // first.
  m_starfieldMatrix = RotX(latitude - kPi / 2) * RotY(-siderealTime);
  m_sunMatrix = m_starfieldMatrix * RotY(sunRa) * RotX(-sunDec);
  m_moonMatrix = m_starfieldMatrix * RotY(moonRa) * RotX(-moonDec);

  const int frame = MoonFrameFor(sunRa, moonRa);
  // False does not mean that nothing moved, since the matrices above are already new. The initial
  // frame 0 matches the cell the constructor gave the moon, so a first Update landing there needs
  // no rewrite.
  if (frame == m_moonFrame) return false;
  SetSunMoonTexture(*m_moonVertices, frame);
  m_moonFrame = frame;
  m_moonVBO->Update(m_moonVertices, 0);
  return true;
}

long long KxMapEphemeris::DayNumber(const tm& time) {
  const long long y = time.tm_year + 1900LL, m = time.tm_mon + 1LL, day = time.tm_mday;
  // The integer divisions do the calendar work: (m + 9) / 12 is 0 in January and February and 1
  // from March, which places the leap day. 2000-01-01 gives 734000 - 3500 + 30 + 1 - 730530 = 1,
  // and 2000-03-01 gives 61. Every fourth year counts as a leap year, which matches the calendar
  // from March 1900 to February 2100.
  return 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + day - 730530;
}

double KxMapEphemeris::LocalSiderealTime(const tm& time, long long dayNumber, double longitude) {
  const double dayFraction = time.tm_hour / 24.0 + time.tm_min / 1440.0 + time.tm_sec / 86400.0;
  // The longitude is already in radians; only the bracket is in degrees. 06:00 adds 0.25 x 360 =
  // 90 degrees.
  return longitude + (98.9818 + 0.985647352 * dayNumber + dayFraction * 360.0) * kDegree;
}

double KxMapEphemeris::Obliquity(long long dayNumber) {
  return (23.4393 - 3.563e-7 * dayNumber) * kDegree;
}

void KxMapEphemeris::SunPosition(long long d, double& rightAscension, double& declination) {
  // With node and inclination 0 the orbit lies in the ecliptic itself, so z in OrbitCalc is 0.
  OrbitCalc(Obliquity(d), (282.9404 + 4.70935e-5 * d) * kDegree, 0.016709 - 1.151e-9 * d,
            (356.047 + 0.9856002585 * d) * kDegree, 0, 0, rightAscension, declination);
}

void KxMapEphemeris::MoonPosition(long long d, double& rightAscension, double& declination) {
  OrbitCalc(Obliquity(d), (318.0634 + 0.1643573223 * d) * kDegree, 0.0549,
            (115.3654 + 13.0649929509 * d) * kDegree, (125.1228 - 0.0529538083 * d) * kDegree,
            0.08980417133211624, rightAscension, declination);
}

int KxMapEphemeris::MoonFrameFor(double sunRightAscension, double moonRightAscension) {
  const double q = ((sunRightAscension - moonRightAscension) / (kPi / 12)) / 24;
  // Taking off the floor removes whole turns, so the jump in atan2's range does not matter. With
  // the moon 6.5 hours of right ascension ahead of the sun, q is -0.271, which wraps to 0.729 and
  // gives 17.5, cell 17; the cell number therefore falls as the moon draws ahead.
  const double cell = (q - std::floor(q)) * 24;
  // A difference a rounding error below a whole turn reaches 24, which is
  // new moon again, not the sun's cell.
  if (!(cell >= 0 && cell < 24)) return 0;
  return static_cast<int>(cell);
}

void KxMapEphemeris::OrbitCalc(double obliquity, double perihelion, double eccentricity,
                               double meanAnomaly, double ascendingNode, double inclination,
                               double& rightAscension, double& declination) {
  const double e = eccentricity, M = meanAnomaly;
  double E = M + e * std::sin(M) * (1 + e * std::cos(M));
  double next = E - (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
  // Newton's method on E - e sin E = M, stopping once a step is below about 8.7e-5 radians. The
  // newest value is in next, which is why the code below uses it and not E.
  for (int step = 0; std::fabs(next - E) > 8.726646259971648e-5 && step < kMaxKeplerSteps; ++step) {
    E = next;
    next = E - (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
  }
  // Both arguments lack the same positive factor, the orbit's size, which atan2 does not need;
  // only the direction matters here.
  const double v = std::atan2(std::sqrt(1 - e * e) * std::sin(next), std::cos(next) - e);
  const double L = v + perihelion;
  const double N = ascendingNode, i = inclination;
  const double x = std::cos(N) * std::cos(L) - std::sin(N) * std::sin(L) * std::cos(i);
  const double y = std::sin(N) * std::cos(L) + std::cos(N) * std::sin(L) * std::cos(i);
  const double z = std::sin(L) * std::sin(i);
  // x, y and z form a unit vector in ecliptic axes. Turning it about x by the obliquity gives
  // equatorial axes, from which the two angles are read.
  rightAscension = std::atan2(y * std::cos(obliquity) - z * std::sin(obliquity), x);
  declination = std::asin(z * std::cos(obliquity) + y * std::sin(obliquity));
}

void KxMapEphemeris::HorizCalc(double siderealTime, double latitude, double rightAscension,
                               double declination, double& azimuth, double& elevation) {
  const double H = siderealTime - rightAscension;
  // On the meridian H is 0. At latitude 0.8 and declination 0.2 the second argument is sin(0.6),
  // so A is 0, due south, and h below is asin(cos(0.6)) = 0.97, returned as -0.97.
  const double A = std::atan2(std::sin(H) * std::cos(declination),
                              std::cos(H) * std::cos(declination) * std::sin(latitude) -
                                  std::sin(declination) * std::cos(latitude));
  const double h = std::asin(std::sin(declination) * std::sin(latitude) +
                             std::cos(H) * std::cos(declination) * std::cos(latitude));
  // Negated: the canvas and the sky dome expect these signs.
  azimuth = -A;
  elevation = -h;
}
