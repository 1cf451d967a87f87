#include <gtest/gtest.h>

#include <atomic>

#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "url/AbstractUrl.h"
#include "url/DefaultUrlFactory.h"
#include "url/UrlCreator.h"

using Kx::Url::AbstractUrl;
using Kx::Url::AbstractUrlFactory;
using Kx::Url::UrlCreator;

namespace {

// A transfer that answers every GET with its own serial number.
class SerialUrl : public AbstractUrl {
 public:
  explicit SerialUrl(int serial) : m_serial(serial) {}
  KxUrl::ErrorCode Get(const std::string&, std::vector<char>& body, std::vector<std::string>&, long,
                       const std::string&) override {
    const std::string text = std::to_string(m_serial);
    body.assign(text.begin(), text.end());
    return KxUrl::OK;
  }
  KxUrl::ErrorCode Post(const std::string&, const std::vector<char>&, std::vector<char>&,
                        std::vector<std::string>&) override {
    return KxUrl::Unsupported;
  }
  KxUrl::ErrorCode Post(const std::string&, const std::vector<char>&, ReadHttpChunkListener&,
                        std::vector<std::string>&) override {
    return KxUrl::Unsupported;
  }
  KxUrl::ErrorCode Post(const std::string&, WriteHttpChunkListener&, std::vector<char>&,
                        std::vector<std::string>&) override {
    return KxUrl::Unsupported;
  }
  KxUrl::ErrorCode SetProxyConfiguration(const std::string&, int, const std::string&, const std::string&) override {
    return KxUrl::Unsupported;
  }
  KxUrl::ErrorCode ClearProxyConfiguration() override { return KxUrl::Unsupported; }
  void Cancel() override {}
  KxUrl::ErrorCode ResponseCode(long& code) const override {
    code = m_serial;
    return KxUrl::OK;
  }
  std::string EffectiveURL() const override { return "serial:" + std::to_string(m_serial); }

 private:
  int m_serial;
};

class SerialFactory : public AbstractUrlFactory {
 public:
  std::shared_ptr<AbstractUrl> CreateUrl() override { return std::make_shared<SerialUrl>(++m_made); }
  int Made() const { return m_made; }

 private:
  std::atomic<int> m_made{0};
};

std::string Serial(KxUrl& handle) {
  std::vector<char> body;
  std::vector<std::string> headers;
  handle.Get("http://unused/", body, headers);
  return std::string(body.begin(), body.end());
}

TEST(UrlCreator, HandlesTakeTheirTransferFromTheCurrentFactory) {
  EXPECT_IN_FRESH_PROCESS({
    const auto creator = UrlCreator::GetInstance();
    EXPECT_EQ(creator, UrlCreator::GetInstance());
    const auto defaultFactory = creator->GetDefaultUrlFactory();
    EXPECT_NE(std::dynamic_pointer_cast<Kx::Url::DefaultUrlFactory>(defaultFactory), nullptr);

    auto serials = std::make_shared<SerialFactory>();
    creator->SetUrlFactory(serials);
    creator->SetUrlFactory(nullptr);  // ignored
    KxUrl first;
    KxUrl second;
    EXPECT_EQ(Serial(first), "1");
    EXPECT_EQ(Serial(second), "2");
    EXPECT_EQ(first.EffectiveURL(), "serial:1");

    // A copy has a transfer of its own; assignment keeps the target's.
    KxUrl copy(first);
    EXPECT_EQ(Serial(copy), "3");
    second = first;
    EXPECT_EQ(Serial(second), "2");
    EXPECT_EQ(serials->Made(), 3);

    creator->SetUrlFactory(defaultFactory);
    EXPECT_EQ(creator->GetDefaultUrlFactory(), defaultFactory);
    KxUrl real;
    EXPECT_EQ(real.EffectiveURL(), "");
    EXPECT_EQ(serials->Made(), 3);
  });
}

TEST(UrlCreator, EachHandleHasItsCreationTime) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    clock.Set(1000);
    KxUrl first;
    clock.Set(2500);
    KxUrl copy(first);
    EXPECT_EQ(first.GetCreatedTimeStamp(), 1000u);
    EXPECT_EQ(copy.GetCreatedTimeStamp(), 2500u);
  });
}

}  // namespace
