#pragma once
// Plays a host's life on whole engines: the town over loopback, opened on
// the sequence's world, every action played and the rules checked in every
// frame (HostLifeRules); then, at the end, the host stops what it moved:
//   complete           every view complete within kCompleteFrames host
//                      frames of 1/30 s (and, for what waits on the
//                      network, as many seconds of the clock)
//   complete-soon      complete within a second of the last change of the
//                      picture, or of the last frame a view awaited data
//                      or work that builds it (tiles, labels, textures);
//                      at every settling of the end, the fresh engine's too
//   complete-final     the picture then the picture 200 frames later
//   complete-requests  no request reaches the server in those frames unless
//                      the picture stays exactly as it was at complete
//   merge-twice-keeps, reload-keeps, pause-keeps, context-keeps
//                      a view document merged again, a reload of the
//                      unchanged routes, a pause of 5 s and a lost and
//                      replaced GL context each leave the picture at
//                      complete as it was
//   fling-agrees       one drag delivered every way glides as far
//                      (HostLifeFling)
//   fresh              a fresh engine given the same final state draws the
//                      same picture (HostLifeFresh)
// Pictures agree as HostLifePicture says: the same objects in the same
// places, and pixels within the suite's tolerance; those whose pixels do
// not are written to the run's output folder. Every rule by name:
// HostLifeRuleList.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostLifeFrameWatch.h"
#include "HostLifeModel.h"
#include "HostLifePicture.h"
#include "HostLifePlayer.h"
#include "HostLifeRules.h"
#include "HostLifeSequence.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

class HostLifeRunner {
 public:
  static constexpr unsigned kCompleteFrames = 900;
  static constexpr float kDt = 1.0f / 30;

  struct Result {
    std::vector<HostLifeRules::Failure> failures;
    std::string text;  // one failure a line
    uint64_t frames = 0;
    double longestFrameCpu = 0.0;   // seconds of the host thread's CPU
    double longestFrameWall = 0.0;  // seconds of wall time, less waiting for a core
    std::string longestFrameWaits;  // what its samples found
    std::vector<double> frameWalls;  // every frame's, in order
    bool Failed(const std::string& rule) const;
  };

  struct Settings {
    // A rule whose first failure ends the run there (for shrinking); none
    // when empty.
    std::string stopAt;
    // The model's test-only switches.
    HostLifeModel::Faults faults;
    // Without the end the run ends with the actions.
    bool end = true;
    // Where the pictures of a comparison that failed go.
    std::string out = TestOutputFolder();
    // Whether the rule frame-wall is judged (on a quiet machine only).
    bool frameWall = false;
  };

  static Result Run(const HostLifeSequence& sequence, const Settings& settings);
  static Result Run(const HostLifeSequence& sequence) { return Run(sequence, Settings()); }

  // The view document of the world: the town seen from its centre at the
  // world's zoom, its traffic held still, the host's pins and their group
  // icons in immunity groups of their own, with the built-in cull rates.
  static std::string ViewDocument(const HostAction& world);

  ~HostLifeRunner();

  // For the fresh engine (HostLifeFresh). Opens a scene on the world, as
  // the host starts: the raster mode, 2-D or 3-D, and the overview when the
  // world has two views.
  bool Open(Tools::SceneHost& host, HostLifeModel& model, HostLifePlayer& player, const HostAction& world,
            const Tools::TownManifest& town);
  // Frames of 1/30 s until every view is complete: at most kCompleteFrames,
  // more only while tiles are on their way, until the time limit; the
  // picture of each frame watched for complete-soon. The picture at
  // complete in `last`, when given.
  bool UntilComplete(Tools::SceneHost& host, const HostLifeModel& model, const std::function<void()>& frame,
                     const std::string& after, HostLifePicture* last = nullptr);
  // Whether the picture agrees with the one expected; when not, the rule
  // fails with what differs.
  bool Agrees(const HostLifePicture& picture, const HostLifePicture& expected, const std::string& rule,
              const std::string& what);
  void Fail(const std::string& rule, const std::string& text);
  const HostLifeSequence& Sequence() const { return m_sequence; }
  static std::vector<const IKxMapEngine::View*> Views(const Tools::SceneHost& host, const HostLifeModel& model);

 private:
  HostLifeRunner(const HostLifeSequence& sequence, const Settings& settings);
  // Whether the rule to stop at has failed.
  bool Stopped() const;
  Tools::RenderOptions Options();
  bool SoundTraffic(const Tools::TownManifest& town, std::string& error);
  // One host frame of the driven engine, the rules checked after it.
  void Frame(float dt);
  void Play();
  void End(const Tools::TownManifest& town);
  // The picture at complete, then 200 frames later.
  void AfterComplete(const HostLifePicture& complete);
  void Keeps(const std::function<void()>& frame);

  const HostLifeSequence& m_sequence;
  const Settings m_settings;
  TempDir m_folder;
  std::string m_soundTraffic;  // the town's traffic folder, less its tile cut short
  HostLifeModel m_model;
  std::unique_ptr<Tools::SceneHost> m_host;
  std::unique_ptr<HostLifeRules> m_rules;
  std::unique_ptr<HostLifePlayer> m_player;
  std::unique_ptr<HostLifeFrameWatch> m_watch;
  // Failures before the rules exist.
  std::vector<HostLifeRules::Failure> m_failures;
};

}  // namespace Test
}  // namespace Kx
