/*
 * Plays the host's pin actions on the engine and keeps the model's record of those pins in step.
 * Play takes layer verbs and fleets first, then the verbs that need a pin already in the model.
 * New and refreshed pins both go through Make, which builds the annotation from the record; its
 * caller then adds the record to the model. A pin-move only stores its offsets, and Step carries
 * them out frame by frame. Pins live by latitude and longitude, so screen pixels are turned into a
 * ground place before anything is stored.
 */
#include "HostLifePins.h"

#include <algorithm>
#include <random>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"

namespace Kx {
namespace Test {

namespace {

// The layer of the host's pins: one of its own, apart from the tiles'
// icons (points of interest on 0, traffic on 2 to 4), so that clearing it
// takes only the host's pins, as a fleet app's refresh does.
constexpr eKxMapLayer kPinLayer = eKxMapLayer(5);

// The test group's members: a green square with a dark rim.
std::vector<unsigned char> GroupIcon(unsigned size) {
  std::vector<unsigned char> pixels;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      // The rim is two pixels wide: at size 32 it takes columns and rows 0, 1, 30 and 31. Adding 2
      // to x instead of taking 2 from size keeps the unsigned sum from wrapping below zero.
      const bool rim = x < 2 || y < 2 || x + 2 >= size || y + 2 >= size;
      const unsigned char rgba[4] = {rim ? uint8_t(0x10) : uint8_t(0x20), rim ? uint8_t(0x40) : uint8_t(0xb0),
                                     rim ? uint8_t(0x20) : uint8_t(0x40), 255};
      pixels.insert(pixels.end(), rgba, rgba + 4);
    }
  }
  return pixels;
}

}  // namespace

HostLifePins::HostLifePins(Tools::SceneHost& host, HostLifeModel& model) : m_host(host), m_model(model) {}

// Null for an overview pin while no overview stands, so callers test the result before they use
// it.
const IKxMapEngine::View* HostLifePins::ViewOf(const HostLifeModel::Pin& pin) const {
  return pin.overview ? m_model.overview : m_host.View();
}

void HostLifePins::Changed(bool overview) { m_model.inputsChangedAt[overview ? 1 : 0] = m_model.clock; }

// Sets hidden, disabled and moveFrames back to none, so a caller that wants to keep them reads
// them before the call. The record is not added to the model here.
bool HostLifePins::Make(HostLifeModel::Pin& pin) {
  IKxMapEngine& engine = m_host.Engine();
  const IKxMapEngine::View* view = ViewOf(pin);
  if (!view) return false;
  const bool group = pin.style == "group";
  const char* style = group                     ? "traffic_annotation.test_group_annotation"
                      : pin.style == "accident" ? "traffic_annotation.accident_minor"
                                                : "poi_annotations.default";
  KxMapAnnotationParams params = engine.GetDefaultAnnotationParams(view, style);
  params.SetAnnotationType(group ? eKxMapAnnotationType_Sprite : eKxMapAnnotationType_Billboard);
  params.SetAnnotationLayer(kPinLayer).SetCullImmunityGroupName("host_pins");
  params.SetIconWidth(int(pin.size)).SetIconHeight(int(pin.size));
  params.SetIconX(int(pin.size / 2)).SetIconY(int(pin.size / 2));
  params.SetLatitudeLongitude(pin.lat, pin.lon);
  if (pin.style == "accident") params.SetAlwaysVisible(true);
  // The host registers each of its icons once.
  std::shared_ptr<IKxMapEngine::Graphic>& graphic = group ? m_groupGraphic : m_pinGraphic;
  // An accident pin is created with a null graphic, so none is registered for it. The picture is
  // 32 by 32 whatever the pin's size, which goes into the params alone.
  if (!graphic && pin.style != "accident") {
    const std::vector<unsigned char> pixels = group ? GroupIcon(32) : Tools::PinIcon(32);
    graphic = engine.AddAnnotationGraphic(pixels.data(), 32, 32);
  }
  pin.pickable = std::make_shared<const IKxMapEngine::Pickable>(pin.id);
  pin.hidden = pin.disabled = false;
  pin.moveFrames = 0;
  // With this fault the model counts a pin that the engine was never asked for, so the two
  // disagree.
  if (m_model.faults.pinNotMade) return true;
  const auto made = [&] {
    return engine.CreateAnnotation(view, params, pin.style == "accident" ? nullptr : graphic, pin.pickable);
  };
  pin.handle = made();
  // Counting starts at 1 because the first copy is made above: pinCopies of 3 makes three
  // annotations, 0 or 1 makes one. The handles of the extra copies are dropped, so the model knows
  // the first alone.
  for (unsigned copy = 1; copy < m_model.faults.pinCopies; ++copy) made();
  return pin.handle != nullptr;
}

void HostLifePins::AddAt(unsigned long long id, bool overview, int x, int y, unsigned size, const std::string& style) {
  if (m_model.FindPin(id)) return;
  const IKxMapEngine::View* view = overview ? m_model.overview : m_host.View();
  if (!view) return;
  // Negative pixels become 0 before the cast, as -1 would turn into a huge unsigned column.
  const auto place = m_host.Engine().GetLatLon(view, unsigned(std::max(0, x)), unsigned(std::max(0, y)));
  if (!place) return;
  HostLifeModel::Pin pin;
  pin.id = id;
  pin.overview = overview;
  pin.lat = place->Latitude();
  pin.lon = place->Longitude();
  // A size of 4 becomes 8 and one of 200 becomes 96. A negative size, cast to unsigned by the
  // caller, is huge and ends at 96 too.
  pin.size = std::clamp(size, 8u, 96u);
  pin.style = style;
  pin.changedIn = m_model.frame;
  if (Make(pin)) m_model.pins.push_back(pin);
  Changed(overview);
}

// Moves by pixels, not metres: the pin's place is projected to the screen, shifted by dx and dy,
// and read back as ground. The same offset therefore covers more ground when the camera is further
// out.
void HostLifePins::Step() {
  IKxMapEngine& engine = m_host.Engine();
  auto& mapEngine = dynamic_cast<KxMapEngine&>(engine);
  for (HostLifeModel::Pin& pin : m_model.pins) {
    if (pin.moveFrames <= 0) continue;
    --pin.moveFrames;
    const IKxMapEngine::View* view = ViewOf(pin);
    const std::shared_ptr<KxMapCanvas> canvas = view ? mapEngine.ViewIdToCanvas(view) : nullptr;
    const auto pixel = canvas ? engine.WorldToViewport(view, Kx::math::LatLonHeight(pin.lat, pin.lon, 0)) : std::nullopt;
    std::optional<Kx::math::LatLonHeight> to;
    if (pixel) {
      const float width = float(canvas->Width()), height = float(canvas->Height());
      const float x = (*pixel)[0] + pin.dx;
      // WorldToViewport and GetLatLon count rows from opposite edges, hence the flip: at height
      // 480 a y of 400 is row 80, and a dy of 5 makes it 85.
      const float row = height - (*pixel)[1] + pin.dy;
      // The range is tested while the values are still floats, since casting a negative float to
      // unsigned is undefined.
      if (x >= 0 && row >= 0 && x < width && row < height) to = engine.GetLatLon(view, unsigned(x), unsigned(row));
    }
    // A pin that would leave the view, or has no ground under its next pixel, stays at its last
    // place and drops the frames it had left.
    if (!to) {
      pin.moveFrames = 0;
      continue;
    }
    pin.lat = to->Latitude();
    pin.lon = to->Longitude();
    pin.changedIn = m_model.frame;
    Changed(pin.overview);
    engine.SetAnnotationLocation(pin.handle, pin.lat, pin.lon, 0.0);
  }
}

void HostLifePins::OverviewDeleted() {
  // The ids are gathered first so that Remove is not called while the list of pins is being
  // walked.
  std::vector<unsigned long long> gone;
  for (const HostLifeModel::Pin& pin : m_model.pins)
    if (pin.overview) gone.push_back(pin.id);
  for (unsigned long long id : gone) m_model.Remove(id, "its view deleted", m_model.frame);
}

bool HostLifePins::Play(const HostAction& action, std::string& error) {
  IKxMapEngine& engine = m_host.Engine();
  const std::string& verb = action.Verb();
  const bool overview = action.Word("view") == "overview";
  const IKxMapEngine::View* view = overview ? m_model.overview : m_host.View();
  if (verb == "layer-clear" || verb == "layer-refresh") {
    if (!view) return true;
    engine.ClearAnnotationLayer(view, kPinLayer);
    // Copies, because the records leave the model below and a refresh makes the pins again from
    // them.
    std::vector<HostLifeModel::Pin> cleared;
    for (const HostLifeModel::Pin& pin : m_model.pins)
      if (pin.overview == overview) cleared.push_back(pin);
    for (const HostLifeModel::Pin& pin : cleared) m_model.Remove(pin.id, "cleared", m_model.frame);
    if (verb == "layer-clear") {
      Changed(overview);
      return true;
    }
    // The same pins again, where they are, as a fleet's layer refreshed:
    // nothing of them changes.
    for (HostLifeModel::Pin pin : cleared) {
      const bool hidden = pin.hidden, disabled = pin.disabled;
      // A pin the engine refuses stays out of the model, where it was removed above.
      if (!Make(pin)) continue;
      if (hidden) engine.HideAnnotation(pin.handle);
      if (disabled) engine.DisableAnnotation(pin.handle);
      pin.hidden = hidden;
      pin.disabled = disabled;
      m_model.pins.push_back(pin);
    }
    return true;
  }
  const unsigned long long id = static_cast<unsigned long long>(action.Number("id"));
  if (verb == "pin-add") {
    AddAt(id, overview, action.Int("x"), action.Int("y"), unsigned(action.Int("size", 32)), action.Word("style", "poi"));
    return true;
  }
  if (verb == "fleet") {
    // A fleet's vehicles at their places in the box, all of one group.
    std::mt19937 random(uint32_t(action.Int("seed")));
    // The box is at least one pixel each way, as the modulo below would otherwise divide by zero.
    // With x=60 and w=200 the columns run from 60 to 259.
    const int x = action.Int("x"), y = action.Int("y"), w = std::max(1, action.Int("w")), h = std::max(1, action.Int("h"));
    for (int i = 0; i < action.Int("n"); ++i) {
      // Two draws for every vehicle, column before row, even if its id is taken or its pixel shows
      // no ground: one vehicle left out does not shift the places of the rest.
      const int px = x + int(random() % unsigned(w)), py = y + int(random() % unsigned(h));
      // Ids count up from the first: id=2001 with n=100 gives 2001 to 2100.
      AddAt(id + unsigned(i), overview, px, py, unsigned(action.Int("size", 24)), "group");
    }
    return true;
  }
  HostLifeModel::Pin* pin = m_model.FindPin(id);
  if (!pin) return true;
  // The pin's own view replaces the one the action names, so calls by id reach the view the pin
  // stands on.
  view = ViewOf(*pin);
  const bool byId = action.Word("by") == "id";
  pin->changedIn = m_model.frame;
  Changed(pin->overview);
  if (verb == "pin-move") {
    pin->dx = float(action.Number("dx"));
    pin->dy = float(action.Number("dy"));
    // A second move replaces the one under way, offsets and frames alike.
    pin->moveFrames = action.Int("frames", 30);
  } else if (verb == "pin-hide") {
    byId ? engine.HideAnnotation(view, id) : engine.HideAnnotation(pin->handle);
    pin->hidden = true;
  } else if (verb == "pin-unhide") {
    byId ? engine.UnhideAnnotation(view, id) : engine.UnhideAnnotation(pin->handle);
    pin->hidden = false;
  } else if (verb == "pin-disable") {
    byId ? engine.DisableAnnotation(view, id) : engine.DisableAnnotation(pin->handle);
    pin->disabled = true;
  } else if (verb == "pin-enable") {
    byId ? engine.EnableAnnotation(view, id) : engine.EnableAnnotation(pin->handle);
    pin->disabled = false;
  } else if (verb == "pin-remove") {
    // The engine goes first because it needs the handle; the pin pointer is not used once Remove
    // has run.
    engine.RemoveAnnotation(view, pin->handle);
    m_model.Remove(id, "removed", m_model.frame);
  } else {
    error = "no pin verb \"" + verb + "\"";
    return false;
  }
  return true;
}

}  // namespace Test
}  // namespace Kx
