#pragma once
// A request for one kind of data of one tile, carrying the data version that
// the source reports and the tile builder forwards to later requests, and
// the ticket its tile handed out for it: its answer lands on the tile only
// while it is the kind's current request.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxMapRenderPackage;
class KxMapReplacedMarks;
class KxMapTile;
class KxMapTileId;
template <typename T>
class KxThreadSafeQueue;

class KxMapTileDataRequest : public KxMapDataRequest {
 public:
  virtual const KxMapTileId& GetTileId() const = 0;
  // Set before the request is handed out or by its single producer: no lock.
  virtual void SetVersion(const std::string& version) { m_version = version; }
  virtual std::optional<std::string> GetVersion() const { return m_version; }
  // KxMapTile::Ticket, with the ticket of the second kind an answer of this
  // kind serves (KxMapTile::Claim); set by the builder before the request
  // is handed out.
  void SetTicket(uint64_t ticket, uint64_t alsoTicket = 0) {
    m_ticket = ticket;
    m_alsoTicket = alsoTicket;
  }
  uint64_t GetTicket() const { return m_ticket; }
  // Where the hook of this request's answers notes their replacement
  // (ReplacedHook): its tile's, set by the builder before the request is
  // handed out.
  void SetReplacedMarks(const std::shared_ptr<KxMapReplacedMarks>& marks) { m_replacedMarks = marks; }

  // For tests: called on the completing thread once the completion found
  // its request current and lands the answer (the vector data: as it
  // chooses the labels; the raster data: with each image, before it
  // decodes), so that a test can hold it there. Set before the request
  // completes.
  void SetLandingHook(std::function<void()> hook) { m_landingHook = std::move(hook); }

 protected:
  // The tile no longer takes this request's answer of the kind: a reload or
  // a cancel withdrew it. Its completion need not decode.
  bool Withdrawn(const KxMapTile& tile, eTileDataType kind) const;
  void Landing() const {
    if (m_landingHook) m_landingHook();
  }
  // Queues `package`, built from this request's answer of `kind` for
  // `tile`: it lands only while this request is still the kind's current
  // one, checked as it is delivered (KxMapRenderPackage::Lands).
  void Queue(KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>& packages, const std::weak_ptr<KxMapTile>& tile,
             eTileDataType kind, const std::shared_ptr<KxMapRenderPackage>& package) const;
  // Sets the tile's state of the kind as a completion reports it, while this
  // is the kind's current request: Complete loaded, NotFound not found, Fail
  // failed (refused when the server refused this request); the second kind
  // it serves too while that kind's request is still the one it noted.
  // Nothing for a dead tile or any other result.
  void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result) const;
  // What ReplacedHook gives for this request's answer of `kind`: the tile
  // notes the kind replaced while this is still its current request
  // (KxMapTile::MarkReplaced). The hook goes to a cache, which may keep it
  // beyond the tile and the engine: it holds the tile's marks, not the tile.
  std::function<void()> ReplacedHookFor(eTileDataType kind) const;
  // The same for an outcome the request has gathered from several answers,
  // with its own refusal mark (and no mark of an answer that never came:
  // such a tile waits out its back-off).
  void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result,
                       bool refusedByServer, std::optional<uint64_t> unanswered = std::nullopt) const;

 private:
  std::optional<std::string> m_version;
  uint64_t m_ticket = 0;  // KxMapTile::kNoTicket
  uint64_t m_alsoTicket = 0;
  std::function<void()> m_landingHook;
  std::weak_ptr<KxMapReplacedMarks> m_replacedMarks;
};
