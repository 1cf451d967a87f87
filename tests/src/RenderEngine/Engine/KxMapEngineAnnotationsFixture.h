#pragma once
// The engine-annotation tests' fixture: an engine with one view and its
// canvas, on a resource folder of the tests' own graphics and models.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "support/ImageFixtures.h"
#include "support/ViewFixture.h"

using Annotation = IKxMapEngine::Annotation;
using View = IKxMapEngine::View;

constexpr eKxMapLayer kLayer = eKxMapLayer(40);

class KxMapEngineAnnotationsTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    WriteIcon("pin.png");
    WriteIcon("flag.png");
    m_view = MakeView(m_engine->GetDefaultConfig(), 320, 480);
    ASSERT_TRUE(m_view);
    m_canvas = m_engine->ViewIdToCanvas(m_view);
    m_engine->Update(0.1f);
  }

  // A 2 x 2 opaque icon below textures/.
  static void WriteIcon(const std::string& name) {
    Kx::Test::PngImageSpec spec;
    spec.width = spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGBA;
    spec.rows = Kx::Test::Bytes(2 * 2 * 4, 0x80);
    const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
    WriteResource("textures/" + name, std::string(png.begin(), png.end()));
  }

  // Annotation parameters of the default style, of a type, on kLayer.
  KxMapAnnotationParams Params(eKxMapAnnotationType type, const std::string& icon = "pin.png",
                               eKxMapLayer layer = kLayer) {
    KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(m_view, "default");
    params.SetAnnotationType(type).SetAnnotationLayer(layer).SetIconName(icon);
    params.SetIconWidth(16).SetIconHeight(16).SetLatitudeLongitude(37.38, -122.0);
    return params;
  }

  static std::shared_ptr<const IKxMapEngine::Pickable> Pick(unsigned long long id) {
    return std::make_shared<const IKxMapEngine::Pickable>(id);
  }

  KxMapAnnotationUtils& Registry() { return *m_engine->AnnotationUtils(); }

  // Runs frames until the condition holds; false after ten seconds.
  template <typename Condition>
  bool FramesUntil(const Condition& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      m_engine->UpdateAndRender(0.01f);
      std::this_thread::yield();
    }
    return true;
  }

  const View* m_view = nullptr;
  std::shared_ptr<KxMapCanvas> m_canvas;
};
