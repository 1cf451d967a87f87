#pragma once
// One host annotation as the host's thread prepared it, handed by value to
// the queued call that files it in its view's canvas. At most one of the
// four annotation fields is set; with none the preparation failed.
#include <memory>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"

class KxMapAnnotation2D;
class KxMapAnnotation3D;
class KxMapAnnotationScreen;
class KxMapBillboardLabelBuilder;
class KxMapTexture;

struct KxMapAnnotationPackage {
  std::shared_ptr<KxMapAnnotationScreen> screenAnnotation;
  std::shared_ptr<KxMapTexture> texture;
  std::shared_ptr<KxMapAnnotation3D> annotation3D;
  float screenOrderKey = 0;  // the screen annotation's biased priority
  std::shared_ptr<KxMapAnnotation2D> annotation2D;
  std::shared_ptr<KxMapBillboardLabelBuilder> billboardLabel;
  eKxMapLayer layer = eKxMapLayer_NoLayer;
  const IKxMapEngine::Annotation* handle = nullptr;
  std::shared_ptr<const IKxMapEngine::Pickable> pickable;

  bool Empty() const { return !screenAnnotation && !annotation3D && !annotation2D && !billboardLabel; }
};
