#pragma once
// The dice of a host's life drawn from a seed, and what the draw has drawn
// so far, as the host would know it. The draw's parts (HostLifeDraw,
// HostLifeDrawLives) throw the same dice, so a seed is one sequence.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "HostAction.h"

namespace Kx {
namespace Test {

class HostLifeDice {
 public:
  explicit HostLifeDice(uint32_t seed) : m_random(seed) {}

  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
  int Sign() { return Chance(0.5) ? 1 : -1; }
  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
  static double Round(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
  }
  // An index drawn by the weights.
  size_t Pick(const std::vector<double>& weights) {
    return std::discrete_distribution<size_t>(weights.begin(), weights.end())(m_random);
  }
  template <class T>
  const T& Any(const std::vector<T>& items) {
    return items[size_t(Int(0, int(items.size()) - 1))];
  }
  uint32_t Seed() { return uint32_t(m_random()); }

  // What the host has done so far.
  struct Drawn {
    unsigned width = 320, height = 240;  // of the main view
    bool threeD = true;
    bool overview = false;
    bool outage = false;
    bool driving = false;
    bool fingersDown = false;
    unsigned long long nextPin = 1001;
    std::vector<unsigned long long> pins;
    std::vector<std::string> routes;
  } drawn;

  // A pixel of the main view, 20 px in from its edges.
  int X() { return Int(20, int(drawn.width) - 20); }
  int Y() { return Int(20, int(drawn.height) - 20); }
  // A pin of the next id at the pixel.
  HostAction NewPin(int x, int y, int size, const char* style) {
    drawn.pins.push_back(drawn.nextPin);
    return HostAction("pin-add")
        .Set("id", double(drawn.nextPin++))
        .Set("x", x)
        .Set("y", y)
        .Set("size", size)
        .Set("style", style);
  }
  HostAction Frames(int n, double dt) { return HostAction("frames").Set("n", n).Set("dt", dt); }

 private:
  std::mt19937 m_random;
};

}  // namespace Test
}  // namespace Kx
