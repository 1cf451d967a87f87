#pragma once

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

// First-in first-out hand-over between threads: render packages, queued API
// calls, label rebuild requests, glyph uploads. pop() never waits, so the
// rendering thread never blocks on a producer.
template <typename T>
class KxThreadSafeQueue
{
public:
    KxThreadSafeQueue() = default;

    // Only used on a queue no other thread can reach yet (a map making the
    // value of a new entry), so the source is read without its lock.
    KxThreadSafeQueue(const KxThreadSafeQueue& other) : m_queue(other.m_queue) {}
    KxThreadSafeQueue& operator=(const KxThreadSafeQueue&) = delete;

    void push(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(value);
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.empty();
    }

    // Whether some queued value satisfies pred, which runs under the lock.
    template <typename Pred>
    bool any_of(Pred pred) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_queue.begin(), m_queue.end(), pred);
    }

    std::optional<T> pop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return std::nullopt;
        std::optional<T> front(m_queue.front());
        m_queue.pop_front();
        return front;
    }

private:
    std::deque<T> m_queue;
    mutable std::mutex m_mutex;
};
