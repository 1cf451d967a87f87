/*
 * Stores copies of a landmark's position, style and name beside the base model's geometry.
 */
#include "RenderEngine/Model/KxMapLandmarkModel.h"

KxMapLandmarkModel::KxMapLandmarkModel(const Kx::math::Point3<double>& position, const KxMapLandmarkParams& params,
                                       const std::string& name)
    : m_position(position), m_params(params), m_name(name) {}
