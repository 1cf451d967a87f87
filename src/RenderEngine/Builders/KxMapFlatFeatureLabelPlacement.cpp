// Glyphs along a line: placement from the line's middle outwards, the bend
// tests, the up vector, placement by arc length, direction smoothing and the
// re-laying of joined Arabic letters.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "RenderEngine/Builders/ContextualFinder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"
#include "foundation/Math/poly.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::Point3d;
using Kx::math::Vec3d;

namespace {

using Spline = KxMapFlatFeatureLabelBuilder::Spline;

// Decoded lines often repeat a point; a segment of length 0 has no direction
// to take, so the geometry works on the line without repeats, which has the
// same shape and arc lengths.
Spline WithoutRepeats(const Spline& spline) {
  Spline points;
  for (const auto& p : spline) {
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  return points;
}

bool IsZero(const Vec3d& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// The unit direction of the segment of q (at least two distinct points)
// nearest to p; of equally near ones the first, so a shared vertex belongs
// to the segment that ends there.
Vec3d TangentAt(const Spline& q, const Point3d& p) {
  size_t best = 1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t s = 1; s < q.size(); ++s) {
    const Vec3d e = q[s] - q[s - 1];
    const double t = std::clamp(Kx::math::dot(p - q[s - 1], e) / Kx::math::dot(e, e), 0.0, 1.0);
    const Vec3d offset = p - (q[s - 1] + e * t);
    const double distance = Kx::math::dot(offset, offset);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = s;
    }
  }
  return Kx::math::normalize(q[best] - q[best - 1]);
}

// Where the segment from a (inside the circle) to v leaves the circle of
// centre c and radius d.
std::optional<Point3d> LeaveCircle(const Point3d& c, double d, const Point3d& a, const Point3d& v) {
  const Vec3d f = a - c;
  const Vec3d e = v - a;
  const double A = Kx::math::dot(e, e);
  const double B = 2 * Kx::math::dot(f, e);
  const double C = Kx::math::dot(f, f) - d * d;
  if (A == 0) return std::nullopt;  // then B is 0 too: a point, not a segment
  const double discriminant = B * B - 4 * A * C;
  if (discriminant < 0) return std::nullopt;
  const double root = std::sqrt(discriminant);
  const double t1 = (-B - root) / (2 * A);
  const double t2 = (-B + root) / (2 * A);
  if (!(t1 <= 0 && 0 <= t2 && t2 <= 1)) return std::nullopt;
  return Point3d(a + e * t2);
}

float Advance(const KxMapGlyph& glyph, unsigned fontSize, bool horizontal) {
  return horizontal ? glyph.GetHorizontalAdvance(fontSize) : glyph.GetVerticalAdvance(fontSize);
}

// Walks from the middle M towards one end of q and records where each glyph
// of `steps` ends: the point at a chord of its step from the previous one,
// on the line while it lasts, then straight on along `beyond`. `forward`
// walks to higher vertex indices from vertex `next`, else to lower ones.
void Walk(const Spline& q, const Point3d& middle, std::ptrdiff_t next, bool forward, const Vec3d& beyond,
          const std::vector<double>& steps, std::deque<Point3d>& positions) {
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(q.size());
  const std::ptrdiff_t step = forward ? 1 : -1;
  const auto past = [&](std::ptrdiff_t j) { return forward ? j >= m : j < 0; };
  const auto record = [&](const Point3d& p) { forward ? positions.push_back(p) : positions.push_front(p); };
  Point3d c = middle;
  Point3d a = middle;
  std::ptrdiff_t j = next;
  for (const double d : steps) {
    if (past(j)) {
      c = c + beyond * d;
      record(c);
      continue;
    }
    for (;;) {
      const Point3d& v = q[static_cast<size_t>(j)];
      const double reach = Kx::math::dot(v - c, v - c);
      if (reach >= d * d) {
        if (reach == d * d) {
          c = v;
          record(c);
          a = c;
          j += step;
        } else if (const std::optional<Point3d> hit = LeaveCircle(c, d, a, v)) {
          c = *hit;
          record(c);
          a = c;
        }
        break;
      }
      a = v;
      j += step;
      if (past(j)) {
        c = c + beyond * d;
        record(c);
        break;
      }
    }
  }
}

}  // namespace

bool KxMapFlatFeatureLabelBuilder::Horizontal(eSplineLabelDirection direction) {
  return direction == eSplineLabelDirection_Right || direction == eSplineLabelDirection_Left;
}

float KxMapFlatFeatureLabelBuilder::AlongAgainst(eSplineLabelDirection direction) {
  return direction == eSplineLabelDirection_Right || direction == eSplineLabelDirection_Down ? 1.0f : -1.0f;
}

KxMapFlatFeatureLabelBuilder::Placements KxMapFlatFeatureLabelBuilder::PlaceGlyphs(
    const KxMapLabel& label, const Spline& spline, unsigned fontSize, float scale, eSplineLabelDirection direction,
    double spacing, double lengthLimitRatio) {
  const KxMapGlyphString glyphs = label.GlyphString();
  const size_t n = glyphs ? glyphs->size() : 0;
  const bool horizontal = Horizontal(direction);

  const float S = static_cast<float>(Kx::math::linearSplineLength(spline));
  const float L = LabelLength(glyphs, fontSize, scale, spacing, direction);
  // A point that is not finite gives no length: neither test below would
  // hold, and the walk to the line's middle would never start.
  if (!std::isfinite(S)) {
    KX_LOG(LabelTopic(), LogLevel_Warning) << "KxMapFlatFeatureLabelBuilder(\"" << glyphs
                                           << "\"): spline length is not finite (SL:" << S
                                           << "). Point count: " << spline.size();
    return {};
  }
  if (L > S && L / S > lengthLimitRatio) {
    // A name longer than its short street is left off, as maps do: no fault.
    KX_LOG(LabelTopic(), LogLevel_Info)
        << "KxMapFlatFeatureLabelBuilder(\"" << glyphs << "\"): spline to short compared to label length (SL:" << S
        << " LL:" << L << " LimitRatio:" << lengthLimitRatio << " ActualRatio:" << L / S;
    return {};
  }
  if (S < 1.1920929e-7f || spline.size() < 2) {
    KX_LOG(LabelTopic(), LogLevel_Warning) << "KxMapFlatFeatureLabelBuilder(\"" << glyphs
                                           << "\"): invalid spline of length 0. Point count: " << spline.size();
    return {};
  }

  // The line in reading order; with a length above 0 it keeps two points.
  Spline q = WithoutRepeats(spline);
  if (AlongAgainst(direction) < 0) std::reverse(q.begin(), q.end());
  const size_t m = q.size();
  const Vec3d startDirection = Kx::math::normalize(q[1] - q[0]);
  const Vec3d endDirection = Kx::math::normalize(q[m - 1] - q[m - 2]);

  std::vector<double> steps(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const std::shared_ptr<KxMapGlyph>& glyph = (*glyphs)[i];
    if (glyph) {
      steps[i] = double(scale) * (double(Advance(*glyph, fontSize, horizontal)) +
                                  spacing * double(glyph->GetScaleAdjust(fontSize)));
    }
  }

  // The middle of the line, on segment k.
  double r = double(S) * 0.5;
  size_t k = 0;
  while (r > 0 && k + 1 < m) {
    ++k;
    r -= Kx::math::magnitude(q[k] - q[k - 1]);
  }
  const Vec3d segment = q[k] - q[k - 1];
  const Point3d middle = q[k - 1] + segment * (r / Kx::math::magnitude(segment) + 1);

  // Glyph n/2 starts at the middle: the glyphs after it walk forwards, those
  // before it backwards.
  const size_t h = n / 2;
  std::deque<Point3d> positions{middle};
  Walk(q, middle, static_cast<std::ptrdiff_t>(k), true, endDirection,
       std::vector<double>(steps.begin() + static_cast<std::ptrdiff_t>(h), steps.end()), positions);
  Walk(q, middle, static_cast<std::ptrdiff_t>(k) - 1, false, -startDirection,
       std::vector<double>(steps.rbegin() + static_cast<std::ptrdiff_t>(n - h), steps.rend()), positions);

  if (m == 2) {
    const Vec3d shift = middle - Kx::math::midpoint(positions.front(), positions.back());
    for (Point3d& p : positions) p = p + shift;
  }

  positions.pop_back();  // the end of the last glyph
  if (positions.size() != n) {
    KX_LOG(LabelTopic(), LogLevel_Warning) << "KxMapFlatFeatureLabelBuilder(\"" << glyphs
                                           << "\"): glyph_positions.size():" << positions.size()
                                           << " != glyphString->size():" << n;
    return {};
  }

  // Each glyph follows the chords before and after its start; where they
  // cancel, or for a single glyph, the line itself.
  Placements placements;
  for (size_t i = 0; i < n; ++i) {
    const Vec3d before = i > 0 ? positions[i] - positions[i - 1] : Vec3d();
    const Vec3d sum = i + 1 < n ? Vec3d(before + (positions[i + 1] - positions[i])) : before;
    const Vec3d direction = IsZero(sum) ? TangentAt(q, positions[i]) : Kx::math::normalize(sum);
    placements.push_back(GlyphPlacement{(*glyphs)[i], 0.0, positions[i], direction});
  }
  return placements;
}

std::pair<bool, bool> KxMapFlatFeatureLabelBuilder::TooKinkyOrWindy(const Placements& placements, double maxAngle,
                                                                   double maxAngleRange) {
  if (placements.empty()) return {true, true};
  const auto heading = [](const GlyphPlacement& p) {
    return std::atan2(p.direction[1], p.direction[0]) * 180.0 / M_PI;
  };
  double previous = heading(placements.front());
  double sum = previous;
  double hi = sum;
  double lo = sum;
  for (size_t i = 1; i < placements.size(); ++i) {
    const double g = heading(placements[i]);
    const double x = (g - previous + 180.0) / 360.0;
    const double delta = (x - std::floor(x)) * 360.0 - 180.0;
    if (std::fabs(delta) > maxAngle) return {true, false};
    sum += delta;
    lo = std::min(lo, sum);
    hi = std::max(hi, sum);
    if (hi - lo > maxAngleRange) return {false, true};
    previous = g;
  }
  return {false, false};
}

Kx::math::Vec3<float> KxMapFlatFeatureLabelBuilder::CalculateLabelUp(const Spline& spline, float centre,
                                                                     float halfLength,
                                                                     eSplineLabelDirection direction) {
  const Spline q = WithoutRepeats(spline);
  const Vec3d chord = Kx::math::findPointAlongLinearSpline(centre + halfLength, q) -
                      Kx::math::findPointAlongLinearSpline(centre - halfLength, q);
  const Kx::math::Vec3<float> v(static_cast<float>(chord[0]), static_cast<float>(chord[1]),
                                static_cast<float>(chord[2]));
  if (Horizontal(direction)) return Kx::math::Vec3<float>(-v[1], v[0], 0.0f);
  return -v;
}

KxMapFlatFeatureLabelBuilder::GlyphPlacement KxMapFlatFeatureLabelBuilder::NextPlacementAlongSpline(
    const Spline& spline, const GlyphPlacement& previous, const std::shared_ptr<KxMapGlyph>& glyph,
    unsigned fontSize, float scale, eSplineLabelDirection direction) {
  const float advance = previous.glyph ? Advance(*previous.glyph, fontSize, Horizontal(direction)) : 0.0f;
  const double distance = previous.distance + double(advance * scale * AlongAgainst(direction));
  const Spline q = WithoutRepeats(spline);
  const Vec3d tangent = Kx::math::findTanAtPointAlongLinearSpline(distance, q);
  return GlyphPlacement{glyph, distance, Kx::math::findPointAlongLinearSpline(distance, q),
                        IsZero(tangent) ? tangent : Vec3d(Kx::math::normalize(tangent))};
}

KxMapFlatFeatureLabelBuilder::Placements KxMapFlatFeatureLabelBuilder::BlendGlyphOrientation(
    const Placements& placements) {
  const size_t n = placements.size();
  if (n < 3) return placements;
  Placements blended = placements;
  for (size_t i = 0; i < n; ++i) {
    Vec3d sum = placements[i].direction;
    if (i > 0) sum += placements[i - 1].direction;
    if (i + 1 < n) sum += placements[i + 1].direction;
    // Neighbours that cancel leave the glyph its own direction.
    if (!IsZero(sum)) blended[i].direction = Kx::math::normalize(sum);
  }
  return blended;
}

void KxMapFlatFeatureLabelBuilder::ReshapingForContextualGlyphs(Placements& placements, unsigned fontSize,
                                                                float scale, eSplineLabelDirection direction) {
  std::basic_string<unsigned int> text;
  for (const GlyphPlacement& p : placements) text.push_back(p.glyph ? p.glyph->GetCode() : 0x20u);
  const bool horizontal = Horizontal(direction);
  for (const ContextualFinder::Chain& chain : ContextualFinder::findChains(text)) {
    const size_t first = chain.first;
    const size_t n = chain.second - chain.first;
    if (n < 2) continue;
    // Letters whose first and last starts coincide give no line to lay the
    // chain along; they stay as placed.
    const Vec3d chord = placements[first + n - 1].position - placements[first].position;
    if (IsZero(chord)) continue;
    const Vec3d u = Kx::math::normalize(chord);

    Vec3d sum;
    std::vector<float> widths(n);
    float total = 0;
    for (size_t i = 0; i < n; ++i) {
      const GlyphPlacement& p = placements[first + i];
      sum += Kx::math::toVec(p.position);
      widths[i] = Advance(*p.glyph, fontSize, horizontal) * scale;
      total += widths[i];
    }
    const Point3d centre = Kx::math::toPoint(sum / double(n));
    const Vec3d along = u * double(AlongAgainst(direction));

    placements[first].position = centre - u * double((total - widths[n - 1]) * 0.5f);
    placements[first].direction = along;
    for (size_t i = 1; i < n; ++i) {
      placements[first + i].position = placements[first + i - 1].position + u * double(widths[i - 1]);
      placements[first + i].direction = along;
    }
  }
}
