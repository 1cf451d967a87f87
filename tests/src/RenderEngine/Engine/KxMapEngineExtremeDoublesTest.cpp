// Extreme and non-finite numbers from the host, through the engine interface
// as the host sends them, with whole frames on the real device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "support/FrameFixture.h"

using Kx::Test::FrameFixture;
using View = IKxMapEngine::View;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kExtremes = {1e300, -1e300, kInf, -kInf, kNaN, 0.0, -1.0};

// The resident set of the process, in bytes.
long long ResidentBytes() {
  long long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool Finite(const KxMapCamera& camera) {
  const KxMapCameraAttributes& a = camera.GetAttributes();
  const Kx::math::DM5Position& o = a.GetOrigin();
  if (!AllFinite({o.X(), o.Y(), o.ElevationMeters(), a.GetFov(), a.GetBiasedZoom(), a.GetDistance(), a.GetRange(),
                  a.GetHeading(), a.GetDeclination(), a.GetVerticalOffsetFactor(), a.GetHorizontalOffsetFactor(),
                  a.GetAnnotationScale2D(), a.GetAnnotationScale3D(), camera.GetNearClipPlane(),
                  camera.GetFarClipPlane()}))
    return false;
  for (float v : camera.GetCameraMatrix().m)
    if (!std::isfinite(v)) return false;
  for (float v : camera.GetProjectionMatrixPtr()->m)
    if (!std::isfinite(v)) return false;
  return true;
}

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What a runaway would pass within one frame (gigabytes), far above the
// ordinary churn of 33 frames. Under AddressSanitizer freed blocks stay
// resident in its quarantine (256 MB by default) before they are reused.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kGrowthBound = (48ll + 256ll) << 20;
#else
constexpr long long kGrowthBound = 48ll << 20;
#endif

class KxMapEngineExtremeDoublesTest : public FrameFixture {
 protected:
  // 30 frames after the call, from 3 frames before it: the process grows by a
  // few tens of MB at most, the tree of tiles stays small, and the cameras
  // and the view's state stay finite. The view is deleted.
  void CheckAfterCall(const std::function<void(const View*)>& call) {
    const View* view = MakeView();
    ASSERT_TRUE(view);
    Frames(view, 3);
    const long long before = ResidentBytes();
    call(view);
    Frames(view, 30);

    EXPECT_LT(ResidentBytes() - before, kGrowthBound);
    const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
    EXPECT_LE(canvas->ViewingAlgorithm()->NodeCount(), 2 * 4 * KxMapViewingAlgorithm::kMaxNodesPerWalk + 1);
    EXPECT_TRUE(Finite(canvas->CameraManager()->GetMasterCamera()));
    EXPECT_TRUE(Finite(canvas->CameraManager()->GetSlaveCamera()));
    IKxMapEngine::EngineState s;
    ASSERT_TRUE(m_engine->GetViewState(view, s));
    EXPECT_TRUE(AllFinite({s.m_latitude, s.m_longitude, s.m_heading, s.m_height, s.m_fieldOfView, s.m_declination,
                           s.m_zoom}));
    EXPECT_TRUE(m_engine->DeleteView(view));
  }
};

// Each double parameter at each extreme: a value that is not finite is
// refused, any other is held to the parameter's range.
TEST_F(KxMapEngineExtremeDoublesTest, NoDoubleParameterRunsAwayWithMemoryOrTheCamera) {
  for (int p = 0; p < IKxMapEngine::eParameterDouble_Count; ++p) {
    const auto parameter = IKxMapEngine::eParameterDouble(p);
    for (double value : kExtremes) {
      SCOPED_TRACE("parameter " + std::to_string(p) + " = " + Text(value));
      CheckAfterCall([&](const View* view) {
        double old = 0.0;
        const bool had = m_engine->GetDouble(view, parameter, old);
        const bool stored = m_engine->SetDouble(view, parameter, value);
        double read = 0.0;
        if (!std::isfinite(value)) {
          EXPECT_FALSE(stored);
          if (had) EXPECT_TRUE(m_engine->GetDouble(view, parameter, read) && read == old) << "changed to " << read;
        } else if (stored) {
          ASSERT_TRUE(m_engine->GetDouble(view, parameter, read));
          EXPECT_TRUE(std::isfinite(read));
          EXPECT_LT(std::fabs(read), 1e8) << "held to its range";
        }
      });
      if (HasFatalFailure()) return;
    }
  }
}

// The host's other ways of handing the camera a number: a number that is not
// finite (as the call's type holds it) is refused, any other is taken and
// leaves the view sound.
TEST_F(KxMapEngineExtremeDoublesTest, CameraCallsRefuseNumbersThatAreNotFinite) {
  using Call = std::function<bool(IKxMapEngine&, const View*, double)>;
  const auto touch = [](IKxMapEngine& e, const View* v, double x) {
    e.HandleTouchEvent(v, IKxMapEngine::eTouchEvent_Begin, 10, 10, 1.0f);
    const bool taken = e.HandleTouchEvent(v, IKxMapEngine::eTouchEvent_Move, 20, 20, float(x));
    e.HandleTouchEvent(v, IKxMapEngine::eTouchEvent_End, 20, 20, 1.0f);
    return taken;
  };
  const struct {
    const char* name;
    bool asFloat;  // the call takes the number as a float
    Call call;
  } calls[] = {
      {"LookAt latitude", false, [](IKxMapEngine& e, const View* v, double x) { return e.LookAt(v, x, 0, 0); }},
      {"LookAt longitude", false, [](IKxMapEngine& e, const View* v, double x) { return e.LookAt(v, 0, x, 0); }},
      {"LookAt heading", true, [](IKxMapEngine& e, const View* v, double x) { return e.LookAt(v, 0, 0, float(x)); }},
      {"SetZoomLevel", true, [](IKxMapEngine& e, const View* v, double x) { return e.SetZoomLevel(v, float(x)); }},
      {"SetZoomLevel at a pixel", true,
       [](IKxMapEngine& e, const View* v, double x) {
         double latitude = 0, longitude = 0;
         return e.SetZoomLevel(v, float(x), 10, 10, latitude, longitude);
       }},
      {"ShowRegion", false,
       [](IKxMapEngine& e, const View* v, double x) { return e.ShowRegion(v, x, 0, 1, x, 0, 0, 64, 64); }},
      {"CalcRegion", false,
       [](IKxMapEngine& e, const View* v, double x) {
         float zoom = 0;
         double latitude = 0, longitude = 0;
         return e.CalcRegion(v, 1, x, x, 1, 0, 0, 64, 64, zoom, latitude, longitude, false);
       }},
      {"HandleTouchEvent zoom value", true, touch},
      {"HandleMultiTouchEvent", true,
       [](IKxMapEngine& e, const View* v, double x) {
         const Kx::math::Point2<float> a(10.0f, 10.0f), b(float(x), 40.0f);
         e.HandleMultiTouchEvent(v, 1, IKxMapEngine::eTouchEvent_Begin, a, Kx::math::Point2<float>(40.0f, 40.0f));
         return e.HandleMultiTouchEvent(v, 2, IKxMapEngine::eTouchEvent_Move, a, b);
       }},
      {"SetDoubleArray 3D declination", false,
       [](IKxMapEngine& e, const View* v, double x) {
         return e.SetDoubleArray(v, IKxMapEngine::eParameterDouble_Declination3D, {{-1, x}});
       }},
      {"SetDoubleArray 3D declination level", false,
       [](IKxMapEngine& e, const View* v, double x) {
         return e.SetDoubleArray(v, IKxMapEngine::eParameterDouble_Declination3D, {{3, x}});
       }},
      {"SetTransitionTime", true,
       [](IKxMapEngine& e, const View* v, double x) { return e.SetTransitionTime(v, float(x)); }},
  };
  for (const auto& c : calls) {
    for (double value : kExtremes) {
      SCOPED_TRACE(std::string(c.name) + " " + Text(value));
      const bool finite = c.asFloat ? std::isfinite(float(value)) : std::isfinite(value);
      CheckAfterCall([&](const View* view) { EXPECT_EQ(finite, c.call(*m_engine, view, value)); });
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
