#pragma once
// Plays a host's life on whole engines: the town over loopback, opened on
// the sequence's world, every action played and the rules checked in every
// frame; then, at the end:
//   complete           every view complete within kCompleteFrames host
//                      frames of 1/30 s (and, for what waits on the
//                      network, as many seconds of the clock)
//   complete-final     the picture then the picture 200 frames later
//   merge-twice-keeps, reload-keeps, pause-keeps, context-keeps
//                      a view document merged again, a reload of the
//                      unchanged routes, a pause of 5 s and a lost and
//                      replaced GL context each leave the picture at
//                      complete as it was
//   fling-agrees       one drag delivered every way glides as far
//                      (HostLifeFling)
//   fresh              a fresh engine given the same final state draws the
//                      same picture
// Pictures agree when at most 0.5 % of the pixels have a channel more than
// 8 apart, the suite's tolerance; those that do not are written to the
// test output folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostLifeModel.h"
#include "HostLifePlayer.h"
#include "HostLifeRules.h"
#include "HostLifeSequence.h"
#include "render/RenderScene.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

class HostLifeRunner {
 public:
  static constexpr unsigned kCompleteFrames = 900;

  struct Result {
    std::vector<HostLifeRules::Failure> failures;
    std::string text;  // one failure a line
    uint64_t frames = 0;
    double longestFrameCpu = 0.0;  // seconds of the host thread's CPU
    bool Failed(const std::string& rule) const;
  };

  // `stopAt`: a rule whose first failure ends the run there (for
  // shrinking); none when empty.
  static Result Run(const HostLifeSequence& sequence, const std::string& stopAt = "");

  // The view document of the world: the town seen from its centre at the
  // world's zoom, its traffic held still, the host's pins and their group
  // icons in immunity groups of their own, with the built-in cull rates.
  static std::string ViewDocument(const HostAction& world);

  ~HostLifeRunner();

 private:
  // The camera a fresh engine is given.
  struct Camera {
    double lat = 0.0, lon = 0.0;
    float heading = 0.0f, zoom = 0.0f;
    IKxMapEngine::EngineState state;
  };

  HostLifeRunner(const HostLifeSequence& sequence, const std::string& stopAt);
  // Whether the rule to stop at has failed.
  bool Stopped() const;
  void Fail(const std::string& rule, const std::string& text);
  Tools::RenderOptions Options();
  bool SoundTraffic(const Tools::TownManifest& town, std::string& error);
  bool Open(Tools::SceneHost& host, HostLifeModel& model, HostLifePlayer& player, const HostAction& world,
            const Tools::TownManifest& town);
  // One host frame of the driven engine, the rules checked after it.
  void Frame(float dt);
  static std::vector<const IKxMapEngine::View*> Views(const Tools::SceneHost& host, const HostLifeModel& model);
  bool UntilComplete(Tools::SceneHost& host, const HostLifeModel& model, const std::function<void()>& frame,
                     const std::string& after);
  bool Agrees(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& rule,
              const std::string& what);
  void Play();
  void End(const Tools::TownManifest& town);
  void Keeps(const std::function<void()>& frame);
  void Fresh(const Tools::TownManifest& town, const HostLifeModel& given, const Camera& camera,
             const Tools::RgbaImage& expected);

  const HostLifeSequence& m_sequence;
  const std::string m_stopAt;
  TempDir m_folder;
  std::string m_soundTraffic;  // the town's traffic folder, less its tile cut short
  HostLifeModel m_model;
  std::unique_ptr<Tools::SceneHost> m_host;
  std::unique_ptr<HostLifeRules> m_rules;
  std::unique_ptr<HostLifePlayer> m_player;
  // Failures before the rules exist.
  std::vector<HostLifeRules::Failure> m_failures;
};

}  // namespace Test
}  // namespace Kx
