/*
 * Tests the configuration tree itself: JSON documents are flattened into entries under dotted
 * keys, later documents are merged over them, and handles given out by lookups follow the changes.
 * Objects and arrays have no entry of their own; an array is known by its ".count" and numbered
 * elements, and several tests check which of these stay or go when a value and an array replace
 * each other. No schema is attached, so the type checks and messages seen here are the tree's own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Ignores whether the text was merged, so tests that care call ExtendFromJSON themselves.
void Merge(KxMapConf& conf, const std::string& text) { conf.ExtendFromJSON(Bytes(text)); }

// The key must hold a number: the handle is dereferenced without a check.
double D(const KxMapConf& conf, const std::string& key) { return *conf.GetParam<double>(key); }

// Finds exact entries; the key of an array or object is not among them.
bool Has(const KxMapConf& conf, const std::string& key) {
  auto keys = conf.Keys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(KxMapConf, NestedObjectsAndArraysGiveDottedKeys) {
  KxMapConf conf(R"({"view":{"danger_cone":{"enabled":true}},
                     "edge":{"default":{"width1":[1,2,3]}},
                     "grid":[[1,2],{"m":"x"}],
                     "comment raster_zoom_bias":"text"})");
  EXPECT_TRUE(*conf.GetParam<bool>("view.danger_cone.enabled"));
  EXPECT_EQ(D(conf, "edge.default.width1.count"), 3);
  EXPECT_EQ(D(conf, "edge.default.width1.2"), 3);
  EXPECT_FALSE(Has(conf, "edge.default.width1"));
  EXPECT_EQ(D(conf, "grid.0.1"), 2);
  EXPECT_EQ(D(conf, "grid.0.count"), 2);
  EXPECT_EQ(*conf.GetParam<std::string>("grid.1.m"), "x");
  EXPECT_EQ(D(conf, "grid.count"), 2);
  EXPECT_EQ(*conf.GetParam<std::string>("comment raster_zoom_bias"), "text");
}

// An empty object leaves no value, yet the object is there: a style taking
// every value from its group's defaults.
TEST(KxMapConf, EmptyObjectsAreObjectsWithoutValues) {
  KxMapConf conf(R"({"styles": {"quiet": {}, "loud": {"size": 2}, "nested": {"inner": {}}}, "flat": 1})");
  Merge(conf, R"({"styles": {"later": {}, "was_empty": {}}})");
  Merge(conf, R"({"styles": {"was_empty": 3}})");
  // The three are "styles.loud.size", "flat" and "styles.was_empty".
  EXPECT_EQ(conf.Size(), 3u) << "no entry for an empty object";
  const struct {
    const char* key;
    bool object;
  } cases[] = {{"styles", true},          {"styles.quiet", true},       {"styles.loud", true},
               {"styles.nested", true},   {"styles.nested.inner", true}, {"styles.later", true},
               {"styles.was_empty", false}, {"styles.missing", false},  {"flat", false},
               {"styles.quie", false},    {"styles.loud.size", false}};
  // "styles.quie" guards against a bare prefix match: a name has to match up to a dot or to its
  // end.
  for (const auto& c : cases) EXPECT_EQ(conf.HoldsObject(c.key), c.object) << c.key;
  // Names come sorted, and "was_empty" is still a child though it now holds a value and is no
  // object.
  EXPECT_EQ(conf.ChildNames("styles"),
            (std::vector<std::string>{"later", "loud", "nested", "quiet", "was_empty"}));
  EXPECT_EQ(conf.ChildNames("styles.nested"), std::vector<std::string>{"inner"});
  EXPECT_TRUE(conf.ChildNames("styles.quiet").empty());
}

TEST(KxMapConf, TopLevelBareValueAndArray) {
  KxMapConf value("42");
  EXPECT_EQ(D(value, ""), 42);
  KxMapConf array("[true,false]");
  // The root's key is empty, so an element's key is a dot and its index. The constructor takes
  // such roots, while ExtendFromJSON refuses them.
  EXPECT_TRUE(*array.GetParam<bool>(".0"));
  EXPECT_EQ(D(array, ".count"), 2);
}

TEST(KxMapConf, ValueOverArrayAndArrayOverValue) {
  KxMapConf conf(R"({"a":[1,2]})");
  Merge(conf, R"({"a":3})");
  EXPECT_EQ(D(conf, "a"), 3);
  // Elements and count must go with the list, or a reader could find both forms under one key.
  EXPECT_FALSE(Has(conf, "a.0"));
  EXPECT_FALSE(Has(conf, "a.1"));
  EXPECT_FALSE(Has(conf, "a.count"));

  Merge(conf, R"({"a":[7]})");
  EXPECT_FALSE(Has(conf, "a"));
  EXPECT_EQ(D(conf, "a.0"), 7);
  EXPECT_EQ(D(conf, "a.count"), 1);

  // An empty array only sets the count; the removal of a single value happens at element 0.
  KxMapConf empty(R"({"e":5})");
  Merge(empty, R"({"e":[]})");
  EXPECT_EQ(D(empty, "e"), 5);
  EXPECT_EQ(D(empty, "e.count"), 0);
}

TEST(KxMapConf, ShorterArrayOverLongerKeepsTheTail) {
  KxMapConf conf(R"({"k":[1,2,3,4,5]})");
  Merge(conf, R"({"k":[9,8,7]})");
  EXPECT_EQ(D(conf, "k.0"), 9);
  EXPECT_EQ(D(conf, "k.2"), 7);
  EXPECT_EQ(D(conf, "k.count"), 3);
  // Old values past the count stay as entries, so a reader has to stop at "k.count" and not probe
  // for keys.
  EXPECT_EQ(D(conf, "k.3"), 4);
  EXPECT_EQ(D(conf, "k.4"), 5);
  // A single value then erases the elements under the count only, as before.
  Merge(conf, R"({"k":1})");
  EXPECT_FALSE(Has(conf, "k.0"));
  EXPECT_FALSE(Has(conf, "k.2"));
  EXPECT_FALSE(Has(conf, "k.count"));
  // The count was 3 by then, so indices 0 to 2 go and index 3 stays.
  EXPECT_TRUE(Has(conf, "k.3"));
}

TEST(KxMapConf, PlantedHugeCountIsRemovedWithoutWalkingTheNumbers) {
  // A loop up to 1e15 would practically not end, so the removal has to go by the entries that
  // exist: "0" and "12" are numbers under the count, "x" is not.
  KxMapConf conf(R"({"k":{"count":1e15,"0":1,"12":2,"x":3}})");
  Merge(conf, R"({"k":true})");
  EXPECT_TRUE(*conf.GetParam<bool>("k"));
  EXPECT_FALSE(Has(conf, "k.count"));
  EXPECT_FALSE(Has(conf, "k.0"));
  EXPECT_FALSE(Has(conf, "k.12"));
  EXPECT_TRUE(Has(conf, "k.x"));
}

TEST(KxMapConf, KeysBelowElementsStayWhenAnArrayIsReplaced) {
  KxMapConf conf(R"({"k":[{"m":1},[2]]})");
  Merge(conf, R"({"k":0})");
  // Removal takes a number directly below the key and nothing deeper, so values inside an element
  // object or a nested array stay.
  EXPECT_TRUE(Has(conf, "k.0.m"));
  EXPECT_TRUE(Has(conf, "k.1.0"));
  EXPECT_FALSE(Has(conf, "k.count"));
}

TEST(KxMapConf, HandlesFollowLaterMergesAndSetParam) {
  KxMapConf conf(R"({"view":{"default_eye_distance":100,"name":"a","flag":false}})");
  auto eye = conf.GetParam<double>("view.default_eye_distance");
  auto name = conf.GetParam<std::string>("view.name");
  auto flag = conf.GetParam<bool>("view.flag");
  Merge(conf, R"({"view":{"default_eye_distance":250,"name":"b","flag":"1"}})");
  EXPECT_EQ(*eye, 250);
  EXPECT_EQ(*name, "b");
  EXPECT_TRUE(*flag);
  EXPECT_TRUE(conf.SetParam<double>("view.default_eye_distance", 7));
  EXPECT_EQ(*eye, 7);

  // A handle whose entry was erased keeps its last value.
  Merge(conf, R"({"view":{"default_eye_distance":[1]}})");
  EXPECT_EQ(*eye, 7);
}

// Merges that change what the tree holds count; merges of what it holds
// already, bad text and run-time settings do not.
TEST(KxMapConf, DocumentRevisionCountsTheMergesThatChangeTheTree) {
  KxMapConf conf(R"({"a": 1, "s": "x", "b": true, "list": [1, 2]})");
  EXPECT_EQ(conf.DocumentRevision(), 0u) << "the document the tree is made of";
  // Rows build on one another: "quiet" changes the tree the first time and not the second. Texts
  // that convert to the value already held, such as "1" for 1, count as no change.
  const struct {
    const char* text;
    bool changes;
  } merges[] = {
      {R"({"a": 1, "s": "x", "b": true, "list": [1, 2]})", false},
      {R"({"b": "true", "a": "1"})", false},
      {"{not json", false},
      {R"({"a": null})", false},
      {R"({"a": 2})", true},
      {R"({"s": "y"})", true},
      {R"({"b": "0"})", true},
      {R"({"new": 1})", true},
      {R"({"list": [1, 2, 3]})", true},
      {R"({"list": 5})", true},
      {R"({"quiet": {}})", true},
      {R"({"quiet": {}})", false},
  };
  uint64_t revision = 0;
  for (const auto& merge : merges) {
    Merge(conf, merge.text);
    // One merge adds one, however many entries it changes: the longer list adds an element and
    // alters the count, yet counts once.
    revision += merge.changes ? 1 : 0;
    EXPECT_EQ(conf.DocumentRevision(), revision) << merge.text;
  }
  ASSERT_TRUE(conf.SetParam<double>("a", 9));
  EXPECT_EQ(conf.DocumentRevision(), revision) << "a setting is no document";
}

TEST(KxMapConf, TextConversionsOntoTypedEntries) {
  KxMapConf conf(R"({"b":false,"d":1,"s":"x"})");
  LogCapture capture;
  struct Case {
    const char* doc;
    bool b;
    double d;
  } cases[] = {
      {R"({"b":"true","d":" 2.5"})", true, 2.5},
      {R"({"b":"TRUE","d":"3 "})", true, 2.5},  // neither converts: unchanged, nothing logged
      {R"({"b":"0","d":""})", false, 2.5},
      {R"({"b":"yes","d":"-1e2"})", false, -100},
  };
  // The expected values carry over from row to row, as a text that does not convert leaves the
  // entry alone. For numbers a leading blank is accepted and a trailing one is not.
  for (const Case& c : cases) {
    Merge(conf, c.doc);
    EXPECT_EQ(*conf.GetParam<bool>("b"), c.b) << c.doc;
    EXPECT_EQ(D(conf, "d"), c.d) << c.doc;
  }
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(KxMapConf, KindMismatchMessages) {
  KxMapConf conf(R"({"d":1.5,"s":"x","b":true})");
  LogCapture capture;
  Merge(conf, R"({"d":true,"s":3})");
  EXPECT_EQ(D(conf, "d"), 1.5);
  EXPECT_EQ(*conf.GetParam<std::string>("s"), "x");
  EXPECT_FALSE(conf.GetParam<bool>("missing"));
  EXPECT_FALSE(conf.GetParam<double>("s"));
  EXPECT_FALSE(conf.SetParam<double>("missing", 1));
  EXPECT_FALSE(Has(conf, "missing"));
  EXPECT_FALSE(conf.SetParam<bool>("d", true));
  // In these messages "expected" is the type asked for or brought by the document, and "found" the
  // one stored. The letters are the Itanium C++ ABI's type codes: b is bool, d is double, Ss is
  // std::string.
  std::vector<std::string> expected = {
      "LogLevel_Warning(KxMapConf): KxMapConf::ExtendParse(\"d\"): expected type: b, found: d\n",
      "LogLevel_Warning(KxMapConf): KxMapConf::ExtendParse(\"s\"): expected type: d, found: Ss\n",
      "LogLevel_Error(KxMapConf): KxMapConf::GetParam(\"missing\"): not found\n",
      "LogLevel_Error(KxMapConf): KxMapConf::GetParam(\"s\"): expected type: d, found: Ss\n",
      "LogLevel_Error(KxMapConf): KxMapConf::SetParam(\"missing\"): no such parameter\n",
      "LogLevel_Error(KxMapConf): KxMapConf::SetParam(\"d\"): expected type: b, found: d\n",
  };
  EXPECT_EQ(capture.Texts(), expected);
}

TEST(KxMapConf, OptionalLookupsAndParameterObjects) {
  KxMapConf conf(R"({"s":"x"})");
  LogCapture capture;
  EXPECT_FALSE(conf.GetParamOpt<bool>("missing").has_value());
  EXPECT_TRUE(capture.Lines().empty());
  // A wrong type is told apart from a missing key: the optional is filled, but the handle in it is
  // empty and an error is logged.
  auto wrong = conf.GetParamOpt<bool>("s");
  ASSERT_TRUE(wrong.has_value());
  EXPECT_FALSE(*wrong);
  EXPECT_EQ(capture.Texts().back(),
            "LogLevel_Error(KxMapConf): KxMapConf::GetParamOpt(\"s\"): expected type: b, found: Ss\n");

  // The test compares this pointer and does not read through it, so an int can stand for the
  // object. The deleter must cast back to int, the type that was allocated.
  auto first = std::shared_ptr<KxMapGroupIconParams>(reinterpret_cast<KxMapGroupIconParams*>(new int(1)),
                                                     [](KxMapGroupIconParams* p) { delete reinterpret_cast<int*>(p); });
  auto second = std::shared_ptr<KxMapGroupIconParams>(reinterpret_cast<KxMapGroupIconParams*>(new int(2)),
                                                      [](KxMapGroupIconParams* p) { delete reinterpret_cast<int*>(p); });
  EXPECT_TRUE(conf.CreateParam("group", first));
  EXPECT_FALSE(conf.CreateParam("group", second));
  EXPECT_EQ(capture.Texts().back(),
            "LogLevel_Error(KxMapConf): KxMapConf::CreateParam(\"group\"): parameter already exists\n");
  auto stored = conf.GetParamOpt<KxMapGroupIconParams>("group");
  ASSERT_TRUE(stored.has_value());
  // The same pointer comes back, so the tree shares the object, and the refused second call left
  // it in place.
  EXPECT_EQ(stored->get(), first.get());
  Merge(conf, R"({"group":"text"})");
  EXPECT_EQ(capture.Texts().back(),
            "LogLevel_Warning(KxMapConf): KxMapConf::SetOrCreateParam(\"group\"): attempt to set a: "
            "20KxMapGroupIconParams from: \"text\"\n");
  EXPECT_FALSE(conf.GetParamOpt<double>("group").value());
}

// A host's document is one object or nothing of it is merged; within it,
// the last of two members of one name stands, as JSON readers keep it, and
// a null changes nothing.
TEST(KxMapConf, AHostsDocumentIsOneObjectOrNothing) {
  KxMapConf conf(R"({"a":1})");
  const size_t before = conf.Size();
  for (const char* bad : {"{\"a\":", "", "nonsense", "{\"a\" 2}", "{\"a\":2} and more words", "{\"a\":2}}",
                          "{\"a\":2}{\"a\":3}", "null", "[1]", "42"}) {
    EXPECT_FALSE(conf.ExtendFromJSON(Bytes(bad))) << bad;
  }
  // Checked after the loop, so a valid leading part, such as the object in front of "and more
  // words", is shown not to have been merged.
  EXPECT_EQ(conf.Size(), before);
  EXPECT_EQ(D(conf, "a"), 1);
  EXPECT_TRUE(conf.ExtendFromJSON(Bytes(R"({"a":3,"a":4,"n":null})")));
  EXPECT_EQ(D(conf, "a"), 4);
  EXPECT_FALSE(Has(conf, "n"));
  Merge(conf, R"({"a":null})");
  EXPECT_EQ(D(conf, "a"), 4);
}

TEST(KxMapConf, BufferWithoutTerminatorIsReadWithinItsBounds) {
  // The bytes sit at the very end of a heap block, so a read past them is
  // caught by AddressSanitizer.
  const std::string text = R"({"edge":{"w":[1,2]},"x":12)";  // no closing brace: incomplete
  for (const std::string& doc : {text, text + "}"}) {
    std::vector<char> bytes(doc.begin(), doc.end());
    // Asks for spare capacity to be dropped, so that the byte after the text lies outside the
    // block.
    bytes.shrink_to_fit();
    KxMapConf conf("{}");
    conf.ExtendFromJSON(bytes);
    if (doc.back() == '}') {
      EXPECT_EQ(D(conf, "x"), 12);
    } else {
      // The cut-off text has complete members before its end, and none of them is merged.
      EXPECT_EQ(conf.Size(), 0u);
    }
  }
}

TEST(KxMapConf, LongArraysAndDeepDocumentsMergeWithoutRecursion) {
  std::string doc = "{\"k\":[";
  const int n = 200000;
  for (int i = 0; i < n; ++i) doc += i ? ",1" : "1";
  doc += "]}";
  KxMapConf conf(doc.c_str());
  EXPECT_EQ(D(conf, "k.count"), n);
  Merge(conf, R"({"k":0})");
  // 200000 elements and the count make 200001 entries, and the single 0 replaces them all.
  EXPECT_EQ(conf.Size(), 1u);
}

TEST(KxMapConf, ConcurrentMergesAndHandleReadsAreRaceFree) {
  KxMapConf conf(R"({"d":0,"s":"start","b":false})");
  auto d = conf.GetParam<double>("d");
  auto s = conf.GetParam<std::string>("s");
  auto b = conf.GetParam<bool>("b");
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i)
      Merge(conf, "{\"d\":" + std::to_string(i) + ",\"s\":\"value " + std::to_string(i) + "\",\"b\":" +
                      (i % 2 ? "true" : "false") + "}");
  });
  double last = 0;
  for (int i = 0; i < 2000; ++i) {
    double now = *d;
    // One writer merges rising numbers, so the reader may miss some but must not see one go back.
    EXPECT_GE(now, last);
    last = now;
    EXPECT_FALSE(s.Get().empty());
    (void)*b;
  }
  writer.join();
  EXPECT_EQ(*d, 1999);
  EXPECT_EQ(*s, "value 1999");
}

TEST(KxMapConf, HelperFunctions) {
  EXPECT_EQ(KxMapAppendIndex("edge.default.width1", 16), "edge.default.width1.16");
  EXPECT_EQ(KxMapValueCountAddress("k"), "k.count");
  EXPECT_EQ(KxMapConf::ConfigurationTopic().GetName(), "KxMapConf");
  EXPECT_EQ(KxMapDoubleFromString("  -3.5e1"), -35.0);
  // A number must use up the whole text, and a bool takes no blank even in front, unlike the
  // number above.
  EXPECT_FALSE(KxMapDoubleFromString("1.0x"));
  EXPECT_FALSE(KxMapBoolFromString(" true"));
}

}  // namespace
