#include "foundation/Math/GlobalGrid.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Math/MercatorTable.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapMercator");

namespace Kx {
namespace math {

namespace {

// The table in use (null: the formula) and the latest table built. Readers
// on every thread load the pointer without a lock: a table is immutable and
// never freed while the process runs, so a reader never sees freed memory or
// the flag without its table. Tables are kept per size, so repeated engine
// creations reuse them instead of piling up copies.
std::atomic<const MercatorTable*> s_inUse{nullptr};
std::atomic<const MercatorTable*> s_latest{nullptr};

std::mutex& writerMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::map<unsigned, std::unique_ptr<const MercatorTable>>& tablesBySize() {
  static auto* tables = new std::map<unsigned, std::unique_ptr<const MercatorTable>>;
  return *tables;
}

// The table of kb kilobytes, built on first request; null when it cannot be
// allocated. Called under the writer mutex.
const MercatorTable* tableOfSize(unsigned kb) {
  auto& tables = tablesBySize();
  auto found = tables.find(kb);
  if (found != tables.end()) return found->second.get();
  const std::uint64_t count = static_cast<std::uint64_t>(kb) * 128u;
  try {
    if (count > std::vector<double>().max_size()) throw std::length_error("Mercator table");
    auto table = std::make_unique<const MercatorTable>(static_cast<std::size_t>(count));
    return tables.emplace(kb, std::move(table)).first->second.get();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  KX_LOG(s_topic, Kx::Foundation::LogLevel_Error)
      << "Cannot build a Mercator table of " << kb << " kb; using the formula.";
  return nullptr;
}

const MercatorTable* generate(unsigned kb) {
  if (kb == 0) return nullptr;
  const MercatorTable* table = tableOfSize(kb);
  if (!table) return nullptr;
  s_latest.store(table, std::memory_order_release);
  if (s_inUse.load(std::memory_order_relaxed)) s_inUse.store(table, std::memory_order_release);
  return table;
}

}  // namespace

double latToMercatorUnlimited(double lat) {
  return std::log(std::tan(grid::QuarterPi + lat * (grid::Pi / 180.0) / 2.0)) / grid::TwoPi + 0.5;
}

double latToMercatorFormula(double lat) {
  // The projection runs off to infinity at the poles and is undefined past
  // them; latitudes beyond the grid's limit lie on its edge, as the table
  // has them. NaN stays NaN.
  if (lat > 90.0) lat = 90.0;
  if (lat < -90.0) lat = -90.0;
  const double y = latToMercatorUnlimited(lat);
  if (y < 0.0) return 0.0;
  if (y > 1.0) return 1.0;
  return y;
}

double latToGlobal(double lat) {
  const MercatorTable* table = s_inUse.load(std::memory_order_acquire);
  if (table) return table->lookup(lat) * grid::Size;
  return latToMercatorFormula(lat) * grid::Size;
}

unsigned zoomSpaceToZoomLevel(float z) {
  const double level = std::floor(static_cast<double>(z + 0.5f));
  if (!(level > 0.0)) return 0;
  if (level > grid::MaxZoomLevel) return grid::MaxZoomLevel;
  return static_cast<unsigned>(level);
}

bool generateMercatorTable(unsigned kb) {
  std::lock_guard<std::mutex> lock(writerMutex());
  return generate(kb) != nullptr;
}

bool buildMercatorTable(unsigned kb) {
  std::lock_guard<std::mutex> lock(writerMutex());
  const MercatorTable* table = generate(kb);
  s_inUse.store(table, std::memory_order_release);
  return table != nullptr;
}

bool isUsingMercatorTable() { return s_inUse.load(std::memory_order_acquire) != nullptr; }

double latToMercator(double lat) {
  const MercatorTable* table = s_latest.load(std::memory_order_acquire);
  return table ? table->lookup(lat) : latToMercatorFormula(lat);
}

}  // namespace math
}  // namespace Kx
