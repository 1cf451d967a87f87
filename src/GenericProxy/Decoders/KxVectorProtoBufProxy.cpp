/*
 * Maps a tile id to a URL under the vector service's address and passes it to the resource proxy.
 * RequestTile wraps the requester in a KxVectorProtoBufData, sends it off and records the pair in
 * m_requests; CancelRequest uses that record to get from the requester back to its request. When
 * BuildUrl returns an empty string there is no usable address, and no call reaches the resource
 * proxy.
 */
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"

#include <optional>
#include <sstream>

#include "GenericProxy/Decoders/IKxVDProtoBufData.h"
#include "GenericProxy/Decoders/KxVectorProtoBufData.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("vector");

namespace {
const unsigned int kTilePriority = 10;
}

std::shared_ptr<KxVectorProtoBufProxy> KxVectorProtoBufProxy::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy) {
  // Uses new because std::make_shared has no access to the private constructor.
  return std::shared_ptr<KxVectorProtoBufProxy>(new KxVectorProtoBufProxy(resourceProxy));
}

KxVectorProtoBufProxy::KxVectorProtoBufProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy)
    : m_resourceProxy(resourceProxy),
      m_requests(KxPruning::HeldElsewhere<IKxVDProtoBufData>, KxPruning::NotExpired<IKxMapResourceData>) {}

void KxVectorProtoBufProxy::SetAddress(const std::string& url, const std::string& parameter) {
  m_address.Set(url, parameter);
}

void KxVectorProtoBufProxy::SetBaseURL(const std::string& url) { m_address.SetBase(url); }

void KxVectorProtoBufProxy::SetPostParameter(const std::string& parameter) { m_address.SetQuery(parameter); }

std::string KxVectorProtoBufProxy::BuildUrl(const KxMapTileId& id) const {
  std::ostringstream path;
  // The row is written before the column: level 4, column 5, row 3 gives "/4/3/5".
  path << "/" << id.GetLevel() << "/" << id.IndexY() << "/" << id.IndexX();
  const std::optional<std::string> url = m_address.Url(path.str());
  if (!url) return std::string();
  // Only the logged text goes through MaskUrl; the caller gets the URL in full, as it has to be
  // requested.
  KX_LOG(s_topic, LogLevel_Info) << "Built URL: " << Kx::Url::MaskUrl(*url);
  return *url;
}

uint64_t KxVectorProtoBufProxy::AddressVersion() const { return m_address.Version(); }

bool KxVectorProtoBufProxy::PrefetchSupported() const {
  return m_resourceProxy && m_resourceProxy->PrefetchSupported();
}

void KxVectorProtoBufProxy::RequestTilePrefetch(const KxMapTileId& id) {
  const std::string url = BuildUrl(id);
  // Nobody waits for a prefetch, so a missing URL is passed over silently, whereas RequestTile has
  // to give its requester a result.
  if (m_resourceProxy && !url.empty()) m_resourceProxy->RequestResourcePrefetch(url, 0);
}

void KxVectorProtoBufProxy::RequestTile(const std::shared_ptr<IKxVDProtoBufData>& data) {
  if (!data || !m_resourceProxy) return;
  KX_LOG(s_topic, LogLevel_Verbose) << "tile id: " << data->GetTileId();
  const std::string url = BuildUrl(data->GetTileId());
  if (url.empty()) {
    // No service to ask (its refusal was logged when it was set): a service
    // set later moves the address version, and the engine asks again.
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  // One URL string serves the whole request, so an address the host sets from now on affects later
  // requests and not this one.
  auto request = std::make_shared<KxVectorProtoBufData>(url, data);
  request->SetRequestSource("vector");
  m_resourceProxy->RequestResource(request, kTilePriority);
  // Recorded under the requester, the only handle CancelRequest is given. The request is held
  // weakly, so the entry does not prolong its life.
  m_requests.insert(data, request);
}

void KxVectorProtoBufProxy::CancelRequest(const std::shared_ptr<IKxVDProtoBufData>& data) {
  if (!data || !m_resourceProxy) return;
  // A requester with no entry, for example one answered NotFound without a download, is passed
  // over here. An entry whose request is already gone fails the lock below instead, and again
  // nothing is cancelled.
  if (const auto inFlight = m_requests.extract(data)) {
    if (const std::shared_ptr<IKxMapResourceData> request = inFlight->lock()) m_resourceProxy->CancelRequest(request);
  }
}
