#pragma once

// The data set's observers, told in the order they subscribed. An observer
// may subscribe or unsubscribe while being told.

#include "engine/DataSet.h"

#include <utility>
#include <vector>

namespace engine {

class ObserverList {
public:
    int add(DataSet::Observer observer)
    {
        entries_.emplace_back(++lastId_, std::move(observer));
        return lastId_;
    }
    void remove(int id)
    {
        std::erase_if(entries_, [id](const auto &e) { return e.first == id; });
    }
    bool contains(int id) const
    {
        for (const auto &entry : entries_)
            if (entry.first == id)
                return true;
        return false;
    }
    void notify(DataSetEvent::Kind kind, int row) const
    {
        const auto snapshot = entries_;
        const DataSetEvent event{kind, row};
        for (const auto &entry : snapshot)
            entry.second(event);
    }

private:
    std::vector<std::pair<int, DataSet::Observer>> entries_;
    int lastId_ = 0;
};

} // namespace engine
