// https transfers verify the server's certificate and host name, against the
// system's authorities or the process's authority file, and a transfer whose
// server cannot be verified fails before anything is asked of the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/UrlFetch.h"
#include "tileserver/TileServer.h"
#include "url/DefaultUrl.h"
#include "url/KxUrlStatistics.h"

using Kx::Test::Fetch;
using Kx::Test::Fetched;
using Kx::Test::TestCertificates;
using Kx::Tools::ScriptedResponse;
using Kx::Tools::TileServer;
using Kx::Url::DefaultUrl;

namespace {

std::unique_ptr<TileServer> StartHttps(const TestCertificates& certificates) {
  TileServer::Options options;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  auto server = std::make_unique<TileServer>(options);
  if (!server->Start()) return nullptr;
  server->SetRoute("/tile", ScriptedResponse::Ok("tile bytes"));
  return server;
}

class KxUrlHttpsTest : public ::testing::Test {
 protected:
  void TearDown() override { DefaultUrl::SetCertificateAuthorityFile(""); }

  Kx::Test::TempDir m_dir;
  // Three authorities: one signed the loopback address, one a name that is
  // not this server's, one the loopback address for a time that has ended.
  TestCertificates m_loopback{m_dir.Path(), "loopback"};
  TestCertificates m_elsewhere{m_dir.Path(), "elsewhere", "DNS:tiles.example"};
  TestCertificates m_expired{m_dir.Path(), "expired", "IP:127.0.0.1", true};
};

TEST_F(KxUrlHttpsTest, OnlyAVerifiedServerIsFetched) {
  ASSERT_TRUE(m_loopback.IsValid()) << m_loopback.Error();
  ASSERT_TRUE(m_elsewhere.IsValid()) << m_elsewhere.Error();
  ASSERT_TRUE(m_expired.IsValid()) << m_expired.Error();
  const std::unique_ptr<TileServer> loopback = StartHttps(m_loopback);
  const std::unique_ptr<TileServer> elsewhere = StartHttps(m_elsewhere);
  const std::unique_ptr<TileServer> expired = StartHttps(m_expired);
  ASSERT_TRUE(loopback && elsewhere && expired);
  ASSERT_EQ(loopback->BaseUrl().rfind("https://", 0), 0u) << loopback->BaseUrl();

  struct Case {
    const char* what;
    TileServer* server;
    std::string authorities;
    bool fetched;
    std::string reason;  // why it failed
  };
  const Case cases[] = {
      {"the authority that signed it", loopback.get(), m_loopback.AuthorityFile(), true, ""},
      {"the system's authorities", loopback.get(), "", false, "certificate not trusted"},
      {"another authority", loopback.get(), m_elsewhere.AuthorityFile(), false, "certificate not trusted"},
      {"its authority, but the certificate names another host", elsewhere.get(), m_elsewhere.AuthorityFile(),
       false, "certificate for another host"},
      {"its authority, but the certificate has expired", expired.get(), m_expired.AuthorityFile(), false,
       "certificate expired"},
      {"an authority file that is not there", loopback.get(), m_dir / "absent.pem", false,
       "certificate authorities unreadable"},
  };
  const KxUrlStatistics& statistics = *KxUrlStatistics::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultUrl::SetCertificateAuthorityFile(c.authorities);
    const size_t asked = c.server->Count("/tile");
    KxUrl handle;
    const Fetched fetched = Fetch(handle, c.server->Url("/tile"));
    EXPECT_EQ(handle.LastFailure().reason, c.reason) << handle.LastFailure().detail;
    if (c.fetched) {
      EXPECT_EQ(fetched.code, KxUrl::OK);
      EXPECT_EQ(fetched.status, 200);
      EXPECT_EQ(fetched.body, "tile bytes");
    } else {
      EXPECT_EQ(fetched.code, KxUrl::Unspecified);
      EXPECT_EQ(fetched.status, 0);
      EXPECT_EQ(fetched.body, "");
      // Nothing was asked over a connection that could not be verified.
      EXPECT_EQ(c.server->Count("/tile"), asked);
      ASSERT_FALSE(statistics.RequestBuffer().empty());
      EXPECT_TRUE(KxUrlStatistics::TxRecord::isErrorRecord(statistics.RequestBuffer().back()));
      EXPECT_EQ(statistics.RequestBuffer().back().reason, c.reason);
    }
  }
}

}  // namespace
