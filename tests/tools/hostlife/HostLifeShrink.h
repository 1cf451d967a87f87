#pragma once
// Shrinks a failing host's life: takes away runs of actions, halving their
// length down to one, and keeps each removal after which the sequence still
// fails the same rule. Each try is a whole run, ended at the rule's first
// failure; the tries are bounded.
#include <string>

#include "HostLifeSequence.h"

namespace Kx {
namespace Test {

class HostLifeShrink {
 public:
  // A sequence no longer than the one given that fails `rule` when the one
  // given does; `runs` bounds the tries.
  static HostLifeSequence Shrink(const HostLifeSequence& failing, const std::string& rule, unsigned runs = 60);
};

}  // namespace Test
}  // namespace Kx
