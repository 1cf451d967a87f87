#include "RenderEngine/Proxy/KxMapDataRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A request's life outlasts what it holds: a requester waiting for it finds
// nothing of its own still held by a request going on another thread. The
// request itself expires before its members go.
TEST(KxMapDataRequestTest, ItsLifeEndsOnlyOnceWhatItHeldIsGone) {
  struct Held {
    std::function<void()> onGone;
    ~Held() { onGone(); }
  };
  struct Request : KxMapDataRequest {
    void SetRequestResult(eKxMapRequestResult) override {}
    Held held;
  };
  auto request = std::make_shared<Request>();
  const std::weak_ptr<const void> life = request->Life();
  const std::weak_ptr<Request> observed = request;
  bool lifeEndedFirst = true, requestExpiredFirst = false;
  request->held.onGone = [&] {
    lifeEndedFirst = life.expired();
    requestExpiredFirst = observed.expired();
  };
  request.reset();
  EXPECT_FALSE(lifeEndedFirst);
  EXPECT_TRUE(life.expired());
  EXPECT_TRUE(requestExpiredFirst) << "watching the request alone is not enough";
}

}  // namespace
