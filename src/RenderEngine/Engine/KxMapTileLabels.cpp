/*
 * Keeps a tile's label state: for flat, point and billboard labels the render data, the inputs it
 * was built from, the ticket of the answer that brought them and a rebuild mark, and for icon
 * texts their inputs and ticket. Readers share m_stateLock and writers hold it alone, so related
 * members change together. ClearLabelData drops the render data but keeps the inputs, from which a
 * rebuild can start and deliver through the setters. Flat labels also depend on a text zoom, and
 * refused glyph requests are remembered per kind until they fit.
 */
#include "RenderEngine/Engine/KxMapTile.h"

#include <algorithm>
#include <cfloat>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

}  // namespace

void KxMapTile::SetFlatLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                       const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom,
                                       Ticket answer) {
  Exclusive lock(m_stateLock);
  SetFlatLabelsLocked(rd, buildData, textZoom, answer);
}

// The caller must already hold m_stateLock exclusively; the mutex is not recursive, so it cannot
// be taken again here.
void KxMapTile::SetFlatLabelsLocked(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                    const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom,
                                    Ticket answer) {
  // A build asked for before another answer's inputs came was for the
  // inputs these replace, and its answer is withdrawn: the views ask again.
  if (answer != m_flatLabelAnswer) m_requestedTextZoomLevel = FLT_MAX;
  m_flatLabelBuildData = buildData;
  // Stored only after the comparison above, which needs the old ticket: with 5 stored, an answer
  // of 5 keeps the requested zoom and 6 withdraws it.
  m_flatLabelAnswer = answer;
  Replace(m_flatLabelRenderData, rd);
  m_flatLabelTextZoomLevel = textZoom;
  m_flatLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapFlatFeatureLabelBuilder> KxMapTile::GetFlatLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_flatLabelRenderData;
}

// Point labels carry no text zoom, so unlike flat ones there is no zoom request to withdraw.
void KxMapTile::SetPointLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                        const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_pointLabelBuildData = buildData;
  m_pointLabelAnswer = answer;
  Replace(m_pointLabelRenderData, rd);
  m_pointLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapFlatFeatureLabelBuilder> KxMapTile::GetPointLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_pointLabelRenderData;
}

void KxMapTile::SetBillboardLabelRenderData(const RenderDataPtr<KxMapBillboardLabelBuilder>& rd,
                                            const std::shared_ptr<LabelList>& labels, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_billboardLabelBuildData = labels;
  m_billboardLabelAnswer = answer;
  Replace(m_billboardLabelRenderData, rd);
  m_billboardLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapBillboardLabelBuilder> KxMapTile::GetBillboardLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_billboardLabelRenderData;
}

// The returned pointer keeps the inputs alive after the lock is released, even when a delivery
// swaps the member; the inputs themselves are shared, not copied.
std::shared_ptr<KxMapFlatLabelBuildData> KxMapTile::GetFlatLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_flatLabelBuildData;
}

std::shared_ptr<KxMapFlatLabelBuildData> KxMapTile::GetPointLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_pointLabelBuildData;
}

std::shared_ptr<KxMapTile::LabelList> KxMapTile::GetBillboardLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_billboardLabelBuildData;
}

// Inputs and ticket are read under one lock so that they belong together; two separate reads could
// straddle a delivery and pair old inputs with a new ticket.
KxMapTile::LabelInputs<KxMapFlatLabelBuildData> KxMapTile::GetFlatLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_flatLabelBuildData, m_flatLabelAnswer};
}

KxMapTile::LabelInputs<KxMapFlatLabelBuildData> KxMapTile::GetPointLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_pointLabelBuildData, m_pointLabelAnswer};
}

KxMapTile::LabelInputs<KxMapTile::LabelList> KxMapTile::GetBillboardLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_billboardLabelBuildData, m_billboardLabelAnswer};
}

// Leaves the icon render map and the rebuild marks alone. The glyph flag makes HoldsLabelData and
// ClearLabelData count the icon texts as held.
void KxMapTile::SetTextIconInputs(const std::shared_ptr<KxMapBillboardIconBuilder::TextIcons>& icons,
                                  bool holdsGlyphs, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_textIconBuildData = icons;
  m_textIconAnswer = answer;
  m_textIconsHoldGlyphs = holdsGlyphs;
}

KxMapTile::LabelInputs<KxMapBillboardIconBuilder::TextIcons> KxMapTile::GetTextIconInputs() const {
  Shared lock(m_stateLock);
  return {m_textIconBuildData, m_textIconAnswer};
}

bool KxMapTile::ClearLabelData() {
  Exclusive lock(m_stateLock);
  // Must be read before the replacements below empty these members.
  const bool held =
      m_flatLabelRenderData || m_billboardLabelRenderData || m_pointLabelRenderData || m_textIconsHoldGlyphs;
  Replace(m_flatLabelRenderData, RenderDataPtr<KxMapFlatFeatureLabelBuilder>());
  Replace(m_billboardLabelRenderData, RenderDataPtr<KxMapBillboardLabelBuilder>());
  Replace(m_pointLabelRenderData, RenderDataPtr<KxMapFlatFeatureLabelBuilder>());
  // The icons go with their texts until the rebuild brings both back; their
  // cull objects stay until it replaces them.
  if (m_textIconBuildData) {
    // Entries get empty render data instead of being erased, so the map keeps its keys. Without
    // parked texts the icons are left as they are.
    for (auto& entry : m_textIconRenderMap)
      Replace(entry.second, std::make_shared<KxMapRenderData<KxMapBillboardIconBuilder> >());
  }
  m_textIconsHoldGlyphs = false;
  // Inputs are parked only by a delivery: what has them was built before.
  // Flat labels wait for the label zoom of the view that shows the tile.
  m_pointLabelsRequireBuild = m_pointLabelsRequireBuild || m_pointLabelBuildData != nullptr;
  m_billboardLabelsRequireBuild =
      m_billboardLabelsRequireBuild || m_billboardLabelBuildData != nullptr || m_textIconBuildData != nullptr;
  // FLT_MAX stands for no request, so FlatLabelTextNeedsBuild asks for the cleared flat labels at
  // the next real zoom.
  m_requestedTextZoomLevel = FLT_MAX;
  m_refusedLabels = 0;
  m_refusedRequests = {};
  return held;
}

bool KxMapTile::HoldsLabelData() const {
  Shared lock(m_stateLock);
  return m_flatLabelRenderData || m_billboardLabelRenderData || m_pointLabelRenderData || m_textIconsHoldGlyphs;
}

namespace {

// Kinds are bits in m_refusedLabels, but the request array needs indices 0 to 3; icons take the
// default slot.
size_t LabelKindIndex(KxMapTile::eLabelKind kind) {
  switch (kind) {
    case KxMapTile::eLabelKind_Flat:
      return 0;
    case KxMapTile::eLabelKind_Point:
      return 1;
    case KxMapTile::eLabelKind_Billboard:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// Keeps the kind's bit and its slot in step; a null list clears an earlier refusal.
void KxMapTile::NoteRefusedLabels(eLabelKind kind, const RefusedRequests& refused) {
  Exclusive lock(m_stateLock);
  m_refusedRequests[LabelKindIndex(kind)] = refused;
  if (refused) {
    m_refusedLabels |= kind;
  } else {
    m_refusedLabels &= ~unsigned(kind);
  }
}

// Works in three steps: copy the refusals, judge them unlocked, then take those that fit. One
// fitting request is enough for its kind. If a flat request fits and no point request does, only
// the flat bit is returned and the point refusal stays for a later call.
unsigned KxMapTile::TakeRefusedLabels(const std::function<bool(const KxMapGlyphRequest&)>& fits) {
  const eLabelKind kinds[] = {eLabelKind_Flat, eLabelKind_Point, eLabelKind_Billboard, eLabelKind_Icon};
  std::array<RefusedRequests, 4> refused;
  {
    Shared lock(m_stateLock);
    for (eLabelKind kind : kinds) {
      if ((m_refusedLabels & kind) != 0) refused[LabelKindIndex(kind)] = m_refusedRequests[LabelKindIndex(kind)];
    }
  }
  // Judged outside the lock: the atlas has a lock of its own.
  unsigned fitting = 0;
  for (eLabelKind kind : kinds) {
    const RefusedRequests& requests = refused[LabelKindIndex(kind)];
    if (requests && std::any_of(requests->begin(), requests->end(), fits)) fitting |= kind;
  }
  if (fitting == 0) return 0;
  Exclusive lock(m_stateLock);
  unsigned taken = 0;
  for (eLabelKind kind : kinds) {
    // A delivery meanwhile noted the kind anew: its refusals are judged then.
    const size_t index = LabelKindIndex(kind);
    // A concurrent caller that took the kind first has nulled the slot, so a refusal is handed out
    // once.
    if ((fitting & kind) == 0 || m_refusedRequests[index] != refused[index]) continue;
    taken |= kind;
    m_refusedRequests[index] = nullptr;
  }
  m_refusedLabels &= ~taken;
  return taken;
}

bool KxMapTile::HasRefusedLabels() const {
  Shared lock(m_stateLock);
  return m_refusedLabels != 0;
}

// Without inputs the answer is false. Labels never built, or cleared, need a build at any zoom not
// yet requested; existing ones only when rebuild is set and their zoom differs. With labels built
// and requested at 12, zoom 13 gives true until MarkRequestedTextZoomLevel(13), then false. Zooms
// are compared exactly, so callers should pass the same value for the same level.
bool KxMapTile::FlatLabelTextNeedsBuild(float zoom, bool rebuild) const {
  Shared lock(m_stateLock);
  if (m_flatLabelBuildData && !m_flatLabelRenderData && m_requestedTextZoomLevel != zoom) return true;
  if (rebuild && m_flatLabelBuildData && m_flatLabelRenderData && m_flatLabelTextZoomLevel != zoom)
    return m_requestedTextZoomLevel != zoom;
  return false;
}

void KxMapTile::MarkRequestedTextZoomLevel(float zoom) {
  Exclusive lock(m_stateLock);
  m_requestedTextZoomLevel = zoom;
}

float KxMapTile::GetRequestedTextZoomLevel() const {
  Shared lock(m_stateLock);
  return m_requestedTextZoomLevel;
}

// Views sharing the tile get the largest claimed zoom, so they agree on one build. If one view
// claims 14 and another 12, the second gets 14; should the first then claim 11, it gets 12. The
// pointer is only a key and is not dereferenced.
float KxMapTile::ClaimFlatLabelZoom(const void* view, float zoom) {
  Exclusive lock(m_stateLock);
  m_flatLabelClaims[view] = zoom;
  float largest = zoom;
  for (const auto& claim : m_flatLabelClaims) largest = std::max(largest, claim.second);
  return largest;
}

// Until withdrawn, a view's claim keeps counting towards the largest zoom. Withdrawing an absent
// claim does nothing.
void KxMapTile::WithdrawFlatLabelClaim(const void* view) {
  Exclusive lock(m_stateLock);
  m_flatLabelClaims.erase(view);
}

float KxMapTile::GetFlatLabelTextZoomLevel() const {
  Shared lock(m_stateLock);
  return m_flatLabelTextZoomLevel;
}

// Overwrites all three marks instead of adding to them, so the caller must pass true for each kind
// that is to stay marked.
void KxMapTile::MarkTextDataForBuild(bool flat, bool point, bool billboard) {
  Exclusive lock(m_stateLock);
  m_flatLabelsRequireBuild = flat;
  m_pointLabelsRequireBuild = point;
  m_billboardLabelsRequireBuild = billboard;
}

bool KxMapTile::FlatLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_flatLabelsRequireBuild;
}

bool KxMapTile::PointLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_pointLabelsRequireBuild;
}

// After ClearLabelData this mark can stand for icon texts alone, even when the tile has no
// billboard inputs.
bool KxMapTile::BillboardLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_billboardLabelsRequireBuild;
}
