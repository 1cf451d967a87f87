#pragma once
// A request for one kind of data of one tile, carrying the data version that
// the source reports and the tile builder forwards to later requests, and
// the ticket its tile handed out for it: its answer sets the tile's state
// only while it is the kind's current request.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxMapTile;
class KxMapTileId;

class KxMapTileDataRequest : public KxMapDataRequest {
 public:
  virtual const KxMapTileId& GetTileId() const = 0;
  // Set before the request is handed out or by its single producer: no lock.
  virtual void SetVersion(const std::string& version) { m_version = version; }
  virtual std::optional<std::string> GetVersion() const { return m_version; }
  // KxMapTile::Ticket; set by the builder before the request is handed out.
  void SetTicket(uint64_t ticket) { m_ticket = ticket; }
  uint64_t GetTicket() const { return m_ticket; }

 protected:
  // The tile no longer takes this request's answer of the kind: a reload or
  // a cancel withdrew it. Its completion need not decode.
  bool Withdrawn(const KxMapTile& tile, eTileDataType kind) const;
  // Sets the tile's state of the kind as a completion reports it, while this
  // is the kind's current request: Complete loaded, NotFound not found, Fail
  // failed (refused when the server refused this request); `alsoKind` too
  // when given. Nothing for a dead tile or any other result.
  void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result,
                       eTileDataType alsoKind = eTileDataType_End) const;
  // The same for an outcome the request has gathered from several answers,
  // with its own refusal mark.
  void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result,
                       bool refusedByServer, eTileDataType alsoKind = eTileDataType_End) const;

 private:
  std::optional<std::string> m_version;
  uint64_t m_ticket = 0;  // KxMapTile::kNoTicket
};
