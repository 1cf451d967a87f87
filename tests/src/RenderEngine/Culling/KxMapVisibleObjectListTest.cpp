#include "RenderEngine/Culling/KxMapVisibleObjectList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"
#include "CullTestObjects.h"

using Kx::Test::LogCapture;
using Kx::Test::MakeViewConf;
using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

namespace {

// A shown label with this text, layer and priority.
Presentation Label(const char* text, float priority, eKxMapLayer layer = eKxMapLayer(1)) {
  auto object = Kx::Test::RectObject(0, 0, 1, 1, priority, "street_labels");
  if (*text) object->SetCheckSum(KxMapCRC(text));
  object->SetAnnotationLayer(layer);
  return Kx::Test::Place(object);
}

class KxMapVisibleObjectListTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapConf> m_conf = MakeViewConf();
  KxMapVisibleObjectList m_list{m_conf};
  const KxMapCullRank m_rank;
};

TEST_F(KxMapVisibleObjectListTest, DuplicateContestWithLimitOne) {
  // Of equal priorities the one the rank puts first wins, shown or not:
  // here the one made first.
  const Presentation earlier = Label("Main Street", 5);
  const Presentation five = Label("Main Street", 5);
  m_list.push_back(five);
  EXPECT_TRUE(m_list.isDuplicate(Label("Main Street", 5), m_rank)) << "ranks after the one shown";
  EXPECT_FALSE(m_list.isDuplicate(earlier, m_rank)) << "ranks before the one shown";
  EXPECT_FALSE(m_list.isDuplicate(Label("Main Street", 6), m_rank));
  EXPECT_FALSE(m_list.isDuplicate(Label("Main Street", 5, eKxMapLayer(2)), m_rank)) << "another layer is another key";
  EXPECT_FALSE(m_list.isDuplicate(Label("Side Street", 1), m_rank));
  EXPECT_FALSE(m_list.isDuplicate(m_list.begin(), m_rank)) << "alone within its limit";

  const Presentation six = Label("Main Street", 6);
  m_list.push_back(six);
  EXPECT_EQ(1u, m_list.CountMapSize());
  EXPECT_TRUE(m_list.isDuplicate(m_list.begin(), m_rank)) << "the 5 loses its place";
  EXPECT_FALSE(m_list.isDuplicate(std::next(m_list.begin()), m_rank));

  // A later change of the limit applies at the next test.
  m_conf->SetParam<double>("cull.road_label_count", 2);
  EXPECT_FALSE(m_list.isDuplicate(m_list.begin(), m_rank));
}

TEST_F(KxMapVisibleObjectListTest, LimitZeroAndNullChecksums) {
  m_conf->SetParam<double>("cull.road_label_count", 0);
  m_list.push_back(Label("Main Street", 5));
  EXPECT_TRUE(m_list.isDuplicate(m_list.begin(), m_rank)) << "alone, but over a limit of 0";
  EXPECT_TRUE(m_list.isDuplicate(Label("Main Street", 5), m_rank));
  EXPECT_FALSE(m_list.isDuplicate(Label("Main Street", 5.5f), m_rank));
  EXPECT_FALSE(m_list.isDuplicate(Label("Other", 1), m_rank)) << "a key nobody shows";

  // No checksum: listed and counted by count(), never keyed, never a
  // duplicate.
  m_list.push_back(Label("", 1));
  m_list.push_back(Label("", 1));
  EXPECT_EQ(3u, m_list.count());
  EXPECT_EQ(1u, m_list.CountMapSize());
  EXPECT_FALSE(m_list.isDuplicate(Label("", 1), m_rank));
  EXPECT_FALSE(m_list.isDuplicate(std::prev(m_list.end()), m_rank));

  m_list.push_back(nullptr);
  EXPECT_EQ(3u, m_list.count()) << "an empty pointer is ignored";

  m_list.clear();
  EXPECT_EQ(0u, m_list.count());
  EXPECT_EQ(0u, m_list.CountMapSize());
  EXPECT_FALSE(m_list.isDuplicate(Label("Main Street", 5), m_rank));
}

// The copies a candidate that is no duplicate puts beyond the limit: those
// it ranks before, the last first, as many as it pushes over. A limit that
// is no whole number allows its whole part, for candidates as for copies
// shown.
TEST_F(KxMapVisibleObjectListTest, ACandidateDisplacesTheCopiesItOutranksBeyondTheLimit) {
  struct Case {
    double limit;
    std::vector<float> shown;  // priorities of the copies shown
    float candidate;
    bool duplicate;
    std::vector<float> displaced;
  };
  for (const Case& c : {Case{1, {5}, 6, false, {5}}, Case{1, {5}, 4, true, {}}, Case{2, {5, 3}, 6, false, {3}},
                        Case{2, {5, 3}, 4, false, {3}}, Case{2, {5}, 6, false, {}}, Case{3, {5, 3, 4}, 9, false, {3}},
                        Case{1.5, {5}, 4, true, {}}, Case{1.5, {5}, 6, false, {5}}, Case{0, {5, 2}, 6, false, {2, 5}}}) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", candidate " + std::to_string(c.candidate));
    m_conf->SetParam<double>("cull.road_label_count", c.limit);
    m_list.clear();
    for (float priority : c.shown) m_list.push_back(Label("Main Street", priority));
    const Presentation candidate = Label("Main Street", c.candidate);
    EXPECT_EQ(c.duplicate, m_list.isDuplicate(candidate, m_rank));
    std::vector<float> displaced;
    for (const auto* copy : m_list.Displaced(*candidate, m_rank)) displaced.push_back(copy->CullObjectModel()->GetPriority());
    EXPECT_EQ(c.displaced, displaced);
  }
  EXPECT_TRUE(m_list.Displaced(*Label("Side Street", 9), m_rank).empty()) << "a text nobody shows";
}

TEST_F(KxMapVisibleObjectListTest, RemovingKeepsTheCountAndLogsEachChange) {
  Kx::Test::TopicLevelScope level("KxMapVisibleObjectList", Kx::Foundation::LogLevel_Info);
  LogCapture capture;
  m_list.pop_front();
  EXPECT_TRUE(capture.Texts().empty()) << "nothing to pop";

  m_list.push_back(Label("A", 2));
  m_list.push_back(Label("B", 3));
  m_list.push_back(Label("A", 4));
  EXPECT_TRUE(capture.Contains("push_back: visible count: 3\t count map size: 2"));

  // The front survives a re-test: popped and pushed back, still counted once.
  const Presentation front = m_list.front();
  m_list.pop_front();
  EXPECT_TRUE(capture.Contains("pop_front: visible count: 2\t count map size: 2"));
  m_list.push_back(front);
  EXPECT_EQ(2u, m_list.CountMapSize());

  // B is now first; removing the last object of its key erases the key.
  auto it = m_list.remove(m_list.begin());
  EXPECT_TRUE(capture.Contains("remove: visible count: 2\t count map size: 1"));
  it = m_list.remove(it);
  it = m_list.remove(it);
  EXPECT_EQ(m_list.end(), it) << "removing the last element returns the end";
  EXPECT_EQ(0u, m_list.CountMapSize());

  // Taken out by identity, and counted no more.
  const Presentation a = Label("A", 2);
  m_list.push_back(a);
  EXPECT_EQ(a, m_list.take(*a));
  EXPECT_FALSE(m_list.take(*a)) << "no longer listed";
  EXPECT_EQ(0u, m_list.CountMapSize());
}

// The list finds the listed presentations that may overlap one, in list
// order, and only those: wherever they stand now (a rebuild moves them),
// and never one taken out; a rotation keeps every one found, and a change
// of what is listed is noted where it happened.
TEST_F(KxMapVisibleObjectListTest, NearFindsWhatMayOverlapInListOrderWhereverItStandsNow) {
  const KxMapCamera camera = Kx::Test::MakeTestCamera();
  auto at = [&](float x, float y) {
    auto presentation = std::make_shared<KxMapCullObjectPresentation>(Kx::Test::AtPoint(x, y, 0.05f));
    presentation->Rebuild(camera);
    return presentation;
  };
  const Presentation a = at(0.0f, 0.0f), b = at(0.08f, 0.0f), c = at(0.5f, 0.5f), far = at(-0.9f, -0.9f);
  for (const Presentation& p : {c, b, a, far}) m_list.push_back(p);
  m_list.TakeChanges();
  const std::map<const KxMapCullObjectPresentation*, std::string> names = {
      {a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}, {far.get(), "far"}};
  auto near = [&](const Presentation& p) {
    std::string found;
    for (const Presentation* listed : m_list.Near(*p)) found += names.at(listed->get());
    return found;
  };
  EXPECT_EQ("ba", near(a)) << "in list order, itself among them";
  EXPECT_EQ("c", near(c));

  // c moves next to a: found there, no more where it stood.
  c->CullObjectModel()->SetPositionDM5(Kx::math::Point3<double>(-0.08, 0.0, 0.0));
  c->Rebuild(camera);
  EXPECT_EQ("cba", near(a));
  EXPECT_EQ("", near(at(0.5f, 0.5f)));
  const auto moved = m_list.TakeChanges();
  ASSERT_EQ(2u, moved.size()) << "where it stood and where it stands";

  // Rotated to the back, b is found after a.
  m_list.Rotate();
  m_list.Rotate();
  EXPECT_EQ("ab", near(b));
  EXPECT_TRUE(m_list.TakeChanges().empty()) << "a rotation changes nothing shown";

  EXPECT_EQ(b, m_list.take(*b));
  EXPECT_FALSE(m_list.Lists(*b));
  EXPECT_EQ("ac", near(a));
  EXPECT_EQ(1u, m_list.TakeChanges().size());
  // A rebuild of one no longer listed moves nothing in the list.
  b->Rebuild(camera);
  EXPECT_TRUE(m_list.TakeChanges().empty());
  EXPECT_EQ(nullptr, m_list.take(*b));
}

TEST(KxMapVisibleObjectListConfTest, RemovedLimitReadsOne) {
  const KxMapCullRank m_rank;
  Kx::Test::TopicLevelScope level("KxMapVisibleObjectList", Kx::Foundation::LogLevel_Warning);
  LogCapture capture;
  KxMapVisibleObjectList list(MakeViewConf(R"({"cull":{"road_label_count":[2,3]}})"));
  EXPECT_EQ(1u, capture.Count("\"cull.road_label_count\" is missing or not a number; using the built-in value 1"));
  list.push_back(Label("Main Street", 5));
  EXPECT_TRUE(list.isDuplicate(Label("Main Street", 5), m_rank));
  list.push_back(Label("Main Street", 6));
  EXPECT_TRUE(list.isDuplicate(list.begin(), m_rank));
}

}  // namespace
