#pragma once

// A data set observer's subscription as a value: it ends when the handle is
// destroyed, reset or moved over, and ending it after the data set has gone
// does nothing.

#include <memory>

namespace engine {

class ObserverList;

class Subscription {
public:
    Subscription() noexcept = default;
    Subscription(std::weak_ptr<ObserverList> list, int id) noexcept;
    ~Subscription();

    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    // Ends the subscription now; the observer is told nothing more.
    void reset() noexcept;
    // Whether the observer is still told (false once ended or once the data set went).
    bool active() const noexcept;

private:
    std::weak_ptr<ObserverList> list_;
    int id_ = 0;
};

} // namespace engine
