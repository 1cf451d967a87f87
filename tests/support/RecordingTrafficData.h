#pragma once
// A traffic data request that records what a traffic source writes into it:
// the flows, the cleared layers and the annotations with their pick
// results, in order, and the result. Writes after completion are faults.
// Completion may come on a worker thread; Wait() returns once it came, and
// the record is then safe to read.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"

namespace Kx {
namespace Test {

class RecordingTrafficData : public KxMapTrafficData {
 public:
  struct Flow {
    std::string id;
    std::string level;
  };
  struct Annotation {
    std::string styleKey;
    std::string text;
    double latitude;
    double longitude;
    eKxMapLayer layer;
    unsigned zoom;  // of the parameters asked for
    // The incident behind the icon; empty for a speed icon.
    std::shared_ptr<const KxMapPickableTrafficIncident> incident;
  };

  // Level 12 of a base size of 256: zoom 5.
  explicit RecordingTrafficData(const KxMapTileId& id = KxMapTileId(math::QuadCoord(1u, 2u, 12u), 256));

  void SetRequestResult(eKxMapRequestResult result) override;
  const KxMapTileId& GetTileId() const override { return m_id; }
  void NewTrafficFlow(const std::string& trafficId, const std::string& level) override;
  void CreateAnnotation(KxMapAnnotationParams params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override;
  // Parameters of the style key alone: no configuration behind them.
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override;
  void ClearAnnotationLayer(eKxMapLayer layer) override;
  std::set<eKxMapLayer> RequestedLayers() override { return {}; }

  // The first result, waiting up to 10 s; none when it did not come.
  std::optional<eKxMapRequestResult> Wait();
  std::vector<std::string> StyleKeys() const;

  // Read after Wait() (or on the writing thread).
  std::vector<eKxMapRequestResult> results;
  std::vector<Flow> flows;
  std::vector<eKxMapLayer> clearedLayers;
  std::vector<Annotation> annotations;
  std::vector<std::string> faults;

 private:
  void ExpectOpen(const char* call);

  const KxMapTileId m_id;
  bool m_completed = false;
  mutable std::mutex m_mutex;
  std::condition_variable m_done;
};

}  // namespace Test
}  // namespace Kx
