/*
 * Runs one app process over a cache folder and drives it by text commands. CacheApp forks a child
 * whose Run loop makes the cache and the resource proxy, then reads a command, acts on it and
 * sends one answer back. Ask is the test's half of that exchange. Quit and Kill are the two ways
 * out: Quit lets Run return, so that its locals are destroyed, while Kill ends the child from
 * outside.
 */
#include "support/CacheApp.h"

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericResourceProxy.h"
#include "foundation/FoundationFactory.h"
#include "support/FakeTime.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

namespace {

using namespace std::chrono_literals;

std::string Text(const KxMapResource& resource) {
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()), resource.length) : "";
}

// With the last line the process logged when it failed, to tell why.
std::string Outcome(NetworkTestRequest& request, const LogCapture& log) {
  // Shorter than the 60 seconds Ask waits, so a request that never finishes is reported as "fail"
  // rather than as "no answer".
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(TimeLimit(30s));
  switch (request.Wait(static_cast<long>(limit.count()))) {
    case eKxMapRequestResult_Complete:
      return "complete " + request.Bytes();
    case eKxMapRequestResult_NotFound:
      return "not found";
    default: {
      const std::vector<std::string> lines = log.Texts();
      return "fail" + (lines.empty() ? std::string() : " (" + lines.back() + ")");
    }
  }
}

int Run(const std::string& folder, ForkedChild::Channel& test) {
  LogCapture log;
  const std::shared_ptr<KxCache> cache = KxCache::Shared("cache.db", folder);
  const std::shared_ptr<KxGenericResourceProxy> proxy = KxGenericResourceProxy::Create(nullptr, 4);
  proxy->AddCache(cache);
  std::map<std::string, std::shared_ptr<NetworkTestRequest>> sent;
  // Without a command for 120 seconds the loop ends too, so a child whose test has gone does not
  // linger.
  while (const std::optional<std::string> command = test.Receive(TimeLimit(120s))) {
    const std::string verb = command->substr(0, command->find(' '));
    // "ask u" gives the verb "ask" and the operand "u"; a bare "quit" has no space, so the whole
    // command is the verb and the operand is empty.
    const std::string operand = command->size() > verb.size() ? command->substr(verb.size() + 1) : "";
    std::ostringstream answer;
    if (verb == "ask" || verb == "send") {
      auto request = NetworkTestRequest::Make(operand);
      proxy->RequestResource(request, 10);
      if (verb == "ask") {
        answer << Outcome(*request, log);
      } else {
        // Keyed by URL: "wait" finds the request by it, and a second "send" of the same URL
        // replaces the first.
        sent[operand] = request;
        answer << "sent";
      }
    } else if (verb == "wait" && sent.count(operand)) {
      answer << Outcome(*sent[operand], log);
      sent.erase(operand);
    } else if (verb == "status") {
      answer << cache->GetStatus(operand);
    } else if (verb == "find") {
      const auto [status, resource] = cache->Find(operand);
      answer << status << ' ' << Text(resource);
    } else if (verb == "store") {
      answer << (cache->Store(operand, ResourceOf(operand)) ? "kept" : "not kept");
    } else if (verb == "capacity") {
      cache->SetCapacityObjects(static_cast<uint32_t>(std::stoul(operand)));
      answer << "set";
    } else if (verb == "start") {
      auto* clock = dynamic_cast<FakeTime*>(Foundation::FoundationFactory::GetTimeObj().get());
      if (clock) clock->HideDeviceStartHere(operand == "hidden");
      answer << (clock ? "set" : "no fake time");
    } else if (verb == "log") {
      answer << log.Count(operand);
    } else if (verb == "quit") {
      // Leaves without an answer; Quit waits for the exit code 0 instead of a message.
      break;
    } else {
      answer << "unknown " << *command;
    }
    test.Send(answer.str());
  }
  return 0;
}

}  // namespace

CacheApp::CacheApp(const std::string& folder)
    : m_process(std::make_unique<ForkedChild>([folder](ForkedChild::Channel& test) { return Run(folder, test); })) {}

std::string CacheApp::Ask(const std::string& command) {
  m_process->Messages().Send(command);
  return m_process->Messages().Receive(TimeLimit(60s)).value_or("no answer");
}

bool CacheApp::Quit() {
  m_process->Messages().Send("quit");
  return m_process->Wait(TimeLimit(60s)) == 0;
}

void CacheApp::Kill() {
  m_process->Kill();
  // Waits for the killed process to be gone, so that the caller can go on with the folder.
  m_process->Wait(TimeLimit(10s));
}

}  // namespace Test
}  // namespace Kx
