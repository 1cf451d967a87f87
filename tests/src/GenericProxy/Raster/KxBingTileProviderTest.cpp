// The aerial provider against the loopback metadata service.
#include "GenericProxy/Raster/KxBingTileProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "GenericProxy/Raster/KxBingTileSystem.h"
#include "GenericProxy/Raster/KxHeightmapTileProvider.h"
#include "RecordingRasterRequest.h"
#include "TownImageryScope.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TileServerFixture.h"
#include "url/DefaultUrl.h"
#include "url/KxUrlStatistics.h"
#include "url/MaskUrl.h"

namespace {

using Kx::Test::LogCapture;
using Kx::Test::RecordingRasterRequest;
using Kx::Test::TownImageryScope;
using Kx::Tools::ScriptedResponse;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::string_literals;

const char kMetadataPath[] = "/REST/v1/Imagery/Metadata/Aerial";
const auto kAerial = KxMapRasterTileData::eProviderType_AerialPhotos;
const auto kHeightmap = KxMapRasterTileData::eProviderType_Heightmap;
// Level 12, column 1200, row 2900 from the north, at tile zoom 5.
const char kTerrainPath[] = "/2.0/US/terrain_stitched_32/12/2900/1200.png";
const Kx::math::QuadCoord kTerrainTile(1200u, 4096u - 2900u - 1u, 12u);

// Every raster service at one host.
void SetAllHosts(const std::string& host) {
  KxRasterServiceSettings::Values values = KxRasterServiceSettings::Get();
  values.imageryMetadataHost = values.imageryTileHost = values.terrainHost = host;
  KxRasterServiceSettings::Set(values);
}

// The transfers recorded after the one numbered `last`: a test reads only
// the records it made, whatever tests ran before it in the process.
std::vector<KxUrlStatistics::TxRecord> RecordsAfter(uint32_t last) {
  std::vector<KxUrlStatistics::TxRecord> made;
  for (const auto& record : KxUrlStatistics::GetInstance()->RequestBuffer()) {
    if (record.id > last) made.push_back(record);
  }
  return made;
}

// The number of the last transfer recorded so far; 0 for none.
uint32_t LastRecord() {
  const auto records = KxUrlStatistics::GetInstance()->RequestBuffer();
  return records.empty() ? 0 : records.back().id;
}

// The terrain URL a heightmap provider made now builds for the terrain tile.
std::string TerrainUrl() {
  const KxHeightmapTileProvider terrain(kHeightmap);
  auto request = std::make_shared<RecordingRasterRequest>(kTerrainTile, kHeightmap);
  request->SetTileZoomLevel(5);
  return terrain.GetTileURL(request);
}

// The loopback https server of the town's imagery, on 127.0.0.1 or ::1,
// trusted while it lives.
class TownImageryOverTls {
 public:
  TownImageryOverTls(const Kx::Test::TestCertificates& certificates, const std::string& address) {
    Kx::Tools::TileServer::Options options;
    options.host = address;
    options.certificateFile = certificates.CertificateFile();
    options.privateKeyFile = certificates.PrivateKeyFile();
    m_server = std::make_unique<Kx::Tools::TileServer>(options);
    if (!m_server->Start()) {
      m_server.reset();
      return;
    }
    Kx::Tools::ServeTownImagery(*m_server, Kx::Tools::TownFolder());
    Kx::Url::DefaultUrl::SetCertificateAuthorityFile(certificates.AuthorityFile());
  }
  ~TownImageryOverTls() { Kx::Url::DefaultUrl::SetCertificateAuthorityFile(""); }

  // Null when the address could not be bound.
  Kx::Tools::TileServer* Server() const { return m_server.get(); }
  std::string Port() const { return m_server ? std::to_string(m_server->Port()) : "1"; }

 private:
  std::unique_ptr<Kx::Tools::TileServer> m_server;
};

class KxBingTileProviderTest : public Kx::Test::TileServerTest {
 protected:
  // After the base, which clears the server's routes.
  void SetUp() override {
    TileServerTest::SetUp();
    m_town = std::make_unique<TownImageryScope>(Server());
  }
  void TearDown() override { m_town.reset(); }

  std::unique_ptr<KxBingTileProvider> ReadyProvider() {
    auto provider = std::make_unique<KxBingTileProvider>(Kx::Tools::kTownImageryKey, kAerial);
    EXPECT_TRUE(provider->WaitReady(std::chrono::seconds(10)));
    return provider;
  }
  std::string ImageUrl(const std::string& subdomain, const std::string& quadkey) const {
    return "http://" + subdomain + ".localhost:" + std::to_string(Server().Port()) + "/tiles/a" + quadkey +
           ".jpeg?g=0&mkt=en-us";
  }

  std::unique_ptr<TownImageryScope> m_town;
};

TEST_F(KxBingTileProviderTest, RequestsFailUntilTheMetadataArrives) {
  ScriptedResponse slow = ScriptedResponse::Ok(Kx::Tools::TownImageryMetadata());
  slow.delayBeforeHeaders = std::chrono::seconds(30);
  Server().SetRoute(kMetadataPath, slow);
  KxBingTileProvider provider(Kx::Tools::kTownImageryKey, kAerial);
  ASSERT_TRUE(Server().WaitForRequests(kMetadataPath, 1));
  auto request = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14));
  provider.GetTilesFor(request, -2);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, request->Results());
  EXPECT_TRUE(request->Images().empty());
  EXPECT_FALSE(provider.Ready());
}

// Until an answer is accepted, requests fail: refused by the server while
// the service refuses the key, not while it fails otherwise.
TEST_F(KxBingTileProviderTest, RequestsFailRefusedWhileTheServiceRefusesTheKey) {
  const struct {
    ScriptedResponse answer;
    bool refused;
  } cases[] = {
      {ScriptedResponse::Status(401), true},
      {ScriptedResponse::Status(403), true},
      {ScriptedResponse::Status(500), false},
      {ScriptedResponse::Ok("{}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    Server().SetRoute(kMetadataPath, c.answer);
    KxBingTileProvider provider(Kx::Tools::kTownImageryKey, kAerial);
    ASSERT_TRUE(provider.WaitFirstAttempt(std::chrono::seconds(10)));
    auto request = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14));
    provider.GetTilesFor(request, -2);
    EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, request->Results());
    EXPECT_EQ(std::vector<bool>{c.refused}, request->Refusals());
  }
}

TEST_F(KxBingTileProviderTest, ATownTileIsCoveredByTheImagesOfItsLevel) {
  const auto provider = ReadyProvider();
  const Kx::math::QuadCoord qc = TownImageryScope::CentreTile(14);
  std::string quadkey;
  KxBingTileSystem::TileXYToQuadkey(int(qc.x), int(qc.span - qc.y - 1), 14, quadkey);

  // Bias -2: the image of the tile's own level, with the tile's bounds.
  auto whole = std::make_shared<RecordingRasterRequest>(qc);
  provider->GetTilesFor(whole, -2);
  const auto images = whole->Images();
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ(ImageUrl("t" + quadkey.substr(quadkey.size() - 1), quadkey), images[0].url);
  double north, east, south, west;
  whole->GetTileBounds(north, east, south, west);
  EXPECT_NEAR(north, images[0].north, 1e-9);
  EXPECT_NEAR(east, images[0].east, 1e-9);
  EXPECT_NEAR(south, images[0].south, 1e-9);
  EXPECT_NEAR(west, images[0].west, 1e-9);
  EXPECT_TRUE(whole->Results().empty());

  // Bias -1: the four images of the next level, row by row from the north-west.
  auto four = std::make_shared<RecordingRasterRequest>(qc);
  provider->GetTilesFor(four, -1);
  ASSERT_EQ(4u, four->Images().size());
  const char* const quadrants[] = {"0", "1", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ImageUrl("t" + std::string(quadrants[i]), quadkey + quadrants[i]), four->Images()[i].url) << i;
  }
  EXPECT_NEAR(north, four->Images()[0].north, 1e-9);
  EXPECT_NEAR(west, four->Images()[0].west, 1e-9);
  EXPECT_NEAR(south, four->Images()[3].south, 1e-9);
  EXPECT_NEAR(east, four->Images()[3].east, 1e-9);
  EXPECT_NEAR(four->Images()[0].south, four->Images()[3].north, 1e-9);

  // Each quadkey's URL was made once: asking again adds no entry.
  const size_t cached = provider->CachedUrls();
  EXPECT_EQ(5u, cached);
  provider->GetTilesFor(std::make_shared<RecordingRasterRequest>(qc), -1);
  EXPECT_EQ(cached, provider->CachedUrls());
  std::string url;
  EXPECT_FALSE(provider->UrlForQuadkey(quadkey + "2", url));
  EXPECT_EQ(four->Images()[2].url, url);
}

TEST_F(KxBingTileProviderTest, LevelsOutsideTheServicesRangeAreNotFound) {
  Server().SetRoute(kMetadataPath, ScriptedResponse::Ok(R"({"resourceSets": [{"resources": [{
      "imageUrl": "http://{subdomain}.h/{quadkey}", "imageUrlSubdomains": ["s"],
      "imageWidth": 256, "imageHeight": 256, "zoomMin": 3, "zoomMax": 17}]}]})"));
  const auto provider = ReadyProvider();
  const struct {
    uint32_t level;
    int bias;
    eKxMapRequestResult result;
  } cases[] = {{17, -1, eKxMapRequestResult_NotFound},   // tile zoom 0: level 18
               {17, -2, eKxMapRequestResult_Pending},    // level 17
               {2, -2, eKxMapRequestResult_NotFound},    // level 2
               {17, -50, eKxMapRequestResult_Pending},   // the bias is at least -2
               {17, 2000000000, eKxMapRequestResult_NotFound}};
  for (const auto& c : cases) {
    auto request = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(c.level));
    provider->GetTilesFor(request, c.bias);
    const auto results = request->Results();
    EXPECT_EQ(c.result, results.empty() ? eKxMapRequestResult_Pending : results.front()) << c.level << " " << c.bias;
    EXPECT_EQ(c.result == eKxMapRequestResult_Pending, !request->Images().empty());
  }
}

TEST_F(KxBingTileProviderTest, ATemplateThatMakesNoUrlIsRefusedAsABadAnswer) {
  Kx::Test::TopicLevelScope info("KxBingTileProvider #raster", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  Server().SetRoute(kMetadataPath, ScriptedResponse::Ok(R"({"resourceSets": [{"resources": [{
      "imageUrl": "http://{subdomain}.h/tiles/a.jpeg", "imageUrlSubdomains": ["s"],
      "imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19}]}]})"));
  KxBingTileProvider provider(Kx::Tools::kTownImageryKey, kAerial);
  // The second attempt comes only after the first answer was judged.
  ASSERT_TRUE(Server().WaitForRequests(kMetadataPath, 2));
  EXPECT_FALSE(provider.Ready());
  // One line for each answer judged.
  const size_t refused = log.Count("Bing metadata refused: a template without {quadkey}");
  EXPECT_GE(refused, 1u);
  EXPECT_LE(refused, Server().Count(kMetadataPath));
  auto request = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14));
  provider.GetTilesFor(request, -2);
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}, request->Results());
}

// The template the service answers with is shown masked: a session's
// user-info and token in it stay off the line.
TEST_F(KxBingTileProviderTest, TheTemplateIsShownMasked) {
  Kx::Test::TopicLevelScope info("KxBingTileProvider #raster", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  Server().SetRoute(kMetadataPath, ScriptedResponse::Ok(R"({"resourceSets": [{"resources": [{
      "imageUrl": "http://tmpl:SESSIONPW1@{subdomain}.h/a{quadkey}.jpeg?g=1&token=SESSIONTOKEN1",
      "imageUrlSubdomains": ["s"], "imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19}]}]})"));
  const auto provider = ReadyProvider();
  EXPECT_EQ(1u, log.Count("Bing URL pattern: http://{subdomain}.h/a{quadkey}.jpeg?g=1&token=***"));
  for (const std::string& text : log.Texts()) EXPECT_EQ(std::string::npos, text.find("SESSION")) << text;
}

TEST_F(KxBingTileProviderTest, ARequestThatGetsNoImageIsNotFound) {
  // Images of one pixel: a tile of the image level holds none whole, as
  // the one-pixel nudge takes its only image away.
  Server().SetRoute(kMetadataPath, ScriptedResponse::Ok(R"({"resourceSets": [{"resources": [{
      "imageUrl": "http://h/{quadkey}", "imageWidth": 1, "imageHeight": 1, "zoomMin": 1, "zoomMax": 19}]}]})"));
  const auto provider = ReadyProvider();
  auto request = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14));
  provider->GetTilesFor(request, -2);
  EXPECT_TRUE(request->Images().empty());
  EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, request->Results());
}

TEST_F(KxBingTileProviderTest, ARefusedKeyBacksOffAndEndsWithTheProvider) {
  Kx::Test::TopicLevelScope info("KxBingTileProvider #raster", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  auto provider = std::make_unique<KxBingTileProvider>("refused-key", kAerial);
  // Attempts at 0, 0.2, 0.6, 1.4 and 3.0 s: never a seventh within 3 s.
  EXPECT_FALSE(Server().WaitForRequests(kMetadataPath, 7, std::chrono::seconds(3)));
  const size_t attempts = Server().Count(kMetadataPath);
  EXPECT_GE(attempts, 3u);
  EXPECT_LE(attempts, 6u);
  EXPECT_EQ(1u, log.Count("Bing background loader failed.  Retry in 200 milliseconds"));
  EXPECT_EQ(1u, log.Count("Bing background loader failed.  Retry in 400 milliseconds"));
  EXPECT_FALSE(provider->Ready());

  const auto start = steady_clock::now();
  provider.reset();
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

TEST_F(KxBingTileProviderTest, DestructionCancelsARunningMetadataRequest) {
  ScriptedResponse hanging = ScriptedResponse::Ok("{}");
  hanging.delayBeforeHeaders = std::chrono::seconds(30);
  Server().SetRoute(kMetadataPath, hanging);
  auto provider = std::make_unique<KxBingTileProvider>(Kx::Tools::kTownImageryKey, kAerial);
  ASSERT_TRUE(Server().WaitForRequests(kMetadataPath, 1));
  const auto start = steady_clock::now();
  provider.reset();
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
}

// The metadata service named by host alone, as the built-in one is, is
// asked over https: the key never crosses the network in clear.
TEST_F(KxBingTileProviderTest, TheKeyTravelsOverHttps) {
  Kx::Test::TempDir folder;
  const Kx::Test::TestCertificates certificates(folder.Path(), "loopback");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  Kx::Tools::TileServer::Options options;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  Kx::Tools::TileServer tls(options);
  ASSERT_TRUE(tls.Start());
  // Answers only the town's key.
  Kx::Tools::ServeTownImagery(tls, Kx::Tools::TownFolder());
  struct SystemAuthoritiesAgain {
    ~SystemAuthoritiesAgain() { Kx::Url::DefaultUrl::SetCertificateAuthorityFile(""); }
  } restore;
  Kx::Url::DefaultUrl::SetCertificateAuthorityFile(certificates.AuthorityFile());
  KxRasterServiceSettings::Values values = KxRasterServiceSettings::Get();
  values.imageryMetadataHost = tls.Host() + ":" + std::to_string(tls.Port());
  KxRasterServiceSettings::Set(values);

  const uint32_t last = LastRecord();
  const auto provider = ReadyProvider();
  ASSERT_TRUE(provider->Ready());
  const auto asked = tls.Requests(kMetadataPath);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ("key=" + std::string(Kx::Tools::kTownImageryKey), asked.front().query);
  EXPECT_EQ(0u, Server().Count(kMetadataPath));
  size_t metadataRecords = 0;
  for (const auto& record : RecordsAfter(last)) {
    if (record.url.find(kMetadataPath) == std::string::npos) continue;
    EXPECT_EQ(tls.Url(kMetadataPath) + "?key=***", record.url);
    ++metadataRecords;
  }
  EXPECT_GE(metadataRecords, 1u);
}

TEST_F(KxBingTileProviderTest, TheKeyIsNeitherLoggedNorRecorded) {
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Verbose);
  LogCapture log;
  const uint32_t last = LastRecord();
  {
    auto refused = std::make_unique<KxBingTileProvider>("refused-but-secret-key", kAerial);
    ASSERT_TRUE(Server().WaitForRequests(kMetadataPath, 2));
  }
  const auto provider = ReadyProvider();
  provider->GetTilesFor(std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14)), -2);
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);

  EXPECT_TRUE(log.Contains("Bing URL pattern: http://{subdomain}.localhost:"));
  for (const std::string& text : log.Texts()) {
    EXPECT_EQ(std::string::npos, text.find(Kx::Tools::kTownImageryKey)) << text;
    EXPECT_EQ(std::string::npos, text.find("refused-but-secret-key")) << text;
  }
  size_t metadataRecords = 0;
  for (const auto& record : RecordsAfter(last)) {
    EXPECT_EQ(std::string::npos, record.url.find(Kx::Tools::kTownImageryKey)) << record.url;
    EXPECT_EQ(std::string::npos, record.url.find("refused-but-secret-key")) << record.url;
    if (record.url.find("/REST/v1/Imagery/Metadata/") != std::string::npos) ++metadataRecords;
  }
  EXPECT_GE(metadataRecords, 3u);
}

// Service hosts as people type them: the URLs built from each form, and the
// provider ready on a loopback server of every form that can be served
// here.
TEST_F(KxBingTileProviderTest, ServiceHostsAreUsedAsPeopleWriteThem) {
  Kx::Test::TempDir folder;
  const Kx::Test::TestCertificates certificates(folder.Path(), "loopback", "IP:127.0.0.1,IP:::1");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  const TownImageryOverTls tls(certificates, "127.0.0.1");
  const TownImageryOverTls tls6(certificates, "::1");
  ASSERT_TRUE(tls.Server());
  // Without an IPv6 loopback its form is judged by the URLs alone.
  if (!tls6.Server()) std::printf("no IPv6 loopback: [::1] is tested by its URLs only\n");
  const std::string http = "127.0.0.1:" + std::to_string(Server().Port());
  const std::string https = "127.0.0.1:" + tls.Port();
  const struct {
    std::string host;
    std::string base;  // what every path follows
    Kx::Tools::TileServer* server;
  } forms[] = {
      {https, "https://" + https, tls.Server()},
      {"imagery.test", "https://imagery.test", nullptr},
      {"http://" + http, "http://" + http, &Server()},
      {"https://" + https, "https://" + https, tls.Server()},
      {"HTTP://" + http, "http://" + http, &Server()},
      {"HTTPS://" + https + "/", "https://" + https, tls.Server()},
      {"http://" + http + "/", "http://" + http, &Server()},
      {"http://" + http + "///", "http://" + http, &Server()},
      {"[::1]:" + tls6.Port(), "https://[::1]:" + tls6.Port(), tls6.Server()},
      {"http://[::1]:8080/", "http://[::1]:8080", nullptr},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.host);
    SetAllHosts(form.host);
    EXPECT_EQ(form.base + "/REST/v1/Imagery/Metadata/Aerial?key=K",
              KxRasterServiceSettings::ImageryMetadataUrl(form.host, "Aerial", "K").value_or("refused"));
    EXPECT_EQ(form.base + "/tiles/a{quadkey}.jpeg?g=0&mkt={culture}",
              KxRasterServiceSettings::ImageryTemplate(form.host).value_or("refused"));
    EXPECT_EQ(form.base + kTerrainPath, TerrainUrl());
    if (form.server) EXPECT_TRUE(ReadyProvider()->Ready());
  }
}

// A metadata host with a query of its own keeps it after the metadata
// path, and the key joins it; the record masks the key.
TEST_F(KxBingTileProviderTest, AMetadataHostKeepsItsQueryAfterThePath) {
  Server().SetRoute("/p"s + kMetadataPath, ScriptedResponse::Ok(Kx::Tools::TownImageryMetadata()));
  KxRasterServiceSettings::Values values = KxRasterServiceSettings::Get();
  values.imageryMetadataHost = Url("/p?x=1");
  KxRasterServiceSettings::Set(values);
  const uint32_t last = LastRecord();
  const auto provider = ReadyProvider();
  const auto asked = Server().Requests("/p"s + kMetadataPath);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ("x=1&key=" + std::string(Kx::Tools::kTownImageryKey), asked.front().query);
  const auto records = RecordsAfter(last);
  ASSERT_FALSE(records.empty());
  // The host's own query is the host's secret, whatever its names.
  EXPECT_EQ(Url("/p"s + kMetadataPath + "?x=***&key=***"), records.front().url);
}

// A host that is empty, names another scheme or is mistyped is refused
// once, with a line naming the setting; nothing is asked with it (not even of a loopback
// server it names), so the key goes nowhere, and its tiles are not found.
TEST_F(KxBingTileProviderTest, RefusedServiceHostsAreNeverAsked) {
  LogCapture log;
  const std::string port = std::to_string(Server().Port());
  const auto statistics = KxUrlStatistics::GetInstance();
  for (const std::string host :
       {std::string(), "ftp://x"s, "file:///"s, "gopher://127.0.0.1:" + port, "https://"s, "http:///127.0.0.1:" + port,
        "http://:" + port, "http://::1:" + port, "https://@"s, "https://:443"s, "http://127.0.0.1:" + port + " /p",
        "HTTPS:/127.0.0.1:" + port, "http:/127.0.0.1:" + port, "https:127.0.0.1:" + port,
        "https:meta:SECRET@127.0.0.1:" + port, "http://meta:SEC/RET@127.0.0.1:" + port}) {
    SCOPED_TRACE(host);
    SetAllHosts(host);
    log.Clear();
    const uint32_t transfers = statistics->TransfersStarted();
    const uint32_t requests = statistics->ResourceRequests();
    {
      KxBingTileProvider imagery(Kx::Tools::kTownImageryKey, kAerial);
      KxHeightmapTileProvider terrain(kHeightmap);
      for (int ask = 0; ask < 2; ++ask) {
        auto image = std::make_shared<RecordingRasterRequest>(TownImageryScope::CentreTile(14));
        imagery.GetTilesFor(image, -2);
        EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, image->Results());
        auto heightmap = std::make_shared<RecordingRasterRequest>(kTerrainTile, kHeightmap);
        terrain.GetTilesFor(heightmap, 0);
        EXPECT_EQ(std::vector<eKxMapRequestResult>{eKxMapRequestResult_NotFound}, heightmap->Results());
        EXPECT_TRUE(image->Images().empty() && heightmap->Images().empty());
      }
      EXPECT_EQ(0, imagery.Attempts());
    }
    EXPECT_EQ(transfers, statistics->TransfersStarted());
    EXPECT_EQ(requests, statistics->ResourceRequests());
    EXPECT_EQ(0u, Server().Requests().size());
    for (const char* setting : {"imageryMetadataHost", "imageryTileHost", "terrainHost"}) {
      EXPECT_EQ(1u, log.Count(std::string(setting) + " \"" + Kx::Url::MaskUrl(host) + "\" refused: it ")) << setting;
    }
    for (const std::string& text : log.Texts()) {
      EXPECT_EQ(std::string::npos, text.find(Kx::Tools::kTownImageryKey));
      EXPECT_EQ(std::string::npos, text.find("meta:")) << text;
    }
  }
}

}  // namespace
