#pragma once
// The containers in which a view keeps the host's annotations, by layer.
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"

class KxMapAnnotation2D;
class KxMapAnnotation3D;
class KxMapAnnotationModel;
class KxMapAnnotationScreen;
class KxMapBillboardLabelBuilder;
class KxMapTexture;

using KxMapAnnotation2DLayers = std::map<eKxMapLayer, std::set<std::shared_ptr<KxMapAnnotation2D>>>;
// 3D annotations grouped by the texture they draw with.
using KxMapAnnotation3DLayers =
    std::map<eKxMapLayer, std::map<std::shared_ptr<KxMapTexture>, std::set<std::shared_ptr<KxMapAnnotation3D>>>>;
using KxMapAnnotationModelLayers = std::map<eKxMapLayer, std::set<std::shared_ptr<KxMapAnnotationModel>>>;
// Screen annotations ordered by their drawing priority.
using KxMapAnnotationScreenLayers = std::map<eKxMapLayer, std::multimap<float, std::shared_ptr<KxMapAnnotationScreen>>>;
// Where each filed screen annotation is: its layer and its entry there, so
// that one is removed without a search of its layer.
using KxMapAnnotationScreenEntries =
    std::unordered_map<const KxMapAnnotationScreen*,
                       std::pair<eKxMapLayer, KxMapAnnotationScreenLayers::mapped_type::iterator>>;
using KxMapAnnotationBillboardLabelLayers =
    std::map<eKxMapLayer, std::set<std::shared_ptr<KxMapBillboardLabelBuilder>>>;
