/*
 * Checks the engine's version string and the ordering and default values of its annotation search
 * results.
 */
#include "RenderEngine/IKxMapEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Equal addresses show that both calls return a reference to the same string, not to separate
// copies.
TEST(IKxMapEngine, VersionIsOneProcessWideString) {
  const std::string& version = IKxMapEngine::GetVersionNumber();
  EXPECT_EQ(version, "2.6 Dev");
  EXPECT_EQ(&IKxMapEngine::GetVersionNumber(), &version);
}

// Picking results sort nearest first by their distance alone; equal distances
// keep their order in a stable sort.
TEST(IKxMapEngine, SearchResultsOrderByDistance) {
  // The eye distance falls as the distance grows, so sorting by it instead would reverse the order
  // and fail the test.
  auto result = [](float distance, unsigned long long id) {
    IKxMapEngine::AnnotationSearchResult r;
    r.m_distance = distance;
    r.m_eyeDistance = 100.0f - distance;
    r.m_pickable = std::make_shared<IKxMapEngine::Pickable>(id);
    return r;
  };
  std::vector<IKxMapEngine::AnnotationSearchResult> results = {result(5, 1), result(0, 2), result(5, 3),
                                                              result(FLT_MAX, 4), result(2.5f, 5)};
  // Ids 1 and 3 share distance 5; only a stable sort guarantees that 1 stays ahead of 3.
  std::stable_sort(results.begin(), results.end());
  std::vector<unsigned long long> ids;
  for (const auto& r : results) ids.push_back(r.m_pickable->GetID());
  EXPECT_EQ(ids, (std::vector<unsigned long long>{2, 5, 1, 3, 4}));

  // A result without a measured distance defaults to FLT_MAX, so it sorts behind nearer ones.
  const IKxMapEngine::AnnotationSearchResult unmeasured;
  EXPECT_EQ(unmeasured.m_distance, FLT_MAX);
  EXPECT_EQ(unmeasured.m_layer, IKxMapEngine::eAnnotationLayer_NoLayer);
  EXPECT_EQ(unmeasured.m_annotation, nullptr);
}

}  // namespace
