#pragma once

// The shapes of the lines last asked for, at most a fixed number of them:
// when one more is needed, the one used longest ago goes. The lines on
// screen are asked for at every paint, so they stay.

#include "text/document.h"
#include "view/line_shape.h"

#include <list>
#include <unordered_map>
#include <utility>

namespace pagewright {

class LayoutCache
{
public:
    explicit LayoutCache(std::size_t capacity = 600)
        : capacity_(capacity)
    {
    }

    // The shape of `line`, built if it is not kept.
    LineShape &shape(const TextStore &store, Line line, const ShapeFont &font);
    // Follows a change the store has taken: an edit inside one line shapes
    // again only what it touched, and the lines from the edited one on are
    // let go when lines came or went. Returns the edited line's width, or 0.
    qreal follow(const TextStore &store, const TextChange &change, const ShapeFont &font);
    void clear();
    std::size_t size() const { return lines_.size(); }

private:
    // A line feed put into a kept line: its shape is cut in two rather than
    // built again. False when the change is not that.
    bool split(const TextStore &store, const TextChange &change, const ShapeFont &font);

    using Entry = std::pair<Line, LineShape>;
    std::size_t capacity_;
    std::list<Entry> lines_; // the most recently used first
    std::unordered_map<Line, std::list<Entry>::iterator> index_;
};

} // namespace pagewright
