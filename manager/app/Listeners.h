// The change notice of a model that several windows watch: each window adds
// its listener and removes it when it closes; the model calls them all.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace corv {

class Listeners {
public:
    using Id = int;

    Id add(std::function<void()> listener)
    {
        list_.emplace_back(++lastId_, std::move(listener));
        return lastId_;
    }

    void remove(Id id) { std::erase_if(list_, [id](const auto &l) { return l.first == id; }); }

    // Calls every listener. A listener may add or remove listeners; the
    // change takes effect with the next notice.
    void notify() const
    {
        const auto current = list_;
        for (const auto &l : current)
            l.second();
    }

private:
    std::vector<std::pair<Id, std::function<void()>>> list_;
    Id lastId_ = 0;
};

} // namespace corv
