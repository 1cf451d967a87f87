/*
 * Turns annotation parameters into two things: an icon quad in pixels around its anchor, and a
 * cull object that holds the placement and display settings. The constructor does nearly all the
 * work, choosing the cull object by layer and type, filling it, then wrapping it in the
 * presentation through which it is reached afterwards. GetVBO later converts the quad to a buffer
 * once, and AttachPickable passes the pickable on to the same cull object.
 */
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/MatrixBuilders.h"

using Kx::math::Matrix;
using Kx::math::Point2;
using Kx::math::Point3;

namespace {

// The cull object that places the annotation, by layer and style.
std::shared_ptr<KxMapCullObject> MakeCullObject(const KxMapAnnotationParams& params,
                                                const std::shared_ptr<KxMapVehicle>& vehicle) {
  // The layer is tested before the type and position, so a vehicle annotation ignores both. The
  // vehicle pointer is used in this branch alone.
  if (params.GetAnnotationLayer() == eKxMapLayer_Vehicle)
    return std::make_shared<KxMapVehicleAnnotationCullObject>(vehicle, 0.0f, "vehicle");
  const Point3<double> p = Kx::math::latLonToGlobal(params.GetLatitudeDegrees(), params.GetLongitudeDegrees(),
                                                    params.GetHeightMeters());
  const std::string& group = params.GetCullImmunityGroupName();
  switch (params.GetAnnotationType()) {
    case eKxMapAnnotationType_Fixed: {
      const auto& own = params.GetFixedAnnotationRotationMatrix();
      // The parameters' own rotation wins; the shared default stands in when there is none.
      return std::make_shared<KxMapFixedAnnotationCullObject>(
          p, 1.0f, group, own ? *own : KxMapAnnotation3D::DefaultFixedRotation());
    }
    case eKxMapAnnotationType_Billboard:
      return std::make_shared<KxMapBillboardAnnotationCullObject>(p, 1.0f, group);
    case eKxMapAnnotationType_Splatted:
      return std::make_shared<KxMapSplattedAnnotationCullObject>(p, 1.0f, group, params.GetRotation());
    case eKxMapAnnotationType_Sprite:
      return std::make_shared<KxMapSpriteAnnotationCullObject>(p, 1.0f, group);
    default:
      // The canvas makes 3D annotations of the first four types only.
      assert(!"a 3D annotation of types 0 to 3");
      // With NDEBUG defined the assert vanishes and any other type is placed as a sprite, while
      // m_style still reports the type that was given.
      return std::make_shared<KxMapSpriteAnnotationCullObject>(p, 1.0f, group);
  }
}

}  // namespace

// The icon's x and y are the anchor's offset from its left and bottom edges. A 40 x 50 icon with
// offset (20, 0) gets left -20, right 20, bottom 0, top 50. Values become float before the
// negation and subtraction, so edges can go below zero whatever integer type they came from.
KxMapAnnotation3D::KxMapAnnotation3D(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                     const KxMapAnnotationParams& params,
                                     const std::shared_ptr<KxMapVehicle>& vehicle,
                                     const std::shared_ptr<KxMapTexture>& texture, const std::string& name)
    : m_left(-static_cast<float>(params.GetIconX())),
      m_right(static_cast<float>(params.GetIconWidth()) - static_cast<float>(params.GetIconX())),
      m_bottom(-static_cast<float>(params.GetIconY())),
      m_top(static_cast<float>(params.GetIconHeight()) - static_cast<float>(params.GetIconY())),
      m_layer(params.GetAnnotationLayer()),
      m_style(params.GetAnnotationType()),
      m_rotation(params.GetRotation()),
      m_vertices(std::make_shared<std::vector<VertexType>>()),
      m_iconTexture(std::make_shared<IconTextureInfo>(
          texture, name, static_cast<float>(params.GetTexCoordLeft()), static_cast<float>(params.GetTexCoordBottom()),
          static_cast<float>(params.GetTexCoordRight()), static_cast<float>(params.GetTexCoordTop()))),
      m_renderInterface(renderInterface) {
  const std::shared_ptr<KxMapCullObject> cullObject = MakeCullObject(params, vehicle);
  cullObject->SetAlwaysShow(params.AlwaysVisible());
  cullObject->SetProjectionStyle(eKxMapProjectionStyle_2DAnd3D);
  cullObject->SetAnnotationLayer(m_layer);
  cullObject->SetTransitionDuration(static_cast<float>(params.GetAnimationTime()));
  cullObject->SetCullDistance(params.GetCullDistance());
  cullObject->SetTransitionType(params.GetAnimationType());

  // A triangle strip in the order top right, top left, bottom right, bottom left. Here y points
  // up, so v = 1 goes with the larger y, unlike the quad of a 2D annotation.
  addVertex(*m_vertices, Point3<float>(m_right, m_top, 0), Point2<float>(1, 1));
  addVertex(*m_vertices, Point3<float>(m_left, m_top, 0), Point2<float>(0, 1));
  addVertex(*m_vertices, Point3<float>(m_right, m_bottom, 0), Point2<float>(1, 0));
  addVertex(*m_vertices, Point3<float>(m_left, m_bottom, 0), Point2<float>(0, 0));
  // The bounds come from the vertices themselves, so the rectangle used for culling matches the
  // quad that is drawn. This must follow the four addVertex calls and cannot move past the first
  // GetVBO, which releases the list.
  const auto bounds = KxMapFindBounds(*m_vertices, 0, static_cast<unsigned>(m_vertices->size()));
  cullObject->AddRect(Kx::math::OrientedBoundingRect<float>(bounds.first, bounds.second));

  cullObject->SetSuperGroupParams(params.SuperGroupPtr());
  m_cullObjectPresentation = std::make_shared<KxMapCullObjectPresentation>(cullObject);
}

const std::shared_ptr<KxMapAnnotation3D::VBO>& KxMapAnnotation3D::GetVBO() {
  // The list is filled only in the constructor, so this branch runs once and later calls return
  // the same buffer.
  if (m_vertices) {
    m_vbo = std::make_shared<VBO>(m_renderInterface, m_vertices);
    m_vertices.reset();
  }
  return m_vbo;
}

void KxMapAnnotation3D::AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  m_pickable = pickable;
  assert(m_cullObjectPresentation && "m_cullObjectPresentation");
  // The presentation shares the cull object set up in the constructor, so the pickable reaches
  // that very object; m_pickable keeps a second reference for GetPickable.
  m_cullObjectPresentation->CullObjectModel()->SetPickable(pickable);
}

// A function-local static is initialised once even when several threads make annotations at the
// same time, and the returned reference stays valid until the program ends. Local x is unchanged,
// and a point 50 up the icon, (0, 50, 0), turns to (0, 0, -50).
const Matrix<float>& KxMapAnnotation3D::DefaultFixedRotation() {
  // Forward along north, up pointing down into the map.
  static const Matrix<float> s_rotation = Matrix<float>::buildRotate(
      Kx::math::Rotate<float>{Kx::math::Vec<3, float>(0, 1, 0), Kx::math::Vec<3, float>(0, 0, -1)});
  return s_rotation;
}
