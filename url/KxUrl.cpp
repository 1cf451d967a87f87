/*
 * Passes a handle's requests, proxy settings, cancels and queries on to the one transfer object it
 * takes from UrlCreator when it is made. Without such an object, requests and settings return
 * Failed, cancels do nothing, and LastFailure and EffectiveURL come back empty.
 */
#include "url/KxUrl.h"

#include "foundation/FoundationFactory.h"
#include "foundation/Time.h"
#include "url/AbstractUrl.h"
#include "url/UrlCreator.h"

namespace {

uint32_t Now() { return Kx::Foundation::FoundationFactory::GetTimeObj()->timeInMs(); }

}  // namespace

// The members are declared with m_url first, so an initializer for it would run before the time
// stamp's. Assigning it in the body keeps the stamp ahead of the creation.
KxUrl::KxUrl() : m_createdTimeStamp(Now()) { m_url = Kx::Url::UrlCreator::GetInstance()->CreateUrl(); }

// The source is ignored: a proxy or a cancel set on it is not passed on to the copy.
KxUrl::KxUrl(const KxUrl&) : KxUrl() {}

KxUrl& KxUrl::operator=(const KxUrl&) { return *this; }

KxUrl::~KxUrl() = default;

void KxUrl::Initialize() {}

void KxUrl::Shutdown() {}

KxUrl::ErrorCode KxUrl::Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                            long ifModifiedSince, const std::string& range) {
  return m_url ? m_url->Get(url, body, headers, ifModifiedSince, range) : Failed;
}

KxUrl::ErrorCode KxUrl::Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                             std::vector<std::string>& headers) {
  return m_url ? m_url->Post(url, body, response, headers) : Failed;
}

KxUrl::ErrorCode KxUrl::Post(const std::string& url, const std::vector<char>& body,
                             ReadHttpChunkListener& response, std::vector<std::string>& headers) {
  return m_url ? m_url->Post(url, body, response, headers) : Failed;
}

KxUrl::ErrorCode KxUrl::Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                             std::vector<std::string>& headers) {
  return m_url ? m_url->Post(url, body, response, headers) : Failed;
}

KxUrl::ErrorCode KxUrl::SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                              const std::string& password) {
  return m_url ? m_url->SetProxyConfiguration(host, port, user, password) : Failed;
}

KxUrl::ErrorCode KxUrl::ClearProxyConfiguration() { return m_url ? m_url->ClearProxyConfiguration() : Failed; }

void KxUrl::Cancel() {
  // m_url is set in the constructor alone, assignment included, so a cancelling thread reads a
  // pointer that does not change.
  if (m_url) m_url->Cancel();
}

void KxUrl::ClearCancel() {
  if (m_url) m_url->ClearCancel();
}

// Without a transfer object `code` keeps the caller's value, so check the result before using it.
KxUrl::ErrorCode KxUrl::ResponseCode(long& code) const { return m_url ? m_url->ResponseCode(code) : Failed; }

std::string KxUrl::EffectiveURL() const { return m_url ? m_url->EffectiveURL() : std::string(); }

KxUrl::Failure KxUrl::LastFailure() const { return m_url ? m_url->LastFailure() : Failure(); }

std::ostream& operator<<(std::ostream& out, const KxUrl::ErrorCode& code) {
  // There is no default label, so compilers can warn of an enumerator left out; a value such as 42
  // drops through to the last return.
  switch (code) {
    case KxUrl::OK:
      return out << "OK";
    case KxUrl::Unsupported:
      return out << "Unsupported";
    case KxUrl::Failed:
      return out << "Failed";
    case KxUrl::Canceled:
      return out << "Canceled";
    case KxUrl::CouldntConnect:
      return out << "Couldn't Connect";
    case KxUrl::HttpError:
      return out << "HTTP Error";
    case KxUrl::Unspecified:
      return out << "Unspecified";
    case KxUrl::PartialFile:
      return out << "PARTIAL_FILE";
  }
  return out << "*** INVALID KxUrl::ErrorCode ***";
}
