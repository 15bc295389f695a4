/*
 * Runs counts and single steps of a search on detached threads over a copy of the page, and posts
 * the results back to the application's thread. Each call stops the previous job of its kind,
 * gives the new job a number and a fresh stop flag. On arrival, results whose number no longer
 * equals counting_ or stepping_ are dropped. Jobs started for the same gate and edit count share
 * one Copy, filled once under its once flag, and each thread compiles its own SearchPattern from
 * the pattern's text and options.
 */
#include "editor/search_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <thread>

namespace pagewright {

namespace {

// How often a count reports what it found so far, in milliseconds.
constexpr qint64 report_every = 40;

// A thread of its own for each job, left to end by itself: a job that was
// stopped may still be inside one long match of PCRE2, and must hold up
// neither the next job nor the program's exit.
template <typename Job> void start_detached(Job job) { std::thread(std::move(job)).detach(); }

// A relaxed store is enough, since the flag only tells a thread to stop.
void raise(const std::shared_ptr<std::atomic<bool>> &flag)
{
    if (flag)
        flag->store(true, std::memory_order_relaxed);
}

} // namespace

SearchWorker::SearchWorker(QObject *parent)
    : QObject(parent)
{
}

SearchWorker::~SearchWorker()
{
    // Running threads are told to stop; anything they still post finds `self` null and is dropped.
    raise(count_stop_);
    raise(step_stop_);
}

void SearchWorker::stop_count()
{
    raise(count_stop_);
    // The old thread keeps its own reference to the flag; dropping ours and zeroing counting_
    // makes any result it still posts be ignored.
    count_stop_.reset();
    counting_ = 0;
}

void SearchWorker::stop_step()
{
    raise(step_stop_);
    step_stop_.reset();
    stepping_ = 0;
}

std::shared_ptr<SearchWorker::Copy> SearchWorker::copy_for(
    const std::shared_ptr<TextGate> &gate, quint64 edits)
{
    // copy_ holds the Copy weakly, so it lives only while some job holds it, and it is reused only
    // for the same gate and edit count.
    std::shared_ptr<Copy> copy = copy_.lock();
    if (!copy || copy_gate_ != gate.get() || copy_edits_ != edits) {
        copy = std::make_shared<Copy>();
        copy_ = copy;
        copy_gate_ = gate.get();
        copy_edits_ = edits;
    }
    return copy;
}

quint64 SearchWorker::count(
    std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern)
{
    stop_count();
    const quint64 job = ++next_job_;
    counting_ = job;
    count_stop_ = std::make_shared<std::atomic<bool>>(false);
    const Flag stop = count_stop_;
    // The pattern is compiled again on the worker's side, so that no
    // compiled expression is shared between threads.
    const QString pattern_text = pattern.text();
    const SearchOptions options = pattern.options();
    const QPointer<SearchWorker> self(this);
    const std::shared_ptr<Copy> copy = copy_for(gate, edits);
    start_detached([self, gate = std::move(gate), copy, edits, pattern_text, options, stop, job] {
        // Not stopped by this job's flag: another job may be waiting for it.
        std::call_once(copy->once, [&] { copy->whole = gate->copy(edits, copy->text); });
        // When the copy did not come out whole, the job ends without posting anything.
        if (!copy->whole)
            return;
        const QString &text = copy->text;
        const SearchPattern own(pattern_text, options);
        std::vector<TextMatch> batch;
        QElapsedTimer since;
        since.start();
        // Posts the matches gathered so far and starts a new batch; nothing is posted once the job
        // has been stopped.
        const auto report = [&](qsizetype upto, bool done, SearchStatus status) {
            if (stop->load(std::memory_order_relaxed))
                return;
            // Delivered on the window's thread, where alone `self` is looked at.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, job, more = std::move(batch), upto, done, status] {
                    // counting_ is cleared only by the final report, so earlier batches of the
                    // same job still pass this check.
                    if (!self || self->counting_ != job)
                        return;
                    if (done)
                        self->counting_ = 0;
                    emit self->counted(job, more, upto, done, status);
                },
                Qt::QueuedConnection);
            // The moved-from batch is cleared so it is known to be empty for the next matches.
            batch.clear();
            since.restart();
        };
        const QStringView view(text);
        const SearchStatus status = own.each(
            view, 0, view.size(),
            [&](TextMatch m) {
                batch.push_back(m);
                // The clock is read only every 256 matches, and a batch is sent only if at least
                // 40 ms have passed since the last one.
                if ((batch.size() & 255) == 0 && since.elapsed() >= report_every)
                    report(m.to, false, SearchStatus::found);
                return true;
            },
            stop.get());
        // A cancelled count posts no final report.
        if (status != SearchStatus::cancelled)
            report(view.size(), true, status);
    });
    return job;
}

quint64 SearchWorker::step(std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, qsizetype from, bool forwards)
{
    stop_step();
    const quint64 job = ++next_job_;
    stepping_ = job;
    step_stop_ = std::make_shared<std::atomic<bool>>(false);
    const Flag stop = step_stop_;
    const QString pattern_text = pattern.text();
    const SearchOptions options = pattern.options();
    const QPointer<SearchWorker> self(this);
    const std::shared_ptr<Copy> copy = copy_for(gate, edits);
    start_detached([self, gate = std::move(gate), copy, edits, pattern_text, options, stop, job,
                       from, forwards] {
        std::call_once(copy->once, [&] { copy->whole = gate->copy(edits, copy->text); });
        if (!copy->whole)
            return;
        const QString &text = copy->text;
        const SearchPattern own(pattern_text, options);
        const QStringView view(text);
        TextMatch match;
        bool wrapped = false;
        SearchStatus status
            = forwards ? own.next(view, from, match) : own.previous(view, from, match, stop.get());
        // Only none wraps around; too_complex and cancelled are kept as they are.
        if (status == SearchStatus::none) {
            wrapped = true;
            // Wrapping backwards uses size + 1 as the limit, so a match starting at the very end,
            // such as an empty one, is still found.
            status = forwards ? own.next(view, 0, match)
                              : own.previous(view, view.size() + 1, match, stop.get());
        }
        // A step that was stopped posts nothing.
        if (stop->load(std::memory_order_relaxed))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, match, wrapped, status] {
                if (!self || self->stepping_ != job)
                    return;
                // A step has a single result, so stepping_ is cleared before the signal is
                // emitted.
                self->stepping_ = 0;
                emit self->stepped(job, match, wrapped, status);
            },
            Qt::QueuedConnection);
    });
    return job;
}

} // namespace pagewright
