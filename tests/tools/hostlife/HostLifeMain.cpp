// hostlife: plays host lives drawn from seeds, or a written sequence, and
// prints the rule and seed of every failure.
//
//   hostlife --seed 17                    one seed
//   hostlife --seeds 1000 50              50 seeds from 1000
//   hostlife --for 600 [--from 1000]      seeds from 1000 on for 600 s
//   hostlife --replay life.txt            a written sequence
//   hostlife --draw 17                    the sequence of seed 17, not played
// With --out DIR each failing sequence is written to DIR/hostlife-<seed>.txt
// (the current folder by default); with --shrink, also a shorter one that
// fails the same first rule, to DIR/hostlife-<seed>-shrunk.txt. The
// engine's log lines are dropped unless --log is given. Exit status
// 1 when a run failed, 2 for a wrong command line.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "HostLifeDraw.h"
#include "HostLifeRunner.h"
#include "HostLifeShrink.h"
#include "foundation/PlatformLog.h"

namespace {

using Kx::Test::HostLifeDraw;
using Kx::Test::HostLifeRunner;
using Kx::Test::HostLifeSequence;

struct Command {
  std::string out = ".";
  bool shrink = false;
};

int Usage() {
  std::cerr << "usage: hostlife (--seed N | --seeds FROM COUNT | --for SECONDS [--from N] | --replay FILE |"
               " --draw N) [--out DIR] [--shrink] [--log]\n";
  return 2;
}

// Plays one sequence; true when it kept every rule.
bool Play(const HostLifeSequence& sequence, const std::string& name, const Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const HostLifeRunner::Result result = HostLifeRunner::Run(sequence);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ostringstream played;
  played << result.frames << " frames, " << seconds << " s, the longest host frame " << result.longestFrameCpu * 1000.0
         << " ms of CPU and " << result.longestFrameWall * 1000.0 << " ms of wall time";
  if (result.failures.empty()) {
    std::cout << name << ": kept every rule, " << played.str() << std::endl;
    return true;
  }
  std::cout << name << ": " << played.str() << std::endl;
  for (const auto& failure : result.failures) {
    std::cout << name << ": " << failure.rule << " frame " << failure.frame << ": " << failure.text;
    if (failure.count > 1) std::cout << " (and " << failure.count - 1 << " more)";
    std::cout << std::endl;
  }
  const std::string file = command.out + "/hostlife-" + sequence.world.Word("seed", "replay") + ".txt";
  if (sequence.Write(file)) std::cout << name << ": written to " << file << std::endl;
  if (command.shrink) {
    const std::string rule = result.failures.front().rule;
    const HostLifeSequence shrunk = Kx::Test::HostLifeShrink::Shrink(sequence, rule);
    const std::string shorter = command.out + "/hostlife-" + sequence.world.Word("seed", "replay") + "-shrunk.txt";
    if (shrunk.Write(shorter))
      std::cout << name << ": " << rule << " with " << shrunk.actions.size() << " of " << sequence.actions.size()
                << " actions, written to " << shorter << std::endl;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Mesa's software rasteriser draws on the host thread, as the test does:
  // a frame's wall time is the host's own work and waits.
  setenv("LP_NUM_THREADS", "0", 0);
  Command command;
  std::string mode, replay;
  unsigned long from = 1, count = 1;
  double seconds = 0.0;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--seed" && more) {
      mode = "seeds";
      from = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--seeds" && i + 2 < argc) {
      mode = "seeds";
      from = std::strtoul(argv[++i], nullptr, 10);
      count = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--for" && more) {
      mode = "for";
      seconds = std::strtod(argv[++i], nullptr);
    } else if (arg == "--from" && more) {
      from = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--replay" && more) {
      mode = "replay";
      replay = argv[++i];
    } else if (arg == "--draw" && more) {
      mode = "draw";
      from = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--out" && more) {
      command.out = argv[++i];
    } else if (arg == "--shrink") {
      command.shrink = true;
    } else if (arg == "--log") {
      log = true;
    } else {
      return Usage();
    }
  }
  // The engine's own lines only when asked for: the failures are the output.
  if (!log) Kx::Foundation::PlatformLog::SetSink([](int, const std::string&, const std::string&) {});
  if (mode == "draw") {
    std::cout << HostLifeDraw::Draw(uint32_t(from)).Text();
    return 0;
  }
  if (mode == "replay") {
    std::string error;
    const auto sequence = HostLifeSequence::Read(replay, error);
    if (!sequence) {
      std::cerr << "hostlife: " << error << "\n";
      return 2;
    }
    return Play(*sequence, replay, command) ? 0 : 1;
  }
  if (mode.empty()) return Usage();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned failed = 0, played = 0;
  for (unsigned long seed = from;; ++seed) {
    if (mode == "seeds" && seed >= from + count) break;
    if (mode == "for" && std::chrono::steady_clock::now() >= end) break;
    ++played;
    if (!Play(HostLifeDraw::Draw(uint32_t(seed)), "seed " + std::to_string(seed), command)) ++failed;
  }
  std::cout << played << " seeds played, " << failed << " failed" << std::endl;
  return failed ? 1 : 0;
}
