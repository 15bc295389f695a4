#pragma once

// The way for a worker thread to copy the text while the window's thread
// goes on editing it.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

namespace pagewright {

class TextStore;

// Lets a worker thread copy the text while the window's thread goes on
// editing it: each edit of the store holds the mutex and counts itself, and
// the copy is taken a slice at a time under the mutex, given up as soon as
// an edit came between. An edit never waits longer than one slice.
class TextGate
{
public:
    // Copies the text as it stood after edit number `edits`; false when the
    // store was edited or went away meanwhile, or `stop` was raised.
    bool copy(quint64 edits, QString &out, const std::atomic<bool> *stop = nullptr);
    // Copies the text as it stands, following the edits made meanwhile: the
    // part already copied is kept up to the first unit an edit touched, and
    // the copy goes on from there, so that it ends however much is typed.
    // `spare` units more are reserved after it. False when the store went
    // away or `stop` was raised. `between` runs between two slices, the gate
    // not held: where a test makes its edits.
    bool copy_following(QString &out, qsizetype spare = 0, const std::atomic<bool> *stop = nullptr,
        const std::function<void()> &between = {});
    // The store's edits so far; read on the thread that edits.
    quint64 edits() const { return edits_; }

    // For the store: it reads through the gate from now on (or, given none,
    // it went), and each of its edits, from `from` on, holds the gate while
    // it runs.
    void attach(const TextStore *store);
    [[nodiscard]] std::lock_guard<std::mutex> hold_for_edit(qsizetype from = 0);
    // Held while the store moves its text without changing it.
    [[nodiscard]] std::lock_guard<std::mutex> hold() { return std::lock_guard<std::mutex>(mutex_); }

private:
    std::mutex mutex_;
    const TextStore *store_ = nullptr;
    quint64 edits_ = 0;
    qsizetype lowest_edit_ = 0; // the first unit edited since a copy looked
};

} // namespace pagewright
