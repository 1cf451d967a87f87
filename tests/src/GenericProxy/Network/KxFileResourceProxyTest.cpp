#include "GenericProxy/Network/KxFileResourceProxy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/TempDir.h"

using Kx::Test::LogCapture;
using Kx::Test::NetworkTestRequest;
using Kx::Test::TempDir;

namespace {

constexpr long kWaitMs = 10000;

// The host's translator: the resource folder, "/" and the name.
KxFileResourceProxy::Translator Under(const std::string& folder) {
  return [folder](const std::string& name) { return folder + "/" + name; };
}

// A request whose completion holds the pool thread until the test opens it.
class GateRequest : public NetworkTestRequest {
 public:
  using NetworkTestRequest::NetworkTestRequest;
  void SetRequestResult(eKxMapRequestResult result) override {
    m_entered.set_value();
    m_open.wait();
    NetworkTestRequest::SetRequestResult(result);
  }
  void WaitUntilEntered() { m_enteredFuture.wait(); }
  void Open() { m_opener.set_value(); }

 private:
  std::promise<void> m_entered;
  std::future<void> m_enteredFuture = m_entered.get_future();
  std::promise<void> m_opener;
  std::shared_future<void> m_open = m_opener.get_future().share();
};

class KxFileResourceProxyTest : public ::testing::Test {
 protected:
  TempDir m_root;
  TempDir m_outside;
  std::shared_ptr<KxFileResourceProxy> m_files = KxFileResourceProxy::Create(1, Under(m_root.Path()));
};

TEST_F(KxFileResourceProxyTest, ReadsCompleteEveryRequestBeforeReturning) {
  m_root.WriteFile("shaders/edge.vsh", "attribute vec4 position;");
  m_root.WriteFile("empty.json", "");
  m_outside.WriteFile("secret", "not yours");
  ::mkdir((m_root / "folder").c_str(), 0700);
  const std::string upward = "../" + m_outside.Path().substr(m_outside.Path().rfind('/') + 1) + "/secret";

  struct Case {
    const char* what;
    std::string name;
    eKxMapRequestResult result;
    std::string bytes;
    std::string warning;
  };
  const Case cases[] = {
      {"a file in a subfolder", "shaders/edge.vsh", eKxMapRequestResult_Complete, "attribute vec4 position;", ""},
      {"a missing file", "shaders/none.vsh", eKxMapRequestResult_NotFound, "", "Failed to open resource file: "},
      {"an empty file", "empty.json", eKxMapRequestResult_Fail, "", "Failed to load resource file: "},
      {"a folder", "folder", eKxMapRequestResult_NotFound, "", "Failed to open resource file: "},
      // Names the host passes (textures, models) never leave the folder.
      {"a parent component", upward, eKxMapRequestResult_NotFound, "", "it leaves the resource directory"},
      {"a parent component inside", "shaders/../../x", eKxMapRequestResult_NotFound, "",
       "it leaves the resource directory"},
      {"a NUL", std::string("empty.json\0../x", 15), eKxMapRequestResult_NotFound, "", "it holds a NUL"},
      {"a URL", "file:///etc/passwd", eKxMapRequestResult_NotFound, "", "it names a URL"},
      // Shown masked, whatever the reason it is refused for.
      {"a URL with a NUL", std::string("http://u:SECRET@h/x\0y", 21), eKxMapRequestResult_NotFound, "",
       "refused resource name \"http://h/x%00y\": it holds a NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    auto request = NetworkTestRequest::Make(c.name);
    EXPECT_EQ(m_files->RequestResourceSynchronously(request), c.result == eKxMapRequestResult_Complete);
    EXPECT_TRUE(request->Ready()) << "completed before the call returned";
    EXPECT_EQ(request->GetResult(), c.result);
    EXPECT_EQ(request->Bytes(), c.bytes);
    EXPECT_EQ(request->Completions(), 1);
    if (!c.warning.empty()) EXPECT_TRUE(log.Contains(c.warning)) << ::testing::PrintToString(log.Texts());
    EXPECT_FALSE(log.Contains("SECRET"));
  }
}

// A named pipe in the resource folder has no writer: opening it to read
// must not wait for one, on a pool thread or on the caller's. It is not a
// regular file, so it is not found.
TEST_F(KxFileResourceProxyTest, ANamedPipeIsNotFoundWithoutBlocking) {
  ASSERT_EQ(::mkfifo((m_root / "pipe.json").c_str(), 0600), 0);
  // Should a read block, a writer opening the pipe lets it go on, so that
  // the test fails instead of hanging.
  const auto release = [this] {
    const int fd = ::open((m_root / "pipe.json").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  };

  LogCapture log;
  auto queued = NetworkTestRequest::Make("pipe.json");
  m_files->RequestResource(queued, 10);
  const eKxMapRequestResult result = queued->Wait(kWaitMs);
  if (!queued->Ready()) release();
  EXPECT_EQ(result, eKxMapRequestResult_NotFound);

  auto request = NetworkTestRequest::Make("pipe.json");
  auto call = std::async(std::launch::async, [&] { return m_files->RequestResourceSynchronously(request); });
  const bool returned = call.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
  if (!returned) release();
  EXPECT_TRUE(returned) << "the synchronous request blocked";
  EXPECT_FALSE(call.get());
  EXPECT_EQ(request->GetResult(), eKxMapRequestResult_NotFound);
  EXPECT_EQ(request->Completions(), 1);
  EXPECT_EQ(log.Count("pipe.json: not a regular file"), 2u) << ::testing::PrintToString(log.Texts());
}

TEST_F(KxFileResourceProxyTest, EmptyPathCompletesWithNotFound) {
  const auto raw = KxFileResourceProxy::Create(1, nullptr);
  LogCapture log;
  auto request = NetworkTestRequest::Make("");
  EXPECT_FALSE(raw->RequestResourceSynchronously(request));
  EXPECT_EQ(request->GetResult(), eKxMapRequestResult_NotFound);
  EXPECT_TRUE(log.Contains("Failed to get resource path for resource: \"\""));
}

TEST_F(KxFileResourceProxyTest, ShortReadFails) {
  // A kernel attribute file states a size of a page and holds a few bytes.
  const std::string attribute = "/sys/devices/system/cpu/online";
  struct stat info {};
  std::ifstream in(attribute);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (::stat(attribute.c_str(), &info) != 0 || static_cast<size_t>(info.st_size) <= content.size()) {
    GTEST_SKIP() << "no file here reads shorter than its size";
  }
  const auto raw = KxFileResourceProxy::Create(1, nullptr);
  auto request = NetworkTestRequest::Make(attribute);
  EXPECT_FALSE(raw->RequestResourceSynchronously(request));
  EXPECT_EQ(request->GetResult(), eKxMapRequestResult_Fail);
  EXPECT_FALSE(request->HasBytes());
}

TEST_F(KxFileResourceProxyTest, CancelDoesNotStopAQueuedRead) {
  m_root.WriteFile("a.txt", "a");
  m_root.WriteFile("b.txt", "b");
  auto gate = std::make_shared<GateRequest>("a.txt");
  m_files->RequestResource(gate, 10);
  gate->WaitUntilEntered();  // the only pool thread is held
  auto queued = NetworkTestRequest::Make("b.txt");
  m_files->RequestResource(queued, 10);
  m_files->CancelRequest(queued);
  gate->Open();
  EXPECT_EQ(queued->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(queued->Bytes(), "b");
  EXPECT_EQ(gate->Wait(kWaitMs), eKxMapRequestResult_Complete);
}

TEST_F(KxFileResourceProxyTest, PathsThroughTheTranslatorAndDevMode) {
  m_root.WriteFile("edge.vsh", "flat");
  m_root.WriteFile("shaders/edge.vsh", "nested");
  const auto request = NetworkTestRequest::Make("shaders/edge.vsh");
  EXPECT_EQ(m_files->GetResourcePath(request), m_root / "shaders/edge.vsh");

  // Dev mode reads the bare file name from the folder first.
  m_files->SetDevMode(true);
  EXPECT_EQ(m_files->GetResourcePath(request), m_root / "edge.vsh");
  m_files->RequestResourceSynchronously(request);
  EXPECT_EQ(request->Bytes(), "flat");

  // A translator that gives nothing or the name itself leaves the raw name.
  const auto same = KxFileResourceProxy::Create(1, [](const std::string& name) { return name; });
  EXPECT_EQ(same->Translate("x"), std::nullopt);
  EXPECT_EQ(same->GetResourcePath(NetworkTestRequest::Make("dir/x")), "dir/x");
  const auto none = KxFileResourceProxy::Create(1, [](const std::string&) { return std::string(); });
  EXPECT_EQ(none->Translate("x"), std::nullopt);
  EXPECT_EQ(KxFileResourceProxy::Create(1, nullptr)->Translate("x"), std::optional<std::string>("x"));
}

}  // namespace
