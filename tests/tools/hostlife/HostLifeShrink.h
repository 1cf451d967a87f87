#pragma once
// Shrinks a failing host's life: takes away runs of actions, halving their
// length down to one, and keeps each removal after which the sequence still
// fails the same rule. Each try is a whole run, ended at the rule's first
// failure; the tries are bounded, and each is reported as it ends.
#include <functional>
#include <string>

#include "HostLifeRunner.h"
#include "HostLifeSequence.h"

namespace Kx {
namespace Test {

class HostLifeShrink {
 public:
  struct Try {
    unsigned number = 0;  // from 1
    unsigned most = 0;    // the bound on the tries
    size_t actions = 0;   // of the shortest sequence failing the rule, after it
    bool kept = false;    // whether its removal was kept
    double seconds = 0.0;
  };
  // A sequence no longer than the one given that fails `rule` when the one
  // given does, each try run with `settings` (stopped at the rule); `runs`
  // bounds the tries.
  static HostLifeSequence Shrink(const HostLifeSequence& failing, const std::string& rule,
                                 const HostLifeRunner::Settings& settings = {},
                                 const std::function<void(const Try&)>& tried = {}, unsigned runs = 60);
};

}  // namespace Test
}  // namespace Kx
