#pragma once
// What the hostlife program does with each sequence it plays: plays it and
// prints what it kept or each rule that failed; writes the failing sequence
// and the pictures of its failed comparisons under the output folder; and
// shrinks it for the rule asked for, a line for each try.
#include <iosfwd>
#include <string>

#include "HostLifeModel.h"
#include "HostLifeSequence.h"

namespace Kx {
namespace Test {

class HostLifeCommand {
 public:
  struct Settings {
    std::string out = ".";
    bool shrink = false;
    // The rule to shrink for; the first rule that failed when empty.
    std::string shrinkRule;
    // The model's test-only switches: the driver's own tests only.
    HostLifeModel::Faults faults;
    // Whether frame-wall is judged: on a quiet machine only.
    bool frameWall = false;
  };

  HostLifeCommand(const Settings& settings, std::ostream& printed) : m_settings(settings), m_printed(printed) {}

  // Plays the sequence, its lines starting with `name`; true when it kept
  // every rule.
  bool Play(const HostLifeSequence& sequence, const std::string& name) const;

 private:
  void Shrink(const HostLifeSequence& sequence, const std::string& name, const std::string& rule) const;

  const Settings m_settings;
  std::ostream& m_printed;
};

}  // namespace Test
}  // namespace Kx
