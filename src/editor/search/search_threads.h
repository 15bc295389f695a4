#pragma once

// Searches that may take long, each started on a thread of its own, off the
// window's thread, on a copy of the text taken through the store's gate:
// counting every match of a page, stepping to the next or previous match of
// a regular expression, and replacing every match of one, whose backtracking
// may run until PCRE2 gives up. A new job stops the one of its kind before
// it; results come back as queued signals tagged with the job's number, and
// a stopped job sends none, nor does one whose text was edited before its
// copy was whole.

#include "search/match_tally.h"
#include "search/replace_plan.h"
#include "search/text_replace.h"
#include "search/text_search.h"
#include "text/text_store.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pagewright {

// What a Replace All found: the replacements listed, for the window to write
// from the page, or, when listing them would take too much memory, the new
// text written whole on the worker's copy; or why it was refused.
struct ReplaceOutcome
{
    SearchStatus status = SearchStatus::none;
    qsizetype count = 0;
    Replacements found;
    QString text;
    bool written = false;
    QString refusal;
};

// Starts a thread for every job, and lets it end by itself: there is no pool
// to wait for, and a job that was stopped only stops telling.
class SearchThreads : public QObject
{
    Q_OBJECT

public:
    explicit SearchThreads(QObject *parent = nullptr);
    // Stops what runs; the threads let go of their copies when they notice.
    ~SearchThreads() override;

    // Counts every match in the text behind `gate` as it stands after edit
    // `edits`, keeping those that start in [near_from, near_to), reporting
    // batches as it goes. Returns the job's number.
    quint64 count(std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern,
        qsizetype near_from, qsizetype near_to);
    // The matches that start in [start.at, to), counted on from a stop of a
    // finished count of the same text.
    quint64 look(std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern,
        MatchTally::Stop start, qsizetype to);
    // The first match at or after `from` (forwards) or the last one before it
    // (backwards), going round the end of the text when there is none.
    quint64 step(std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern,
        qsizetype from, bool forwards);

    // Every match of `pattern` in the stretch [from, to) of the text, with
    // what replaces it (offsets from `from`), once the new text is known to
    // fit. The copy is let go before the answer is sent, so that the new
    // text can be written without it.
    quint64 replace(std::shared_ptr<TextGate> gate, quint64 edits, const SearchPattern &pattern,
        const QString &with, qsizetype from, qsizetype to);

    void stop_count() { stop(counting); }
    void stop_step() { stop(stepping); }
    void stop_replace() { stop(replacing); }
    void stop_look() { stop(looking); }
    bool is_counting() const { return running_[counting] != 0; }
    bool is_stepping() const { return running_[stepping] != 0; }
    bool is_replacing() const { return running_[replacing] != 0; }
    bool is_looking() const { return running_[looking] != 0; }

signals:
    // More matches of job `job`, in order after those reported before; `upto`
    // is how far the text has been searched. `status` is final when `done`.
    void counted(quint64 job, pagewright::MatchTally &more, qsizetype upto, bool done,
        pagewright::SearchStatus status);
    void looked(quint64 job, const pagewright::MatchTally &found, pagewright::SearchStatus status);
    void stepped(
        quint64 job, pagewright::TextMatch match, bool wrapped, pagewright::SearchStatus status);
    void replaced(quint64 job, pagewright::ReplaceOutcome &outcome);

private:
    using Flag = std::shared_ptr<std::atomic<bool>>;
    // Jobs of one kind stop the one before them; the kinds run side by side.
    enum Kind { counting, stepping, replacing, looking, kinds };

    // One copy of a version of the text, taken by whichever job needs it
    // first and shared by the jobs on that version; it goes with the last.
    struct Copy
    {
        std::once_flag once;
        bool whole = false;
        QString text;
    };
    struct Job;

    std::shared_ptr<Copy> copy_for(const std::shared_ptr<TextGate> &gate, quint64 edits);
    // Starts `work(Job &)` on a thread of its own, once the copy is whole.
    template <typename Work>
    quint64 start(Kind kind, std::shared_ptr<TextGate> gate, quint64 edits,
        const SearchPattern &pattern, Work work);
    template <typename Work> static void start_thread(Job job, Work work, Kind kind);
    void stop(Kind kind);
    // Answers job `job` of `kind`, whose thread ran out of memory.
    void out_of_memory(Kind kind, quint64 job);

    std::weak_ptr<Copy> copy_;
    const TextGate *copy_gate_ = nullptr;
    quint64 copy_edits_ = 0;

    quint64 next_job_ = 0;
    quint64 running_[kinds] = {}; // the job of each kind running, 0 for none
    Flag stops_[kinds];
};

} // namespace pagewright
