/*
 * Builds the URL for a tile's traffic from the service address and the tile id, and passes it to
 * the resource proxy as a request or a prefetch. RequestTile wraps the decoder in a
 * KxTrafficProtoBufData, hands that to the proxy and notes the pair in m_requests, where
 * CancelRequest looks it up. An empty URL from BuildUrl is the sign that there is no service to
 * ask: a prefetch then does nothing, while a request is still answered.
 */
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"

#include <string_view>

#include "GenericProxy/Decoders/IKxTrafficProtoBufData.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufData.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Log.h"
#include "url/PercentEncode.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("traffic");

namespace {
const unsigned int kTilePriority = 10;
// A plain constant: the traffic workers read it up to the process's end.
constexpr std::string_view kDatasetKey = "dataset=";
}  // namespace

std::shared_ptr<KxTrafficProtoBufProxy> KxTrafficProtoBufProxy::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy) {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<KxTrafficProtoBufProxy>(new KxTrafficProtoBufProxy(resourceProxy));
}

KxTrafficProtoBufProxy::KxTrafficProtoBufProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy)
    : m_resourceProxy(resourceProxy),
      m_requests(KxPruning::HeldElsewhere<IKxTrafficProtoBufData>, KxPruning::NotExpired<IKxMapResourceData>) {}

void KxTrafficProtoBufProxy::SetAddress(const std::string& url, const std::string& parameter) {
  m_address.Set(url, parameter);
  // Cleared after the address is stored. The other way round, a request still using the old
  // address could set the flag again, and a new address that is refused too would go unmentioned
  // in the log.
  m_offLogged = false;
}

void KxTrafficProtoBufProxy::SetBaseURL(const std::string& url) {
  m_address.SetBase(url);
  m_offLogged = false;
}

// Leaves m_offLogged alone, since the base decides whether there is a URL, not this parameter.
void KxTrafficProtoBufProxy::SetPostParameter(const std::string& parameter) { m_address.SetQuery(parameter); }

uint64_t KxTrafficProtoBufProxy::AddressVersion() const { return m_address.Version(); }

std::string KxTrafficProtoBufProxy::BuildUrl(const KxMapTileId& id, const std::optional<std::string>& dataset) const {
  // The path is empty and the tile goes in as query text: column 5, row 3, level 4 gives
  // "x=5&y=3&z=4".
  std::optional<std::string> built = m_address.Url(std::string(), "x=" + std::to_string(id.IndexX()) + "&y=" +
                                                                      std::to_string(id.IndexY()) + "&z=" +
                                                                      std::to_string(id.GetLevel()));
  if (!built) return std::string();
  std::string url = std::move(*built);
  if (dataset) {
    // With the dataset "7&8", a URL holding "dataset=old&x=5" comes out with "dataset=7%268&x=5".
    // Unencoded, the "&" would end the value early and start a parameter of its own.
    const size_t key = url.find(kDatasetKey);
    if (key != std::string::npos) {
      const size_t begin = key + kDatasetKey.size();
      // No "&" is found when the value is the last thing in the URL; the replacement then runs to
      // the end.
      const size_t end = url.find('&', begin);
      // The version comes with the downloaded vector tile: it must not bring
      // query syntax of its own.
      url.replace(begin, end == std::string::npos ? std::string::npos : end - begin,
                  Kx::Url::PercentEncode(*dataset));
    }
  }
  return url;
}

bool KxTrafficProtoBufProxy::PrefetchSupported() const {
  return m_resourceProxy && m_resourceProxy->PrefetchSupported();
}

void KxTrafficProtoBufProxy::RequestTilePrefetch(const KxMapTileId& id) {
  const std::string url = BuildUrl(id, std::nullopt);
  if (m_resourceProxy && !url.empty()) {
    // Uses the same default lifetime as RequestTile, so an answer that states no expiry gets 120
    // seconds whichever way it was fetched.
    m_resourceProxy->RequestLivePrefetch(url, IKxMapResourceData::DefaultCacheName(), 0, kDefaultLifetime);
  }
}

void KxTrafficProtoBufProxy::RequestTile(const std::shared_ptr<IKxTrafficProtoBufData>& data) {
  if (!data || !m_resourceProxy) return;
  KX_LOG(s_topic, LogLevel_Verbose) << "tile id: " << data->GetTileId();
  // Read once into a local, so the version in the log is the one put in the URL.
  const std::optional<std::string> version = data->GetVersion();
  if (version) {
    KX_LOG(s_topic, LogLevel_Verbose) << "version string: \"" << *version << "\"";
    KX_LOG(s_topic, LogLevel_Info) << "tile data version: " << *version;
  }
  const std::string url = BuildUrl(data->GetTileId(), version);
  if (url.empty()) {
    // No traffic service: the tile has its traffic, which is none. Setting
    // a service later moves the address version, and the engine reloads
    // the traffic of the tiles it has.
    if (!m_offLogged.exchange(true)) {
      KX_LOG(s_topic, LogLevel_Info) << "Traffic is off: no traffic service URL is set";
    }
    data->SetRequestResult(eKxMapRequestResult_Complete);
    return;
  }
  auto request = std::make_shared<KxTrafficProtoBufData>(url, data);
  request->SetRequestSource("traffic");
  request->SetDefaultLifetime(kDefaultLifetime);
  // A reload the host asked for asks the service, whatever the cache holds.
  request->SetRevalidate(data->Revalidate());
  m_resourceProxy->RequestResource(request, kTilePriority);
  // The map holds the request by weak_ptr, so this entry does not keep it alive once its other
  // owners let go.
  m_requests.insert(data, request);
}

void KxTrafficProtoBufProxy::CancelRequest(const std::shared_ptr<IKxTrafficProtoBufData>& data) {
  if (!data || !m_resourceProxy) return;
  if (const auto inFlight = m_requests.extract(data)) {
    // lock gives null when the request has already been destroyed; there is then nothing left to
    // cancel.
    if (const std::shared_ptr<IKxMapResourceData> request = inFlight->lock()) m_resourceProxy->CancelRequest(request);
  }
}
