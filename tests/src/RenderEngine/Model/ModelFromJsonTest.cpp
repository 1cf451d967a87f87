/*
 * Checks how JSON text becomes a shape Model, and how the ids of a shape model result travel
 * through JSON. The fixture tests build a document around one member or one defect, pass it to
 * modelFromJsonText() and look at the shapes or at the captured log line. Bad structure refuses
 * the whole document, while odd attribute values are converted or clamped and a bad texture name
 * is merely dropped. The last test stands outside the fixture and reads the refusal from the
 * reason argument instead of the log.
 */
#include "RenderEngine/Model/ModelFromJson.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>

#include "RenderEngine/Model/Model.h"
#include "foundation/Topic.h"
#include "support/LogCapture.h"
#include "support/ShapeModelJson.h"

using Kx::openGLMap::eCoordType_None;
using Kx::openGLMap::eShapeType;
using Kx::openGLMap::eShapeType_Polygon;
using Kx::openGLMap::eShapeType_Polyline;
using Kx::openGLMap::Model;
using Kx::openGLMap::modelFromJsonText;
using Kx::openGLMap::ShapeAttributes;
using Kx::Test::LogCapture;

namespace {

using Kx::Test::kShapeAttributeMembers;
using Kx::Test::ShapeJson;
using Kx::Test::ShapeModelJson;

// One shape of one point, with the case's attribute members.
std::string Document(const std::string& members, const std::string& type = "1") {
  // The type is inserted as raw JSON text, so a case can pass a fraction, true or a quoted string
  // as well as a number.
  return ShapeModelJson({ShapeJson(type, {{1, 2, 3}}, members)});
}

std::shared_ptr<Model> Read(const std::string& text) { return modelFromJsonText(text); }

class ModelFromJsonTest : public ::testing::Test {
 protected:
  // Refusals are logged as errors and dropped texture names as warnings, so both topics need at
  // least the warning level for LogCapture to see them.
  void SetUp() override {
    Kx::Foundation::Topic("Model").SetLevel(Kx::Foundation::LogLevel_Warning);
    Kx::Foundation::Topic("KxMapConfigData").SetLevel(Kx::Foundation::LogLevel_Warning);
  }

  // The attributes of the one shape of Document(members).
  static ShapeAttributes Attributes(const std::string& members) {
    auto model = Read(Document(members));
    // The count is checked before front() is called, since front() on an empty list is undefined.
    if (!model || model->GetProjectedShapes().size() != 1) {
      ADD_FAILURE() << "not read: " << members;
      return ShapeAttributes("none");
    }
    // Returned by value, so the attributes outlive the model, which is released when this function
    // ends.
    return model->GetProjectedShapes().front().attributes;
  }
};

TEST_F(ModelFromJsonTest, ShapesAndTheirTypes) {
  auto empty = Read(R"({"shapes": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->GetProjectedShapes().empty());
  EXPECT_EQ(eCoordType_None, empty->GetCoordType());

  // Only an integer part of 0 makes a polygon; true reads 1, a string 0.
  const std::pair<const char*, eShapeType> types[] = {
      {"1", eShapeType_Polyline},   {"2", eShapeType_Polyline},    {"-1", eShapeType_Polyline},
      {"0", eShapeType_Polygon},    {"-0.5", eShapeType_Polygon},  {"true", eShapeType_Polyline},
      {"\"1\"", eShapeType_Polygon}, {"1e300", eShapeType_Polyline},
  };
  // The number is cut towards zero before the comparison, so -0.5 counts as 0 and makes a polygon,
  // while -1 does not. 1e300 fits no integer type but still has to come out as nonzero.
  for (const auto& [type, expected] : types) {
    auto model = Read(Document("", type));
    ASSERT_TRUE(model) << type;
    ASSERT_EQ(1u, model->GetProjectedShapes().size());
    EXPECT_EQ(expected, model->GetProjectedShapes().front().type) << type;
    EXPECT_EQ("style", model->GetProjectedShapes().front().attributes.GetStyleName());
  }

  // Shapes in document order; a shape with an empty path stays, without points.
  auto two = Read(ShapeModelJson({ShapeJson("0", {}), ShapeJson("1", {{0, 0, 0}, {0, 1, 0}})}));
  ASSERT_TRUE(two);
  // Kept in a local variable so that both shapes are read from the same list.
  const auto shapes = two->GetProjectedShapes();
  ASSERT_EQ(2u, shapes.size());
  EXPECT_EQ(eShapeType_Polygon, shapes.front().type);
  EXPECT_TRUE(shapes.front().points->empty());
  EXPECT_EQ(2u, shapes.back().points->size());
}

TEST_F(ModelFromJsonTest, AttributeValues) {
  // Each case adds its members to a document that is otherwise complete. Colours are packed as
  // 0xRRGGBB with alpha fixed at 255: 16711680 is 0xFF0000, pure red, and 256 sets green to 1.
  // Member names match without regard to case, as "COLOR" shows. The stretch factor is read under
  // the spelling "scretchFactor", and the other spelling leaves it at 1.
  const struct {
    const char* members;
    std::function<void(const ShapeAttributes&)> check;
  } cases[] = {
      {R"("color": 16711680)", [](const ShapeAttributes& a) {
         EXPECT_EQ(KxMapColor(255, 0, 0, 255), a.GetColor());
         EXPECT_TRUE(a.IsColorSet());
       }},
      {R"("color": 256)", [](const ShapeAttributes& a) { EXPECT_EQ(KxMapColor(0, 1, 0, 255), a.GetColor()); }},
      {R"("color": 2130771712)",  // 0x7F00FF00: the bits above 23 are ignored
       [](const ShapeAttributes& a) { EXPECT_EQ(KxMapColor(0, 255, 0, 255), a.GetColor()); }},
      {R"("COLOR": 255)", [](const ShapeAttributes& a) { EXPECT_EQ(KxMapColor(0, 0, 255, 255), a.GetColor()); }},
      {R"("lineWidth": 2.9)", [](const ShapeAttributes& a) { EXPECT_EQ(2.0f, a.GetLineWidth()); }},
      {R"("textureResourceWidth": 100.7)", [](const ShapeAttributes& a) { EXPECT_EQ(100u, a.GetTextureWidth()); }},
      {R"("scretchFactor": 0.5)", [](const ShapeAttributes& a) { EXPECT_EQ(0.5f, a.GetStretchFactor()); }},
      {R"("stretchFactor": 0.25)", [](const ShapeAttributes& a) { EXPECT_EQ(1.0f, a.GetStretchFactor()); }},
      // Not a number: 0; true: 1 where an integer is read, else 0.
      {R"("lineWidth": "3")", [](const ShapeAttributes& a) { EXPECT_EQ(0.0f, a.GetLineWidth()); }},
      {R"("textureResourceHeight": true)", [](const ShapeAttributes& a) { EXPECT_EQ(1u, a.GetTextureHeight()); }},
      {R"("lineWidth": true)", [](const ShapeAttributes& a) { EXPECT_EQ(1.0f, a.GetLineWidth()); }},
      {R"("scretchFactor": true)", [](const ShapeAttributes& a) { EXPECT_EQ(0.0f, a.GetStretchFactor()); }},
      {R"("color": [1])", [](const ShapeAttributes& a) { EXPECT_EQ(KxMapColor(0, 0, 0, 255), a.GetColor()); }},
      {"", [](const ShapeAttributes& a) { EXPECT_EQ("", a.GetTextureName()); }},
      {R"("textureResourceName": "sub/tree.png")",
       [](const ShapeAttributes& a) { EXPECT_EQ("sub/tree.png", a.GetTextureName()); }},
      // Numbers beyond the target types clamp to their ranges.
      {R"("textureResourceWidth": -5, "scretchFactor": 1e300, "color": 1e20, "lineWidth": 1e300)",
       [](const ShapeAttributes& a) {
         EXPECT_EQ(0u, a.GetTextureWidth());
         EXPECT_EQ(FLT_MAX, a.GetStretchFactor());
         // Clamping to the largest 32-bit value, signed or unsigned, leaves the low 24 bits all
         // ones, which is white. The negative case below ends with those bits all zero, which is
         // black.
         EXPECT_EQ(KxMapColor(255, 255, 255, 255), a.GetColor());
         // Line widths lose their fraction, 2.9 becoming 2, yet this one reaches FLT_MAX. The
         // whole part is therefore not squeezed through a 32-bit integer on its way to the float.
         EXPECT_EQ(FLT_MAX, a.GetLineWidth());
       }},
      {R"("textureResourceHeight": 1e10, "scretchFactor": -1e300, "color": -1e20, "lineWidth": -1e300)",
       [](const ShapeAttributes& a) {
         EXPECT_EQ(UINT32_MAX, a.GetTextureHeight());
         EXPECT_EQ(-FLT_MAX, a.GetStretchFactor());
         EXPECT_EQ(KxMapColor(0, 0, 0, 255), a.GetColor());
         EXPECT_EQ(-FLT_MAX, a.GetLineWidth());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    c.check(Attributes(c.members));
  }
}

TEST_F(ModelFromJsonTest, InvalidDocumentsAreRefused) {
  // A complete attribute object, so that a case using it is refused for its own defect and not for
  // a missing attribute member.
  const std::string attribute = std::string("{") + kShapeAttributeMembers + "}";
  const struct {
    std::string text;
    const char* named;  // what the error line names
  } cases[] = {
      {"not json", "no document"},
      {"[1]", "not a JSON object"},
      {"{}", "\"shapes\""},
      {R"({"shapes": {}})", "\"shapes\" is not an array"},
      {R"({"shapes": [1]})", "shapes[0] is not an object"},
      {R"({"shapes": [{"type": 1, "attribute": )" + attribute + "}]}", "\"path\""},
      {R"({"shapes": [{"path": [], "attribute": )" + attribute + "}]}", "\"type\""},
      {R"({"shapes": [{"type": 1, "path": []}]})", "\"attribute\""},
      {R"({"shapes": [{"type": 1, "path": {}, "attribute": )" + attribute + "}]}", "\"path\" is not an array"},
      {R"({"shapes": [{"type": 1, "path": [], "attribute": 5}]})", "\"attribute\" is not an object"},
      {R"({"shapes": [{"type": 1, "path": [{"lon": 2, "alt": 3}], "attribute": )" + attribute + "}]}", "\"lat\""},
      {R"({"shapes": [{"type": 1, "path": [{"lat": 1, "alt": 3}], "attribute": )" + attribute + "}]}", "\"lon\""},
      {R"({"shapes": [{"type": 1, "path": [{"lat": 1, "lon": 3}], "attribute": )" + attribute + "}]}", "\"alt\""},
      {R"({"shapes": [{"type": 1, "path": [1], "attribute": )" + attribute + "}]}", "path[0] is not an object"},
      {R"({"shapes": [{"type": 1, "path": [], "attribute": {"color": 1}}]})", "\"scretchFactor\""},
      {Document(R"("textureResourceName": 5)"), "\"textureResourceName\" is not a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    EXPECT_FALSE(Read(c.text));
    const auto texts = log.Texts();
    // A refusal logs exactly one line, so reading stops at the first defect and does not report
    // the same document again further up.
    ASSERT_EQ(1u, texts.size());
    // The prefix is the same for every refusal. The part that differs tells which member or array
    // element was at fault, and the next check looks for it.
    EXPECT_NE(std::string::npos, texts[0].find("Error(Model): Shape model refused: ")) << texts[0];
    EXPECT_NE(std::string::npos, texts[0].find(c.named)) << texts[0];
  }
}

TEST_F(ModelFromJsonTest, TextureNamesThatLeaveTheResourceFolderAreDropped) {
  // The names cover a step to the parent, a path that enters a folder and then climbs out past it,
  // a backslash as separator, and a URL. In the raw string the two backslashes are a JSON escape
  // for one.
  const char* const refused[] = {R"(../x.png)", R"(a/../../x.png)", R"(..\\x.png)", R"(http://host/x.png)"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    LogCapture log;
    // The shape itself must still be read, because Attributes() records a failure when the
    // document is refused. Only the name becomes empty, and a warning is logged.
    EXPECT_EQ("", Attributes(std::string(R"("textureResourceName": ")") + name + "\"").GetTextureName());
    EXPECT_TRUE(log.Contains("Warning(KxMapConfigData): KxMapConfigData: refused texture name \""));
  }
}

}  // namespace

TEST(ShapeModelTexts, TheHostsTextsAreReadUpToTheirFirstNulAndResultsRoundTrip) {
  // Refusals are provoked on purpose here and checked through the reason, so the topic is silenced
  // for the length of this test.
  const Kx::Test::TopicLevelScope quiet("Model", Kx::Foundation::LogLevel_Disabled);
  std::string reason;
  EXPECT_FALSE(modelFromJsonText("{\"shapes\": [", &reason));
  // Text that does not parse and text that parses but has the wrong structure give different
  // reasons, so a caller can tell the two apart.
  EXPECT_EQ("the text is not JSON", reason);
  EXPECT_FALSE(modelFromJsonText("{\"other\": 1}", &reason));
  EXPECT_EQ("the document describes no shape model", reason);
  const std::string whole = Document("");
  // The NUL is added as a one-character string, because a NUL inside a literal would end the text
  // there. Without the stop at that NUL, the trailing bytes would make the document invalid JSON.
  const auto read = modelFromJsonText(whole + std::string(1, '\0') + "trailing bytes", &reason);
  ASSERT_TRUE(read);
  EXPECT_EQ(1u, read->GetProjectedShapes().size());

  using Kx::openGLMap::shapeModelResultFromJson;
  // INT32_MIN is the edge of the range, so the round trip shows that writing and reading lose
  // neither the sign nor the last digit.
  const auto ids = shapeModelResultFromJson(Kx::openGLMap::shapeModelResultJson(INT32_MIN, 7));
  ASSERT_TRUE(ids);
  EXPECT_EQ(INT32_MIN, ids->modelId);
  EXPECT_EQ(7, ids->canvasId);
  const auto clamped = shapeModelResultFromJson(R"({"modelId": 1e300, "canvasId": -1e300})");
  ASSERT_TRUE(clamped);
  // Out-of-range ids are clamped to the nearest limit and the result is still accepted.
  EXPECT_EQ(INT32_MAX, clamped->modelId);
  EXPECT_EQ(INT32_MIN, clamped->canvasId);
  // In contrast to clamping, a missing id, an id given as a string, or a document that is no
  // object yields no result at all.
  for (const char* refused : {"not json", R"({"modelId": 1})", R"({"modelId": "1", "canvasId": 2})", "[1, 2]"}) {
    EXPECT_FALSE(shapeModelResultFromJson(refused)) << refused;
  }
}
