/*
 * Looks pins up by id and moves removed ones to a list that is pruned by frame number.
 */
#include "HostLifeModel.h"

#include <algorithm>

namespace Kx {
namespace Test {

HostLifeModel::Pin* HostLifeModel::FindPin(unsigned long long id) {
  for (Pin& pin : pins)
    if (pin.id == id) return &pin;
  return nullptr;
}

void HostLifeModel::Remove(unsigned long long id, const std::string& how, uint64_t goneIn) {
  const auto it = std::find_if(pins.begin(), pins.end(), [id](const Pin& pin) { return pin.id == id; });
  if (it == pins.end()) return;
  // Copied before the erase, which invalidates `it`.
  gone.push_back(GonePin{it->id, it->pickable, it->lat, it->lon, it->size, how, goneIn});
  pins.erase(it);
}

void HostLifeModel::ForgetGoneBefore(uint64_t before) {
  // A pin gone in frame `before` itself stays: with 10, frame 9 is dropped and 10 kept.
  gone.erase(std::remove_if(gone.begin(), gone.end(), [before](const GonePin& pin) { return pin.goneIn < before; }),
             gone.end());
}

}  // namespace Test
}  // namespace Kx
