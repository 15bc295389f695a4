#include "editor/layout_cache.h"

namespace pagewright {

LineShape &LayoutCache::shape(const TextStore &store, qsizetype line, const ShapeFont &font)
{
    const auto found = index_.find(line);
    if (found != index_.end()) {
        lines_.splice(lines_.begin(), lines_, found->second);
        return found->second->second;
    }
    if (lines_.size() >= capacity_) {
        index_.erase(lines_.back().first);
        lines_.pop_back();
    }
    lines_.emplace_front(line, LineShape());
    index_[line] = lines_.begin();
    LineShape &made = lines_.front().second;
    made.build(store.view(), store.line_start(line), store.line_length(line), font);
    return made;
}

qreal LayoutCache::follow(const TextStore &store, const TextChange &change, const ShapeFont &font)
{
    if (!change.one_line) {
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (it->first >= change.line) {
                index_.erase(it->first);
                it = lines_.erase(it);
            } else {
                ++it;
            }
        }
        return 0;
    }
    const auto found = index_.find(change.line);
    if (found == index_.end())
        return 0;
    LineShape &shape = found->second->second;
    const qsizetype start = store.line_start(change.line);
    shape.edit(store.view(), start, store.line_length(change.line), change.from - start,
        change.removed, change.added, font);
    return shape.width();
}

void LayoutCache::clear()
{
    lines_.clear();
    index_.clear();
}

} // namespace pagewright
