// A model's vertices read out into a builder's lists.
#include "RenderEngine/Model/KxMapModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kx::math::Point2;
using Kx::math::Point3;

TEST(KxMapModelTest, VerticesPairPositionsWithColoursOrTextureCoordinates) {
  KxMapModel model;
  for (int i = 0; i < 3; ++i) model.AddVertex(Point3<float>(float(i), 2.0f, 3.0f), KxMapColor(10, 20, 30, 40));
  // Two more positions, paired with texture coordinates only.
  model.AddVertex(Point3<float>(7.0f, 8.0f, 9.0f), Point2<float>(0.5f, 1.0f));
  model.AddVertex(Point3<float>(7.0f, 8.0f, 9.0f), Point2<float>(0.5f, 1.0f));

  auto coloured = std::make_shared<std::vector<KxMapModel::ColouredVertex>>();
  model.MoveToBuffer(coloured);
  ASSERT_EQ(3u, coloured->size());  // five positions, three colours
  EXPECT_EQ(10, (*coloured)[2].GetColor(0));
  EXPECT_EQ(40, (*coloured)[2].GetColor(3));
  EXPECT_EQ(2.0f, (*coloured)[2].GetCoord(0));
  // The model keeps its vertices: a second read appends them again.
  model.MoveToBuffer(coloured);
  EXPECT_EQ(6u, coloured->size());

  // Textured vertices pair by index too: positions 0 and 1 with the two
  // texture coordinates.
  auto textured = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
  model.MoveToBuffer(textured);
  ASSERT_EQ(2u, textured->size());
  EXPECT_EQ(16383, (*textured)[0].GetTexCoord(0));
  EXPECT_EQ(32767, (*textured)[0].GetTexCoord(1));
  EXPECT_EQ(0.0f, (*textured)[0].GetCoord(0));

  KxMapModel plain;
  plain.AddVertex(Point3<float>(1.0f, 1.0f, 1.0f), KxMapColor(1, 1, 1, 1));
  textured->clear();
  plain.MoveToBuffer(textured);
  EXPECT_TRUE(textured->empty());
  plain.MoveToBuffer(std::shared_ptr<std::vector<KxMapModel::TexturedVertex>>());
  EXPECT_EQ(nullptr, plain.GetTexture());
}

}  // namespace
