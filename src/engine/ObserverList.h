#pragma once

// The data set's observers, told in the order they subscribed. An observer
// may subscribe or unsubscribe while being told. Only observers that asked
// for it are told of a coming change (DataSetEvent::Kind::Changing).

#include "engine/DataSet.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

class ObserverList {
public:
    int add(DataSet::Observer observer, bool beforeChanges = false)
    {
        entries_.push_back({++lastId_, beforeChanges, std::move(observer)});
        return lastId_;
    }
    void remove(int id)
    {
        std::erase_if(entries_, [id](const Entry &e) { return e.id == id; });
    }
    bool contains(int id) const
    {
        for (const auto &entry : entries_)
            if (entry.id == id)
                return true;
        return false;
    }
    void notify(DataSetEvent::Kind kind, int row) const
    {
        const bool changing = kind == DataSetEvent::Kind::Changing;
        if (changing && std::none_of(entries_.begin(), entries_.end(), [](const Entry &e) { return e.beforeChanges; }))
            return;
        const auto snapshot = entries_;
        const DataSetEvent event{kind, row};
        for (const Entry &entry : snapshot)
            if (!changing || entry.beforeChanges)
                entry.observer(event);
    }

private:
    struct Entry {
        int id;
        bool beforeChanges;
        DataSet::Observer observer;
    };
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

} // namespace engine
