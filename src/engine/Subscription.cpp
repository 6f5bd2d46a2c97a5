#include "engine/Subscription.h"

#include "engine/ObserverList.h"

#include <utility>

namespace engine {

// Pairs a weak reference to an observer list with the id it gave the observer; every way the
// handle ends goes through reset, which removes the id only while the list still lives.
Subscription::Subscription(std::weak_ptr<ObserverList> list, int id) noexcept : list_(std::move(list)), id_(id) {}

Subscription::~Subscription()
{
    reset();
}

Subscription::Subscription(Subscription &&other) noexcept
    : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0))
{
    // The source keeps no list and id 0, so its destructor removes nothing.
    other.list_.reset();
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        reset();
        list_ = std::move(other.list_);
        other.list_.reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Subscription::reset() noexcept
{
    if (const std::shared_ptr<ObserverList> list = list_.lock())
        list->remove(id_);
    list_.reset();
    id_ = 0;
}

bool Subscription::active() const noexcept
{
    const std::shared_ptr<ObserverList> list = list_.lock();
    // The list can still exist after it dropped this id, so both are checked.
    return list && list->contains(id_);
}

} // namespace engine
