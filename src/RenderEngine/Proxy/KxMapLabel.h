#pragma once
// One label's data: its style key, its text as code points and the points it
// is anchored to (tile-relative for flat and point labels, one global
// position for billboard labels). Shared by the label builders, never copied.
#include <deque>
#include <string>

#include "foundation/Math/Point.h"

class KxMapLabel {
 public:
  KxMapLabel(const std::string& styleKey, const std::basic_string<unsigned int>& text,
             const Kx::math::Point3<double>& point);
  virtual ~KxMapLabel() = default;
  KxMapLabel(const KxMapLabel&) = delete;
  KxMapLabel& operator=(const KxMapLabel&) = delete;

  const std::string& StyleKey() const { return m_styleKey; }
  const std::basic_string<unsigned int>& Text() const { return m_text; }
  const std::deque<Kx::math::Point3d>& Points() const { return m_points; }

 private:
  std::string m_styleKey;
  std::basic_string<unsigned int> m_text;
  std::deque<Kx::math::Point3d> m_points;
};
