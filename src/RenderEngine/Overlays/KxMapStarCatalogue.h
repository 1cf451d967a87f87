#pragma once
// The sky's built-in star catalogue: the brightest stars of the Bright Star
// Catalogue, brightest first. The table is generated (tools/startable) and
// immutable, so any thread may read it.

class KxMapStarCatalogue {
 public:
  struct Star {
    double rightAscension;  // radians, 0 to 2π
    double declination;     // radians, -π/2 to π/2
    double magnitude;       // visual
  };

  static constexpr unsigned kCount = 3140;

  static const Star* Stars() { return s_stars; }

 private:
  static const Star s_stars[kCount];
};
