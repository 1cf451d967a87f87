#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

KxMapResource Resource(const std::string& text) {
  KxMapResource resource;
  resource.data = std::shared_ptr<unsigned char[]>(new unsigned char[text.size()]);
  std::copy(text.begin(), text.end(), resource.data.get());
  resource.size = resource.length = static_cast<uint32_t>(text.size());
  return resource;
}

TEST(KxMapConfigData, CompletionMergesTheDeliveredText) {
  auto conf = std::make_shared<KxMapConf>(R"({"a": 1, "b": "x"})");
  auto request = std::make_shared<KxMapConfigData>("config/x.json", conf);
  // Not NUL-terminated: the merge reads the content's bytes only.
  request->SetResource(Resource(R"({"a": 2, "c": true})"));
  request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(*conf->GetParam<double>("a"), 2);
  EXPECT_TRUE(*conf->GetParam<bool>("c"));
  EXPECT_EQ(*conf->GetParam<std::string>("b"), "x");
  EXPECT_EQ(request->Wait(0), eKxMapRequestResult_Complete);
}

TEST(KxMapConfigData, FailedRequestsChangeNothing) {
  auto conf = std::make_shared<KxMapConf>(R"({"a": 1})");
  Kx::Test::TopicLevelScope info("KxMapResourceData", Kx::Foundation::LogLevel_Info);
  for (eKxMapRequestResult result : {eKxMapRequestResult_NotFound, eKxMapRequestResult_Fail}) {
    LogCapture log;
    auto request = std::make_shared<KxMapConfigData>(std::string("config/x.json"), conf);
    request->SetResource(Resource(R"({"a": 2})"));
    request->SetRequestResult(result);
    EXPECT_EQ(*conf->GetParam<double>("a"), 1);
    EXPECT_TRUE(log.Contains("KxMapResourceData: config/x.json: "));
    EXPECT_EQ(request->GetResult(), result);
  }
  // Without a configuration the request only completes.
  KxMapConfigData unbound("config/x.json");
  unbound.SetResource(Resource("{}"));
  unbound.SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(unbound.Ready());
}

TEST(KxMapConfigData, HostNamesBecomeResourcePathsInsideTheResourceDirectory) {
  const std::pair<std::string, std::string> allowed[] = {
      {"x.json", "config/x.json"},
      {"sub/dir/x.json", "config/sub/dir/x.json"},
      {"..x.json", "config/..x.json"},
      {"x..json", "config/x..json"},
      {"a/.../b", "config/a/.../b"},
  };
  for (const auto& [name, path] : allowed) EXPECT_EQ(KxMapConfigData::ResourceNameFor(name), path) << name;

  const std::string refused[] = {
      "..", "../x.json", "sub/../../x.json", "..\\x.json", "sub\\..\\..\\x.json", "x/..",
      std::string("x.json\0.png", 11), "http://host/x.json", "file:///etc/passwd",
      "https://user:SECRET@host/x.json?key=SECRET", "https://user:SEC/RET@host/x.json",
  };
  for (const std::string& name : refused) {
    LogCapture log;
    EXPECT_EQ(KxMapConfigData::ResourceNameFor(name), "") << name;
    EXPECT_TRUE(log.Contains("KxMapConfigData: refused configuration \"config/")) << name;
    for (const std::string& line : log.Texts()) {
      EXPECT_EQ(std::string::npos, line.find("SEC")) << line;
      EXPECT_EQ(std::string::npos, line.find("user")) << line;
    }
  }
}

}  // namespace
