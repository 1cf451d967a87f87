/*
 * Plays one sequence through the runner and prints how it went. A failing sequence is written to
 * the output folder before any shrinking, so it is kept whatever the shrink does. Shrink then
 * replays smaller versions under the same faults and frame-wall setting, and writes what is left
 * beside the first file.
 */
#include "HostLifeCommand.h"

#include <chrono>
#include <ostream>

#include "HostLifeRunner.h"
#include "HostLifeShrink.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

// The result tells whether the sequence kept its rules, not whether files were written: a failed
// write is just printed, and a successful shrink still returns false.
bool HostLifeCommand::Play(const HostLifeSequence& sequence, const std::string& name) const {
  HostLifeRunner::Settings settings;
  settings.faults = m_settings.faults;
  settings.out = m_settings.out;
  settings.frameWall = m_settings.frameWall;
  const auto start = std::chrono::steady_clock::now();
  const HostLifeRunner::Result result = HostLifeRunner::Run(sequence, settings);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m_printed << name << ": ";
  if (result.failures.empty()) m_printed << "kept every rule, ";
  m_printed << result.frames << " frames, " << seconds << " s, the longest host frame "
            << result.longestFrameCpu * 1000.0 << " ms of CPU and " << result.longestFrameWall * 1000.0
            << " ms of wall time" << std::endl;
  if (result.failures.empty()) return true;
  for (const auto& failure : result.failures) {
    m_printed << name << ": " << failure.rule << " frame " << failure.frame << ": " << failure.text;
    // The line above shows one occurrence, so a count of 5 prints "and 4 more".
    if (failure.count > 1) m_printed << " (and " << failure.count - 1 << " more)";
    m_printed << std::endl;
  }
  // The world's seed names the file, or "replay" where it has none, so two failing sequences with
  // the same seed and output folder share one file name.
  const std::string file = m_settings.out + "/hostlife-" + sequence.world.Word("seed", "replay") + ".txt";
  m_printed << name << ": " << (sequence.Write(file) ? "written to " : "could not write ") << file << std::endl;
  if (!m_settings.shrink) return false;
  const std::string rule = m_settings.shrinkRule.empty() ? result.failures.front().rule : m_settings.shrinkRule;
  // A rule that was asked for but held in this run is not chased, as there is no failure for the
  // smaller tries to reproduce.
  if (result.Failed(rule)) {
    Shrink(sequence, name, rule);
  } else {
    m_printed << name << ": " << rule << " did not fail: nothing to shrink" << std::endl;
  }
  return false;
}

void HostLifeCommand::Shrink(const HostLifeSequence& sequence, const std::string& name,
                             const std::string& rule) const {
  HostLifeRunner::Settings settings;
  // The tries need the switches of the failing run; without them a failure caused by a fault would
  // not come back.
  settings.faults = m_settings.faults;
  settings.frameWall = m_settings.frameWall;
  // The tries' pictures are no one's: the shrunk sequence replays to its own.
  const TempDir tries;
  settings.out = tries.Path();
  // Handed to the shrinker to report a try; the total comes from the sequence as first played, so
  // the lines show progress against the same number.
  const auto tried = [&](const HostLifeShrink::Try& done) {
    m_printed << name << ": shrinking " << rule << ": try " << done.number << " of at most " << done.most << ", "
              << done.actions << " of " << sequence.actions.size() << " actions left, "
              << (done.kept ? "kept" : "not kept") << ", " << done.seconds << " s" << std::endl;
  };
  const HostLifeSequence shrunk = HostLifeShrink::Shrink(sequence, rule, settings, tried);
  const std::string file = m_settings.out + "/hostlife-" + sequence.world.Word("seed", "replay") + "-shrunk.txt";
  m_printed << name << ": " << rule << " with " << shrunk.actions.size() << " of " << sequence.actions.size()
            << " actions, " << (shrunk.Write(file) ? "written to " : "could not write ") << file << std::endl;
}

}  // namespace Test
}  // namespace Kx
