#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapQueuedConf.h"
#include "support/FileResourceProxy.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Kx::Tools::FileResourceProxy;
using Kx::Test::LogCapture;
using Kx::Test::TempDir;

namespace {

std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

class KxMapQueuedConfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.WriteFile("config/a.json", R"({"texture_load_speed": 7, "extra": "a"})");
    m_dir.WriteFile("config/sub/b.json", R"({"texture_load_speed": 8})");
  }
  double Speed() const { return *m_conf->GetParam<double>("texture_load_speed"); }

  TempDir m_dir;
  std::shared_ptr<FileResourceProxy> m_proxy = std::make_shared<FileResourceProxy>(m_dir.Path());
  std::shared_ptr<KxMapQueuedConf> m_conf = std::make_shared<KxMapQueuedConf>(configs_default_engine_json);
};

TEST_F(KxMapQueuedConfTest, EmptyQueueKeepsTheBuiltInDocument) {
  EXPECT_TRUE(m_conf->ProcessQueue(m_proxy));
  EXPECT_EQ(m_conf->Size(), 44u);
  EXPECT_TRUE(m_proxy->RequestedNames().empty());
}

TEST_F(KxMapQueuedConfTest, EntriesApplyInQueueOrderAndDrainTheQueue) {
  m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 1})"));
  m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 2, "mipmap": "disable"})"));
  m_conf->QueueConfig(std::string("config/a.json"));
  // Nothing applies before the queue is drained.
  EXPECT_EQ(Speed(), 5);
  EXPECT_TRUE(m_conf->ProcessQueue(m_proxy));
  EXPECT_EQ(Speed(), 7);
  EXPECT_EQ(*m_conf->GetParam<std::string>("mipmap"), "disable");
  EXPECT_EQ(*m_conf->GetParam<std::string>("extra"), "a");
  EXPECT_EQ(m_conf->QueueSize(), 0u);

  m_conf->QueueConfig(std::string("config/sub/b.json"));
  m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 9})"));
  EXPECT_TRUE(m_conf->ProcessQueue(m_proxy));
  EXPECT_EQ(Speed(), 9);
  EXPECT_EQ(m_proxy->RequestedNames(), (std::vector<std::string>{"config/a.json", "config/sub/b.json"}));
  // A drained queue does nothing more.
  EXPECT_TRUE(m_conf->ProcessQueue(m_proxy));
}

// A document that cannot be applied is named, and every other entry is
// applied all the same, whatever its place in the queue.
TEST_F(KxMapQueuedConfTest, ADocumentNotAppliedIsNamedAndTheOthersAreApplied) {
  m_dir.WriteFile("config/bad.json", "{\n  \"texture_load_speed\": 9\n  \"mipmap\": \"disable\"\n}");
  struct Case {
    std::vector<std::string> entries;  // names start with "config/", anything else is a text
    double speed;
    std::vector<std::string> lines;    // each logged once, and no other error
  };
  const Case cases[] = {
      {{R"({"texture_load_speed": 3})", "config/host-engin.json"},
       3,
       {"Error(KxMapConf): KxMapQueuedConf: the engine document config/host-engin.json is not applied (not found); "
        "the others are"}},
      {{"config/missing.json", "config/a.json"}, 7, {"config/missing.json is not applied (not found)"}},
      {{"config/a.json", "config/missing.json"}, 7, {"config/missing.json is not applied (not found)"}},
      {{"config/bad.json", R"({"texture_load_speed": 4})"},
       4,
       {"Error(KxMapConf): KxMapConf::ExtendFromJSON: config/bad.json: not a JSON document, fault at line 3, column "
        "3 (byte 30); nothing merged",
        "the engine document config/bad.json is not applied (it could not be read, or is no document: see above)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.front());
    auto conf = std::make_shared<KxMapQueuedConf>(configs_default_engine_json);
    for (const auto& entry : c.entries) {
      if (entry.rfind("config/", 0) == 0)
        conf->QueueConfig(entry);
      else
        EXPECT_TRUE(conf->QueueConfig(Bytes(entry)));
    }
    LogCapture log;
    EXPECT_FALSE(conf->ProcessQueue(m_proxy));
    EXPECT_EQ(*conf->GetParam<double>("texture_load_speed"), c.speed);
    EXPECT_EQ(log.Count("LogLevel_Error"), c.lines.size());
    for (const std::string& line : c.lines) EXPECT_EQ(log.Count(line), 1u) << line;
  }
}

TEST_F(KxMapQueuedConfTest, ATextThatIsNoDocumentIsNotQueued) {
  LogCapture log;
  EXPECT_FALSE(m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 3}})")));
  EXPECT_TRUE(log.Contains("KxMapConf::ExtendFromJSON: engine document 1 (a text): text after the document's end at "
                           "line 1, column 26 (byte 25)"));
  EXPECT_TRUE(m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 3})")));
  EXPECT_EQ(m_conf->QueueSize(), 1u);
  EXPECT_TRUE(m_conf->ProcessQueue(m_proxy));
  EXPECT_EQ(Speed(), 3);
}

TEST_F(KxMapQueuedConfTest, NamesWithoutAProxyAreNotApplied) {
  m_conf->QueueConfig(std::string("config/a.json"));
  m_conf->QueueConfig(Bytes(R"({"texture_load_speed": 3})"));
  LogCapture log;
  EXPECT_FALSE(m_conf->ProcessQueue(nullptr));
  EXPECT_TRUE(log.Contains("config/a.json is not applied (no resource proxy to read it)"));
  EXPECT_EQ(Speed(), 3);
}

// Host names become paths below the resource directory; a name that could
// leave it, or turn the read into a network fetch, is refused unread and
// counts as undelivered.
TEST_F(KxMapQueuedConfTest, NamesThatLeaveTheResourceDirectoryAreRefused) {
  m_dir.WriteFile("secret.json", R"({"texture_load_speed": 66})");
  const std::string refused[] = {
      "config/../secret.json", "config/sub/../../secret.json", "config/..\\secret.json",
      "config/..",             std::string("config/a.json\0x", 15), "config/http://host/a.json",
  };
  for (const std::string& name : refused) {
    auto conf = std::make_shared<KxMapQueuedConf>(configs_default_engine_json);
    LogCapture log;
    conf->QueueConfig(std::string("config/a.json"));
    conf->QueueConfig(name);
    EXPECT_FALSE(conf->ProcessQueue(m_proxy)) << name;
    EXPECT_TRUE(log.Contains("(KxMapConfigData): KxMapConfigData: refused configuration")) << name;
    EXPECT_NE(*conf->GetParam<double>("texture_load_speed"), 66);
  }
  for (const std::string& name : m_proxy->RequestedNames()) EXPECT_EQ(name, "config/a.json");
}

}  // namespace
