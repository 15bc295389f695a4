#include "text/text_gate.h"

#include "text/text_store.h"

#include <algorithm>

namespace pagewright {

void TextGate::attach(const TextStore *store)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    store_ = store;
    ++edits_;
}

std::lock_guard<std::mutex> TextGate::hold_for_edit()
{
    mutex_.lock();
    ++edits_;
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

} // namespace pagewright
