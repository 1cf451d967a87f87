#pragma once
// Group icons a cull system queued, delivered to it as the group-icon
// builder delivers them, for tests and benchmarks that drive a cull system
// without a canvas: each group's text of its count, no geometry, the icon's
// bounds those its object already has.
#include <deque>
#include <memory>
#include <vector>

class KxMapBaseCullSystem;
class KxMapCullObject;
class KxMapGroupIcon;

namespace Kx {
namespace Test {

// Delivers the icons; answers their objects.
std::vector<std::shared_ptr<KxMapCullObject>> DeliverGroupIcons(KxMapBaseCullSystem& system,
                                                                const std::shared_ptr<std::deque<KxMapGroupIcon>>& icons);
// Delivers what the system queued since it was last asked.
std::vector<std::shared_ptr<KxMapCullObject>> DeliverGroupIcons(KxMapBaseCullSystem& system);

}  // namespace Test
}  // namespace Kx
