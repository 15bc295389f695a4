#include "search/search_threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <new>
#include <system_error>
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
            [self = self, number = number, kind, last, deliver = std::move(deliver)]() mutable {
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
    // neither the next job nor the program's exit. An allocation that fails
    // on it is answered as such; the program goes on.
    try {
        start_thread(std::move(job), std::move(work), kind);
    } catch (const std::system_error &) {
        // No thread to be had: memory ran out for its stack.
        stop(kind);
        throw std::bad_alloc();
    }
    return number;
}

template <typename Work> void SearchThreads::start_thread(Job job, Work work, Kind kind)
{
    std::thread([job = std::move(job), work = std::move(work), kind]() mutable {
        try {
            if (job.take_copy())
                work(job);
        } catch (const std::bad_alloc &) {
            job.copy.reset();
            job.answer(kind, true,
                [kind](SearchThreads *self, quint64 n) { self->out_of_memory(kind, n); });
        }
    }).detach();
}

quint64 SearchThreads::count(std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, qsizetype near_from, qsizetype near_to)
{
    return start(counting, std::move(gate), edits, pattern, [near_from, near_to](Job &job) {
        const SearchPattern own(job.pattern_text, job.options);
        MatchTally tally(near_from, near_to);
        QElapsedTimer since;
        since.start();
        const auto report = [&](qsizetype upto, bool done, SearchStatus status) {
            if (job.stopped())
                return;
            MatchTally more;
            tally.hand_over(more);
            job.answer(counting, done,
                [more = std::move(more), upto, done, status](SearchThreads *self,
                    quint64 n) mutable { emit self->counted(n, more, upto, done, status); });
            since.restart();
        };
        const QStringView view(job.copy->text);
        qsizetype seen = 0;
        const SearchStatus status = own.each(
            view, 0, view.size(),
            [&](TextMatch m) {
                tally.add(m, resume_after(view, m));
                if ((++seen & 255) == 0 && since.elapsed() >= report_every)
                    report(m.to, false, SearchStatus::found);
                return true;
            },
            job.stop.get());
        if (status != SearchStatus::cancelled)
            report(view.size(), true, status);
    });
}

quint64 SearchThreads::look(std::shared_ptr<TextGate> gate, quint64 edits,
    const SearchPattern &pattern, MatchTally::Stop from, qsizetype to)
{
    return start(looking, std::move(gate), edits, pattern, [from, to](Job &job) {
        const SearchPattern own(job.pattern_text, job.options);
        const QStringView view(job.copy->text);
        MatchTally tally(from.at, to, from);
        const SearchStatus status = own.each(
            view, from.at, std::min(to, view.size()),
            [&](TextMatch m) {
                tally.add(m, resume_after(view, m));
                return true;
            },
            job.stop.get());
        job.copy.reset();
        if (job.stopped())
            return;
        job.answer(
            looking, true, [tally = std::move(tally), status](SearchThreads *self, quint64 n) {
                emit self->looked(n, tally, status);
            });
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
        const QStringView stretch = QStringView(text).sliced(begin, end - begin);
        // The list may take a quarter of what the stretch takes; beyond, the
        // new text is written here, on the copy, rather than listed.
        const qsizetype budget = std::max<qsizetype>(stretch.size() / 2, 1 << 20);
        ReplacePlan plan = plan_replacements(stretch, own, with, budget, job.stop.get());
        ReplaceOutcome outcome;
        outcome.status = plan.status;
        outcome.count = plan.count;
        if (plan.status == SearchStatus::found) {
            // What stays of the page beside it: the text outside the stretch.
            outcome.refusal
                = new_text_refusal(plan.new_size + (text.size() - stretch.size()), text.size());
            if (!outcome.refusal.isEmpty()) {
                outcome.status = SearchStatus::none;
            } else if (plan.listed) {
                outcome.found = std::move(plan.found);
            } else {
                outcome.text = write_replaced(stretch, own, with, plan.new_size, job.stop.get());
                outcome.written = true;
            }
        }
        job.copy.reset();
        if (job.stopped())
            return;
        job.answer(replacing, true,
            [outcome = std::move(outcome)](
                SearchThreads *self, quint64 n) mutable { emit self->replaced(n, outcome); });
    });
}

void SearchThreads::out_of_memory(Kind kind, quint64 job)
{
    switch (kind) {
    case counting: {
        MatchTally none;
        emit counted(job, none, 0, true, SearchStatus::out_of_memory);
        break;
    }
    case stepping:
        emit stepped(job, TextMatch(), false, SearchStatus::out_of_memory);
        break;
    case replacing: {
        ReplaceOutcome outcome;
        outcome.status = SearchStatus::out_of_memory;
        emit replaced(job, outcome);
        break;
    }
    case looking:
        emit looked(job, MatchTally(), SearchStatus::out_of_memory);
        break;
    case kinds:
        break;
    }
}

} // namespace pagewright
