// hostlife: plays host lives drawn from seeds, or a written sequence, and
// prints the rule and seed of every failure.
//
//   hostlife --seed 17                    one seed
//   hostlife --seeds 1000 50              50 seeds from 1000
//   hostlife --for 600 [--from 1000]      seeds from 1000 on for 600 s
//   hostlife --replay life.txt            a written sequence
//   hostlife --draw 17                    the sequence of seed 17, not played
//   hostlife --rules                      every rule: its name, when it is
//                                         checked and what it holds
// Every file goes under --out DIR (the current folder by default): each
// failing sequence as DIR/hostlife-<seed>.txt and the pictures of a failed
// comparison as DIR/hostlife-<seed>-<rule>.actual.png and .expected.png.
// With --shrink RULE, a failing sequence that failed RULE is shrunk to a
// shorter one failing it, DIR/hostlife-<seed>-shrunk.txt, a line printed
// for each try; --shrink alone shrinks for the first rule that failed. The
// engine's log lines are dropped unless --log is given. frame-wall is
// judged only with --frame-wall, on a quiet machine: on a busy one the
// host's waits for workers that wait for a core fail it. --late-workers MS
// plays a busy machine on a quiet one: each task of the engine's worker
// pools starts up to MS ms late, so a rule that holds only while workers
// keep pace with the frames fails here as it would on a loaded CI machine.
// Exit status 1 when a run failed, 2 for a wrong command line.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "HostLifeCommand.h"
#include "HostLifeDraw.h"
#include "HostLifeRuleList.h"
#include "foundation/PlatformLog.h"
#include "foundation/threadpool/thread_pool.h"

namespace {

using Kx::Test::HostLifeCommand;
using Kx::Test::HostLifeDraw;
using Kx::Test::HostLifeRuleList;
using Kx::Test::HostLifeSequence;

int Usage() {
  std::cerr << "usage: hostlife (--seed N | --seeds FROM COUNT | --for SECONDS [--from N] | --replay FILE |"
               " --draw N | --rules) [--out DIR] [--shrink [RULE]] [--frame-wall] [--late-workers MS] [--log]\n";
  return 2;
}

// Every worker of the engine's pools waits up to `most` ms, drawn anew for
// each task, before it starts the task.
void LateWorkers(unsigned most) {
  const auto late = [most] {
    thread_local std::minstd_rand draw(unsigned(std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::this_thread::sleep_for(std::chrono::milliseconds(draw() % (most + 1)));
  };
  boost::threadpool::detail::before_task_hook() = late;
}

}  // namespace

int main(int argc, char** argv) {
  // Mesa's software rasteriser draws on the host thread, as the test does:
  // a frame's wall time is the host's own work and waits.
  setenv("LP_NUM_THREADS", "0", 0);
  HostLifeCommand::Settings settings;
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
    } else if (arg == "--rules") {
      mode = "rules";
    } else if (arg == "--out" && more) {
      settings.out = argv[++i];
    } else if (arg == "--shrink") {
      settings.shrink = true;
      if (more && std::string(argv[i + 1]).rfind("--", 0) != 0) settings.shrinkRule = argv[++i];
    } else if (arg == "--frame-wall") {
      settings.frameWall = true;
    } else if (arg == "--late-workers" && more) {
      LateWorkers(unsigned(std::strtoul(argv[++i], nullptr, 10)));
    } else if (arg == "--log") {
      log = true;
    } else {
      return Usage();
    }
  }
  if (!settings.shrinkRule.empty() && !HostLifeRuleList::Find(settings.shrinkRule)) {
    std::cerr << "hostlife: there is no rule " << settings.shrinkRule << " to shrink for; the rules are:\n"
              << HostLifeRuleList::Text();
    return 2;
  }
  if (mode == "rules") {
    std::cout << HostLifeRuleList::Text();
    return 0;
  }
  // The engine's own lines only when asked for: the failures are the output.
  if (!log) Kx::Foundation::PlatformLog::SetSink([](int, const std::string&, const std::string&) {});
  if (mode == "draw") {
    std::cout << HostLifeDraw::Draw(uint32_t(from)).Text();
    return 0;
  }
  std::error_code failed;
  std::filesystem::create_directories(settings.out, failed);
  if (failed) {
    std::cerr << "hostlife: cannot make " << settings.out << ": " << failed.message() << "\n";
    return 2;
  }
  const HostLifeCommand command(settings, std::cout);
  if (mode == "replay") {
    std::string error;
    const auto sequence = HostLifeSequence::Read(replay, error);
    if (!sequence) {
      std::cerr << "hostlife: " << error << "\n";
      return 2;
    }
    return command.Play(*sequence, replay) ? 0 : 1;
  }
  if (mode.empty()) return Usage();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned failedSeeds = 0, played = 0;
  for (unsigned long seed = from;; ++seed) {
    if (mode == "seeds" && seed >= from + count) break;
    if (mode == "for" && std::chrono::steady_clock::now() >= end) break;
    ++played;
    if (!command.Play(HostLifeDraw::Draw(uint32_t(seed)), "seed " + std::to_string(seed))) ++failedSeeds;
  }
  std::cout << played << " seeds played, " << failedSeeds << " failed" << std::endl;
  return failedSeeds ? 1 : 0;
}
