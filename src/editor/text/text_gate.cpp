/*
 * Lets a worker thread copy the store's text while the editing thread keeps changing it, one slice
 * of 1 << 20 units at a time under one mutex. Each edit goes through hold_for_edit, which bumps
 * edits_ and lowers lowest_edit_ to where the edit began. copy checks edits_ against the count it
 * was given before every slice and gives up on any change. copy_following instead rewinds to
 * lowest_edit_ and copies on. attach counts as an edit, so a copy under way when the store changes
 * or goes fails.
 */
#include "text/text_gate.h"

#include "text/text_store.h"

#include <algorithm>
#include <limits>

namespace pagewright {

void TextGate::attach(const TextStore *store)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    store_ = store;
    // Counting the attach as an edit makes a copy of the old store fail; lowest_edit_ 0 makes
    // copy_following start again from the first unit.
    ++edits_;
    lowest_edit_ = 0;
}

std::lock_guard<std::mutex> TextGate::hold_for_edit(qsizetype from)
{
    mutex_.lock();
    ++edits_;
    lowest_edit_ = std::min(lowest_edit_, from);
    // The lock taken above is adopted by the returned guard, so the mutex stays held until the
    // caller's guard goes, for the whole edit.
    return std::lock_guard<std::mutex>(mutex_, std::adopt_lock);
}

bool TextGate::copy(quint64 edits, QString &out, const std::atomic<bool> *stop)
{
    // About half a millisecond of copying: what an edit may wait.
    constexpr qsizetype slice = 1 << 20;
    qsizetype size = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_ || edits_ != edits)
            return false;
        size = store_->size();
    }
    // Allocated outside the lock; an edit meanwhile changes edits_, which the next slice's check
    // catches.
    out = QString(size, Qt::Uninitialized);
    auto *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype at = 0; at < size; at += slice) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_ || edits_ != edits)
            return false;
        store_->view().copy(at, std::min(size, at + slice), to + at);
    }
    return true;
}

bool TextGate::copy_following(QString &out, qsizetype spare, const std::atomic<bool> *stop,
    const std::function<void()> &between)
{
    constexpr qsizetype slice = 1 << 20;
    qsizetype size = 0;
    out.clear();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_)
            return false;
        // Set to the maximum so that only edits from now on can lower it.
        lowest_edit_ = std::numeric_limits<qsizetype>::max();
        size = store_->size();
    }
    // Reserved outside the lock, with room for some typing meanwhile.
    out.reserve(size + size / 64 + spare);
    qsizetype copied = 0;
    for (bool first = true;; first = false) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        if (between && !first)
            between();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_)
            return false;
        // Whatever an edit since the last slice touched is copied again.
        copied = std::min(copied, lowest_edit_);
        lowest_edit_ = std::numeric_limits<qsizetype>::max();
        size = store_->size();
        const qsizetype end = std::min(size, copied + slice);
        out.resize(end);
        store_->view().copy(copied, end, reinterpret_cast<char16_t *>(out.data()) + copied);
        copied = end;
        if (copied == size)
            return true;
    }
}

} // namespace pagewright
