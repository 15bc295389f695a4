#include "search/search_threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <thread>

namespace pagewright {

namespace {

// How often a count reports what it found so far, in milliseconds.
constexpr qint64 report_every = 40;

void raise(const std::shared_ptr<std::atomic<bool>> &flag)
{
    if (flag)
        flag->store(true, std::memory_order_relaxed);
}

} // namespace

// What a job's thread holds: its number, its stop flag, the copy of the text
// it works on and the pattern, compiled again on the thread's side so that no
// compiled expression is shared between threads.
struct SearchThreads::Job
{
    quint64 number = 0;
    Flag stop;
    std::shared_ptr<Copy> copy;
    std::shared_ptr<TextGate> gate;
    quint64 edits = 0;
    QString pattern_text;
    SearchOptions options;
    QPointer<SearchThreads> self;

    bool stopped() const { return stop->load(std::memory_order_relaxed); }
    // The copy, taken by the first job on this version of the text; false
    // when the text was edited before it was whole. Not stopped by this job's
    // flag: another job may be waiting for it.
    bool take_copy()
    {
        std::call_once(copy->once, [&] { copy->whole = gate->copy(edits, copy->text); });
        return copy->whole;
    }
    // Runs `deliver` on the window's thread, where alone `self` is looked at,
    // if this job of `kind` is still the one running.
    template <typename Deliver> void answer(Kind kind, bool last, Deliver deliver) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = self, number = number, kind, last, deliver = std::move(deliver)] {
                if (!self || self->running_[kind] != number)
                    return;
                if (last)
                    self->running_[kind] = 0;
                deliver(self.data(), number);
            },
            Qt::QueuedConnection);
    }
};

SearchThreads::SearchThreads(QObject *parent)
    : QObject(parent)
{
}

SearchThreads::~SearchThreads()
{
    for (const Flag &stop : stops_)
        raise(stop);
}

void SearchThreads::stop(Kind kind)
{
    raise(stops_[kind]);
    stops_[kind].reset();
    running_[kind] = 0;
}

std::shared_ptr<SearchThreads::Copy> SearchThreads::copy_for(
    const std::shared_ptr<TextGate> &gate, quint64 edits)
{
    std::shared_ptr<Copy> copy = copy_.lock();
    if (!copy || copy_gate_ != gate.get() || copy_edits_ != edits) {
        copy = std::make_shared<Copy>();
        copy_ = copy;
        copy_gate_ = gate.get();
        copy_edits_ = edits;
    }
    return copy;
}

template <typename Work>
quint64 SearchThreads::start(Kind kind, std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, Work work)
{
    stop(kind);
    Job job;
    job.number = ++next_job_;
    running_[kind] = job.number;
    stops_[kind] = std::make_shared<std::atomic<bool>>(false);
    job.stop = stops_[kind];
    job.copy = copy_for(gate, edits);
    job.gate = std::move(gate);
    job.edits = edits;
    job.pattern_text = pattern.text();
    job.options = pattern.options();
    job.self = this;
    const quint64 number = job.number;
    // A thread of its own for each job, left to end by itself: a job that was
    // stopped may still be inside one long match of PCRE2, and must hold up
    // neither the next job nor the program's exit.
    std::thread([job = std::move(job), work = std::move(work)]() mutable {
        if (job.take_copy())
            work(job);
    }).detach();
    return number;
}

quint64 SearchThreads::count(
    std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern)
{
    return start(counting, std::move(gate), edits, pattern, [](Job &job) {
        const SearchPattern own(job.pattern_text, job.options);
        std::vector<TextMatch> batch;
        QElapsedTimer since;
        since.start();
        const auto report = [&](qsizetype upto, bool done, SearchStatus status) {
            if (job.stopped())
                return;
            job.answer(counting, done,
                [more = std::move(batch), upto, done, status](SearchThreads *self, quint64 n) {
                    emit self->counted(n, more, upto, done, status);
                });
            batch.clear();
            since.restart();
        };
        const QStringView view(job.copy->text);
        const SearchStatus status = own.each(
            view, 0, view.size(),
            [&](TextMatch m) {
                batch.push_back(m);
                if ((batch.size() & 255) == 0 && since.elapsed() >= report_every)
                    report(m.to, false, SearchStatus::found);
                return true;
            },
            job.stop.get());
        if (status != SearchStatus::cancelled)
            report(view.size(), true, status);
    });
}

quint64 SearchThreads::step(std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, qsizetype from, bool forwards)
{
    return start(stepping, std::move(gate), edits, pattern, [from, forwards](Job &job) {
        const SearchPattern own(job.pattern_text, job.options);
        const QStringView view(job.copy->text);
        const StopFlag stop = job.stop.get();
        TextMatch match;
        bool wrapped = false;
        SearchStatus status
            = forwards ? own.next(view, from, match) : own.previous(view, from, match, stop);
        if (status == SearchStatus::none) {
            wrapped = true;
            status = forwards ? own.next(view, 0, match)
                              : own.previous(view, view.size() + 1, match, stop);
        }
        if (job.stopped())
            return;
        job.answer(stepping, true, [match, wrapped, status](SearchThreads *self, quint64 n) {
            emit self->stepped(n, match, wrapped, status);
        });
    });
}

quint64 SearchThreads::replace(std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, const QString &with, qsizetype from, qsizetype to)
{
    return start(replacing, std::move(gate), edits, pattern, [with, from, to](Job &job) {
        const SearchPattern own(job.pattern_text, job.options);
        const QString &text = job.copy->text;
        const qsizetype begin = std::clamp<qsizetype>(from, 0, text.size());
        const qsizetype end = std::clamp<qsizetype>(to, begin, text.size());
        Replacements found = find_replacements(
            QStringView(text).sliced(begin, end - begin), own, with, job.stop.get());
        job.copy.reset();
        if (job.stopped())
            return;
        job.answer(replacing, true, [found = std::move(found)](SearchThreads *self, quint64 n) {
            emit self->replaced(n, found);
        });
    });
}

} // namespace pagewright
