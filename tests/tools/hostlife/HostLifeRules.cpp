/*
 * Judges the engine after each host frame against what the model says the host asked, and gathers
 * what fails. The frame's times and the log come first, as they count even without a context; then
 * come the views' states and copies, the camera and the pins, and now and then the counts of
 * objects and memory. Each check reports through Fail, the camera's and pins' by a callback, so a
 * run ends with one entry for each broken rule. The bounds on GL objects and memory are measured
 * from the first complete picture, and are not judged before it.
 */
#include "HostLifeRules.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "PlacedCopies.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "render/RenderScene.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

namespace {

using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

// Bytes the heap hands out, over every arena (glibc sums them) and the
// blocks it maps on its own.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes of the process in memory: also what the GL driver and the
// libraries map outside the heap.
size_t Resident() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts in pages, its second field being the resident ones: 1000 pages of 4096 bytes are
  // 4096000 bytes. When the file cannot be read the result is 0, which breaks no bound.
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

// The two callbacks hold `this`, so the camera's and pins' failures land in this object's list,
// and it must stay where it was built.
HostLifeRules::HostLifeRules(Tools::SceneHost& host, HostLifeModel& model, bool frameWall)
    : m_host(host),
      m_model(model),
      m_frameBound(kFrameSeconds * double(TimeLimit(std::chrono::seconds(1)).count())),
      m_judgeFrameWall(frameWall),
      m_camera(host, model, [this](const std::string& rule, const std::string& text) { Fail(rule, text); }),
      m_pins(host, model, [this](const std::string& rule, const std::string& text) { Fail(rule, text); }) {}

HostLifeRules::~HostLifeRules() = default;

// Only the first failure of a rule keeps its frame and text; later ones, from another view too,
// just add to its count. A rule that fails in frames 40, 41 and 42 is one entry for frame 40,
// printed with "(and 2 more)".
void HostLifeRules::Fail(const std::string& rule, const std::string& text) {
  for (Failure& failure : m_failures) {
    if (failure.rule != rule) continue;
    ++failure.count;
    return;
  }
  m_failures.push_back(
      Failure{rule, m_model.frame, text + (m_model.playing.empty() ? "" : "; playing " + m_model.playing), 1});
}

std::string HostLifeRules::Text() const {
  std::ostringstream text;
  for (const Failure& failure : m_failures) {
    text << failure.rule << " frame " << failure.frame << ": " << failure.text;
    if (failure.count > 1) text << " (and " << failure.count - 1 << " more)";
    text << "\n";
  }
  return text.str();
}

std::vector<HostLifeView> HostLifeRules::Views() const {
  auto& engine = dynamic_cast<KxMapEngine&>(m_host.Engine());
  std::vector<HostLifeView> views;
  const auto add = [&](const std::string& name, const IKxMapEngine::View* view, int index) {
    // A view that is null, as the overview may be, or that has no canvas is left out, so the
    // checks can use `canvas` without testing it.
    if (const std::shared_ptr<KxMapCanvas> canvas = view ? engine.ViewIdToCanvas(view) : nullptr)
      views.push_back(HostLifeView{name, view, canvas, index});
  };
  add("main view", m_host.View(), 0);
  add("overview", m_model.overview, 1);
  return views;
}

void HostLifeRules::AfterFrame(float dt, const HostLifeFrameWatch::Times& times, const HostLifeFrameWatch& watch) {
  CheckFrame(times, watch);
  if (const std::string fault = m_log.TakeFault(); !fault.empty()) Fail("log-lines", fault);
  // A frame without a context draws nothing and runs nothing the host
  // asked for.
  const std::vector<HostLifeView> views = Views();
  if (views.empty() || m_model.withoutContext) return;
  for (const HostLifeView& view : views) {
    CheckViewState(view);
    CheckCopies(view, dt);
  }
  m_camera.AfterFrame(views, dt);
  m_pins.AfterFrame(views, dt);
  // The counts walk whole lists, so they are taken at frames 0, 30, 60 and so on. One that falls
  // in a lost context is skipped, not made up for later.
  if (m_model.frame % 30 == 0) CheckBounds(*views.front().canvas);
}

void HostLifeRules::CheckFrame(const HostLifeFrameWatch::Times& times, const HostLifeFrameWatch& watch) {
  m_longestCpu = std::max(m_longestCpu, times.cpu);
  m_walls.push_back(times.Own());
  if (times.Own() > m_longestWall) {
    m_longestWall = times.Own();
    // Naming the samples' functions is dear: only where frames are judged.
    if (m_judgeFrameWall) m_longestWaits = watch.Waits();
  }
  std::ostringstream text;
  text << "the host frame took " << times.wall * 1000.0 << " ms of wall time, " << times.runQueue * 1000.0
       << " ms of it waiting for a core, and " << times.cpu * 1000.0 << " ms of the host thread's CPU (bound "
       << m_frameBound * 1000.0 << " ms)";
  // CPU time is judged in every run, wall time only when asked for.
  if (times.cpu > m_frameBound) Fail("frame-cpu", text.str());
  if (m_judgeFrameWall && times.Own() > m_frameBound) Fail("frame-wall", text.str() + "; " + watch.Waits());
}

void HostLifeRules::CheckViewState(const HostLifeView& view) {
  IKxMapEngine::EngineState s;
  if (!m_host.Engine().GetViewState(view.view, s)) {
    Fail("view-state", view.name + ": no state");
    return;
  }
  std::ostringstream out;
  const KxMapConf& conf = *view.canvas->Configuration();
  const double lowest = conf.GetParamNoLog<double>("view.default_zoom_lower_bound").GetOr(-3.0);
  const double highest = conf.GetParamNoLog<double>("view.default_zoom_upper_bound").GetOr(20.0);
  const double finite[] = {s.m_latitude,    s.m_longitude,   s.m_heading, s.m_height,
                           s.m_fieldOfView, s.m_declination, s.m_zoom};
  // NaN has to be looked for on its own: it compares false, so it would slip through the range
  // tests on latitude, longitude, zoom and tilt.
  for (double value : finite) {
    if (!std::isfinite(value)) out << " a value is not finite;";
  }
  if (std::fabs(s.m_latitude) > 85.06) out << " latitude " << s.m_latitude << ";";
  // The range is half open: -180 passes and 180 fails.
  if (s.m_longitude < -180.0 || s.m_longitude >= 180.0) out << " longitude " << s.m_longitude << ";";
  if (s.m_zoom < lowest - 0.01 || s.m_zoom > highest + 0.01)
    out << " zoom " << s.m_zoom << " beyond [" << lowest << ", " << highest << "];";
  if (s.m_declination < -90.01f || s.m_declination > -0.99f) out << " tilt " << s.m_declination << ";";
  if (!(s.m_fieldOfView > 0.0f && s.m_fieldOfView < 180.0f)) out << " field of view " << s.m_fieldOfView << ";";
  // The faults are gathered into one text, since Fail would keep only the first of several.
  if (!out.str().empty()) Fail("view-state", view.name + ":" + out.str());
}

void HostLifeRules::CheckCopies(const HostLifeView& view, float dt) {
  std::string copy;
  float& run = m_copiesFor[view.name];
  if (PlacedCopies(*view.canvas, &copy) == 0) {
    run = 0.0f;
    return;
  }
  // Time adds up over frames in a row, for each view apart, and one frame without copies starts it
  // again. With dt 0.02 five frames reach 0.1 and pass, and the sixth fails; the small extra takes
  // up the rounding of the float sum.
  run += dt;
  if (run > 0.1f + 1e-4f)
    Fail("one-copy", view.name + ": \"" + copy + "\" placed twice for " + std::to_string(run) + " s");
}

void HostLifeRules::CheckBounds(const KxMapCanvas& canvas) {
  // The host's pins the placement lists, each entry counted.
  std::set<const IKxMapEngine::Pickable*> ours;
  for (const auto& pin : m_model.pins) ours.insert(pin.pickable.get());
  // Pins already gone are counted as well, so entries left behind for them show up against the
  // number alive.
  for (const auto& pin : m_model.gone) ours.insert(pin.pickable.get());
  size_t listed = 0;
  for (const Presentation& presentation : *canvas.CullSystem()->GetVisibleObjectList()) {
    if (presentation && ours.count(presentation->CullObjectModel()->GetPickable().get())) ++listed;
  }
  size_t known = 0;
  for (const auto& entry : canvas.CullSystem()->SystemObjectMap()) {
    if (entry.second && ours.count(entry.second->CullObjectModel()->GetPickable().get())) ++known;
  }
  const size_t alive = m_model.pins.size();
  // The larger of the two counts is judged. With 10 pins alive 24 entries pass and 25 fail; with
  // none alive 4 may remain.
  if (std::max(listed, known) > 2 * alive + 4) {
    std::ostringstream text;
    text << alive << " pins alive, the placement lists " << listed << " of the host's pins and knows " << known;
    Fail("objects-bounded", text.str());
  }
  // The first counts are those of the first complete picture.
  IKxMapEngine::EngineState state;
  const bool complete = m_host.Engine().GetViewState(m_host.View(), state) && state.m_sceneComplete;
  const GlObjectCount gl = CountGlObjects();
  // Set once and never moved, so slow growth is held against the same start. A first total of 300
  // allows 1712.
  if (!m_glFirst && complete) m_glFirst = gl;
  if (m_glFirst && gl.Total() > 4 * m_glFirst->Total() + 512)
    Fail("gl-bounded", gl.Text() + " GL objects against " + m_glFirst->Text() + " at first");
  const size_t heap = HeapInUse(), resident = Resident();
  if (!m_heapFirst && complete) {
    m_heapFirst = heap;
    m_residentFirst = resident;
  }
  if (!m_heapFirst) return;
  // A first 200 MiB allows 528 MiB: twice the start and 128 MiB more, so that a small start does
  // not make the bound too tight.
  const auto over = [](size_t now, size_t first) { return now > 2 * first + (size_t(128) << 20); };
  if (over(heap, *m_heapFirst) || over(resident, *m_residentFirst))
    Fail("memory-bounded", std::to_string(heap >> 20) + " MiB of heap and " + std::to_string(resident >> 20) +
                               " MiB resident against " + std::to_string(*m_heapFirst >> 20) + " and " +
                               std::to_string(*m_residentFirst >> 20) + " MiB at first");
}

}  // namespace Test
}  // namespace Kx
