#pragma once
// Shared value cells of the configuration tree and the handles readers keep.
// A merge or SetParam writes a cell in place while other threads read it
// through their handles, so every read and write of a cell is race-free:
// bools and doubles are atomic, strings are guarded by the cell's own mutex.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class KxMapGroupIconParams;

template <typename T>
class KxMapConfCell {
 public:
  explicit KxMapConfCell(T value) : m_value(value) {}
  T Get() const { return m_value.load(std::memory_order_relaxed); }
  void Set(T value) { m_value.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> m_value;
};

template <>
class KxMapConfCell<std::string> {
 public:
  explicit KxMapConfCell(std::string value) : m_value(std::move(value)) {}
  std::string Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
  }
  void Set(const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = value;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_value;
};

// A reader's handle to one cell (bool, double or string). It is empty when the
// lookup failed; otherwise it follows every later write into the cell.
template <typename T>
class KxMapConfHandle {
 public:
  KxMapConfHandle() = default;
  explicit KxMapConfHandle(std::shared_ptr<KxMapConfCell<T>> cell) : m_cell(std::move(cell)) {}

  explicit operator bool() const { return static_cast<bool>(m_cell); }
  // The current value; the handle must not be empty.
  T operator*() const { return m_cell->Get(); }
  T Get() const { return m_cell->Get(); }
  // The current value, or `fallback` for an empty handle.
  T GetOr(const T& fallback) const { return m_cell ? m_cell->Get() : fallback; }
  void Set(const T& value) const { m_cell->Set(value); }

  bool SharesCellWith(const KxMapConfHandle& other) const { return m_cell == other.m_cell; }

 private:
  std::shared_ptr<KxMapConfCell<T>> m_cell;
};

// What a typed lookup hands out: a cell handle for values, the shared object
// itself for group icon parameters.
template <typename T>
struct KxMapConfHandleOf {
  using type = KxMapConfHandle<T>;
};
template <>
struct KxMapConfHandleOf<KxMapGroupIconParams> {
  using type = std::shared_ptr<KxMapGroupIconParams>;
};
