#pragma once
// One fog and alpha-test variant of every program class the shader pack
// holds. "Float" programs take float texture coordinates, the others
// normalised 16-bit ones. The alpha-test variants exist only for nine of
// the fifteen programs (Create leaves the other fields empty).
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapShdr4003.h"
#include "RenderEngine/Renderers/KxMapShdr4203.h"
#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "RenderEngine/Renderers/KxMapShdrU202Traffic.h"
#include "RenderEngine/Renderers/KxMapShdrU202TrafficTerrain.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffset.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffsetTerrain.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapShdrU233.h"

template <bool fogActive, bool ATActive>
struct KxMapShaderSet {
  template <template <bool, bool> class T>
  using Ptr = std::shared_ptr<T<fogActive, ATActive>>;

  // Creates the set's programs; none loads before its first use.
  void Create(const std::shared_ptr<IKxMapResourceProxy>& proxy,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& ri) {
    const bool full = !ATActive;
    m_U202VectorOffset = KxMapShdrU202VectorOffset<fogActive, ATActive>::Create(proxy, ri, false);
    m_U202VectorOffsetTerrain =
        KxMapShdrU202VectorOffsetTerrain<fogActive, ATActive>::Create(proxy, ri, false);
    m_U202Traffic = KxMapShdrU202Traffic<fogActive, ATActive>::Create(proxy, ri, false);
    m_U202TrafficFloat = KxMapShdrU202Traffic<fogActive, ATActive>::Create(proxy, ri, true);
    m_U202TrafficTerrain =
        KxMapShdrU202TrafficTerrain<fogActive, ATActive>::Create(proxy, ri, false);
    m_0203 = KxMapShdr0203<fogActive, ATActive>::Create(proxy, ri);
    m_U203 = KxMapShdrU203<fogActive, ATActive>::Create(proxy, ri, false);
    m_U233 = KxMapShdrU233<fogActive, ATActive>::Create(proxy, ri);
    m_4203 = KxMapShdr4203<fogActive, ATActive>::Create(proxy, ri);
    if (!full) return;
    m_U202VectorOffsetFloat =
        KxMapShdrU202VectorOffset<fogActive, ATActive>::Create(proxy, ri, true);
    m_U202VectorOffsetTerrainFloat =
        KxMapShdrU202VectorOffsetTerrain<fogActive, ATActive>::Create(proxy, ri, true);
    m_U202TrafficTerrainFloat =
        KxMapShdrU202TrafficTerrain<fogActive, ATActive>::Create(proxy, ri, true);
    m_U203Float = KxMapShdrU203<fogActive, ATActive>::Create(proxy, ri, true);
    m_4003 = KxMapShdr4003<fogActive, ATActive>::Create(proxy, ri);
    m_U003 = KxMapShdrU003<fogActive, ATActive>::Create(proxy, ri);
  }

  // Drops the set's references; the programs live on while renderers hold them.
  void Drop() { *this = KxMapShaderSet(); }

  // Calls f with every program of the set that exists.
  template <class F>
  void ForEach(F&& f) const {
    auto call = [&f](const auto& program) {
      if (program) f(*program);
    };
    call(m_U202VectorOffset);
    call(m_U202VectorOffsetFloat);
    call(m_U202VectorOffsetTerrain);
    call(m_U202VectorOffsetTerrainFloat);
    call(m_U202Traffic);
    call(m_U202TrafficFloat);
    call(m_U202TrafficTerrain);
    call(m_U202TrafficTerrainFloat);
    call(m_0203);
    call(m_U203);
    call(m_U203Float);
    call(m_U233);
    call(m_4203);
    call(m_4003);
    call(m_U003);
  }

  Ptr<KxMapShdrU202VectorOffset> m_U202VectorOffset;
  Ptr<KxMapShdrU202VectorOffset> m_U202VectorOffsetFloat;
  Ptr<KxMapShdrU202VectorOffsetTerrain> m_U202VectorOffsetTerrain;
  Ptr<KxMapShdrU202VectorOffsetTerrain> m_U202VectorOffsetTerrainFloat;
  Ptr<KxMapShdrU202Traffic> m_U202Traffic;
  Ptr<KxMapShdrU202Traffic> m_U202TrafficFloat;
  Ptr<KxMapShdrU202TrafficTerrain> m_U202TrafficTerrain;
  Ptr<KxMapShdrU202TrafficTerrain> m_U202TrafficTerrainFloat;
  Ptr<KxMapShdr0203> m_0203;
  Ptr<KxMapShdrU203> m_U203;
  Ptr<KxMapShdrU203> m_U203Float;
  Ptr<KxMapShdrU233> m_U233;
  Ptr<KxMapShdr4203> m_4203;
  Ptr<KxMapShdr4003> m_4003;
  Ptr<KxMapShdrU003> m_U003;
};
