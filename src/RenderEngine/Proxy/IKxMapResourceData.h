#pragma once
// A request for one named resource (a file of the resource directory or a URL)
// with the settings that steer the network side: request source, cache, expiry.
#include <atomic>
#include <optional>
#include <string>

#include "RenderEngine/Proxy/KxMapDataRequest.h"
#include "url/KxMapResource.h"
#include "foundation/Time.h"

class IKxMapResourceData : public KxMapDataRequest {
 public:
  IKxMapResourceData();

  virtual const std::string& GetResourceName() const = 0;
  // Stores the loaded bytes; the producer calls it before completing with Complete.
  virtual void SetResource(const KxMapResource& resource) = 0;

  static const std::string& DefaultCacheName();

  const std::string& GetCacheName() const { return m_cacheName; }
  void SetCacheName(const std::string& name) { m_cacheName = name; }
  void UseNoCache() { m_cacheName.clear(); }
  void UseDefaultCache() { m_cacheName = DefaultCacheName(); }

  const std::string& GetRequestSource() const { return m_requestSource; }
  void SetRequestSource(const std::string& source) { m_requestSource = source; }

  std::optional<long> GetExpirationDate() const { return m_expirationDate; }
  void SetExpirationDate(long seconds) { m_expirationDate = seconds; }
  // When the answer was asked for (when the request was sent), by the
  // device's clocks: set by the producer with the expiry. Of two answers a
  // cache keeps the one asked for later.
  const std::optional<Kx::Foundation::ClockReadings>& GetAnswerTime() const { return m_answerTime; }
  void SetAnswerTime(const Kx::Foundation::ClockReadings& asked) { m_answerTime = asked; }
  // How long a cache keeps an answer that states no expiry, in seconds
  // (live data); none: an answer with bytes for ever.
  std::optional<long> GetDefaultLifetime() const { return m_defaultLifetime; }
  void SetDefaultLifetime(long seconds) { m_defaultLifetime = seconds; }

  // Whether the reader refused the bytes handed over with Complete as not
  // being what it asked for (an error page answered with 200, a damaged
  // tile); the request then completed with Fail, and a cache keeps no copy.
  bool ResourceRefused() const { return m_refused; }

  // Told of a refusal before the reader completes with Fail: a cache that
  // handed over the bytes drops its copy then, so that nothing the reader's
  // completion sets off can find it.
  class RefusalListener {
   public:
    virtual void Refused() = 0;

   protected:
    ~RefusalListener() = default;
  };
  // For the duration of one completion; null ends it.
  void SetRefusalListener(RefusalListener* listener) { m_refusalListener = listener; }

 protected:
  // Called by a reader before it completes with Fail in place of Complete.
  void RefuseResource();

 private:
  std::atomic<bool> m_refused{false};
  RefusalListener* m_refusalListener = nullptr;
  std::string m_requestSource;
  std::optional<long> m_expirationDate;
  std::optional<Kx::Foundation::ClockReadings> m_answerTime;
  std::optional<long> m_defaultLifetime;
  std::string m_cacheName;
};
