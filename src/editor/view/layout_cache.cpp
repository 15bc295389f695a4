/*
 * Keeps line shapes in a list ordered by last use, with a map from line number to list node, so a
 * lookup, a move to the front and an eviction from the back each touch one entry. shape() hands
 * back a kept shape, moved to the front, or builds one and evicts the least recently used when
 * full. follow() keeps the entries in step with each store change: a one-line edit reshapes in
 * place, a plain insertion of line feeds into a kept line splits its shape, and any other
 * multi-line change drops every entry from the edited line down.
 */
#include "view/layout_cache.h"

namespace pagewright {

LineShape &LayoutCache::shape(const TextStore &store, qsizetype line, const ShapeFont &font)
{
    const auto found = index_.find(line);
    if (found != index_.end()) {
        // Splicing moves the node without copying it, so the iterator held in index_ stays valid
        // and the map needs no update.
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

bool LayoutCache::split(const TextStore &store, const TextChange &change, const ShapeFont &font)
{
    const auto found = index_.find(change.line);
    // Only pure insertions are split; a change that removed text falls back to dropping entries in
    // follow().
    if (change.removed != 0 || found == index_.end())
        return false;
    qsizetype before = -1; // the units put in before the first line feed
    qsizetype after = 0; // and after the last one
    qsizetype breaks = 0;
    // Inserting "ab\ncd" gives breaks 1, before 2, after 2.
    for (qsizetype i = change.from; i < change.from + change.added; ++i) {
        if (store.at(i) == u'\n') {
            if (before < 0)
                before = i - change.from;
            after = change.from + change.added - i - 1;
            ++breaks;
        }
    }
    // The lines after the edited one move down; the old shape is cut in two
    // where the line was, and each half edited where the cut is.
    LineShape &head = found->second->second;
    // Keys changed, so the map is rebuilt; shifted lines start at change.line + 1 + breaks, so
    // none lands on tail_line.
    index_.clear();
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->first > change.line)
            it->first += breaks;
        index_[it->first] = it;
    }
    const qsizetype start = store.line_start(change.line);
    const qsizetype column = change.from - start;
    const qsizetype tail_line = change.line + breaks;
    Column cut = 0; // the first column of the pieces the tail took
    LineShape tail = head.split_off(column, cut);
    // The tail still starts at the old column cut, so it drops the column - cut units left of the
    // insertion point and takes the after units that now open its line.
    tail.edit(store.view(), store.line_start(tail_line), store.line_length(tail_line), 0,
        column - cut, after, font);
    const qsizetype head_length = store.line_length(change.line);
    // The head was cut back to length cut and regains everything up to its new end, the inserted
    // before units included.
    head.edit(store.view(), start, head_length, cut, 0, head_length - cut, font);
    if (lines_.size() >= capacity_) {
        index_.erase(lines_.back().first);
        lines_.pop_back();
    }
    lines_.emplace_front(tail_line, std::move(tail));
    index_[tail_line] = lines_.begin();
    return true;
}

qreal LayoutCache::follow(const TextStore &store, const TextChange &change, const ShapeFont &font)
{
    // A split that succeeds keeps the shapes of the lines below, renumbered.
    if (!change.one_line && split(store, change, font))
        return 0;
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
    // After a one-line edit, only the edited line's own shape is reshaped.
    return shape.width();
}

void LayoutCache::clear()
{
    lines_.clear();
    index_.clear();
}

} // namespace pagewright
