#include "find/find_bar.h"

#include "search/replace_plan.h"
#include "search/search_worker.h"
#include "view/editor_pane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <new>

namespace pagewright {

namespace {

// How long the text must rest after an edit before the matches are counted again.
constexpr int recount_delay = 300;
// How much of the text a plain count reads per turn of the event loop: a
// millisecond or two, so that a key never waits longer for it.
constexpr qsizetype slice_units = 4 << 20;

const QString too_complex_text = QStringLiteral("the pattern is too complex");
const QString no_memory_text
    = QStringLiteral("This could not be done for lack of memory; the text is as it was");

// How far either side of the screen an expression's matches are kept, for
// the marks: a stretch that a few pages of scrolling stay inside.
constexpr qsizetype near_margin = 1 << 17;

} // namespace

FindBar::FindBar(EditorPane *pane, QWidget *parent)
    : QWidget(parent)
    , pane_(pane)
    , worker_(new SearchWorker(this))
{
    setObjectName(QStringLiteral("find_bar"));
    setAutoFillBackground(true);

    find_field_ = new QLineEdit(this);
    find_field_->setAccessibleName(QStringLiteral("Find"));
    find_field_->setPlaceholderText(QStringLiteral("Find"));
    previous_ = new QPushButton(QStringLiteral("Previous"), this);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    match_case_ = new QCheckBox(QStringLiteral("Match case"), this);
    whole_words_ = new QCheckBox(QStringLiteral("Whole words"), this);
    regular_expression_ = new QCheckBox(QStringLiteral("Regular expression"), this);
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    replace_row_ = new QWidget(this);
    replace_field_ = new QLineEdit(replace_row_);
    replace_field_->setAccessibleName(QStringLiteral("Replace with"));
    replace_field_->setPlaceholderText(QStringLiteral("Replace with"));
    replace_ = new QPushButton(QStringLiteral("Replace"), replace_row_);
    replace_all_ = new QPushButton(QStringLiteral("Replace All"), replace_row_);
    in_selection_ = new QCheckBox(QStringLiteral("In selection"), replace_row_);

    auto *find_row = new QHBoxLayout;
    find_row->addWidget(find_field_, 2);
    find_row->addWidget(previous_);
    find_row->addWidget(next_);
    find_row->addWidget(match_case_);
    find_row->addWidget(whole_words_);
    find_row->addWidget(regular_expression_);
    find_row->addWidget(status_, 1);
    auto *replace_layout = new QHBoxLayout(replace_row_);
    replace_layout->setContentsMargins(0, 0, 0, 0);
    replace_layout->addWidget(replace_field_, 2);
    replace_layout->addWidget(replace_);
    replace_layout->addWidget(replace_all_);
    replace_layout->addWidget(in_selection_);
    replace_layout->addStretch(1);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(4);
    rows->addLayout(find_row);
    rows->addWidget(replace_row_);

    connect(find_field_, &QLineEdit::textChanged, this, &FindBar::pattern_changed);
    for (QCheckBox *box : { match_case_, whole_words_, regular_expression_ })
        connect(box, &QCheckBox::toggled, this, &FindBar::pattern_changed);
    connect(next_, &QPushButton::clicked, this, &FindBar::find_next);
    connect(previous_, &QPushButton::clicked, this, &FindBar::find_previous);
    connect(replace_, &QPushButton::clicked, this, &FindBar::replace_this);
    connect(replace_all_, &QPushButton::clicked, this, &FindBar::replace_every_match);
    connect(in_selection_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && pane_->has_selection()) {
            scope_from_ = pane_->selection_start();
            scope_to_ = pane_->selection_end();
        }
    });
    find_field_->installEventFilter(this);
    replace_field_->installEventFilter(this);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::close_bar);

    connect(worker_, &SearchWorker::counted, this,
        [this](quint64, MatchTally &more, qsizetype upto, bool done, SearchStatus status) {
            guarded([&] { counted(more, upto, done, status); });
        });
    connect(worker_, &SearchWorker::stepped, this,
        [this](quint64, TextMatch match, bool wrapped, SearchStatus status) {
            guarded([&] { show_match(match, wrapped, status); });
        });
    connect(worker_, &SearchWorker::looked, this,
        [this](quint64, const MatchTally &found, SearchStatus status) {
            guarded([&] { looked(found, status); });
        });
    connect(worker_, &SearchWorker::replaced, this,
        [this](quint64, ReplaceOutcome &outcome) { guarded([&] { take_outcome(outcome); }); });
    pane_->document().watch(WatchOrder::listener, this,
        [this](const TextChange &c) { edited(c.from, c.removed, c.added); });
    recount_.setSingleShot(true);
    recount_.setInterval(recount_delay);
    connect(&recount_, &QTimer::timeout, this, [this] { guarded([this] { start_count(); }); });
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, [this] { guarded([this] { count_slice(); }); });
    replace_slice_.setSingleShot(true);
    replace_slice_.setInterval(0);
    connect(
        &replace_slice_, &QTimer::timeout, this, [this] { guarded([this] { replace_slice(); }); });

    replace_row_->hide();
}

FindBar::~FindBar() = default;

bool FindBar::is_replacing() const { return !replace_row_->isHidden(); }

QString FindBar::status() const { return status_->text(); }

bool FindBar::is_busy() const
{
    return worker_->is_counting() || worker_->is_stepping() || worker_->is_replacing()
        || worker_->is_looking() || recount_.isActive() || slice_.isActive()
        || replace_slice_.isActive();
}

template <typename Command> void FindBar::guarded(Command command)
{
    try {
        command();
    } catch (const std::bad_alloc &) {
        lacked_memory();
    }
}

void FindBar::lacked_memory()
{
    stop_sliced_replace();
    worker_->stop_count();
    worker_->stop_step();
    worker_->stop_replace();
    worker_->stop_look();
    recount_.stop();
    slice_.stop();
    tally_ = MatchTally();
    looked_ = MatchTally();
    looked_current_ = false;
    count_done_ = false;
    counted_edit_ = -1;
    message_ = no_memory_text;
    update_status();
}

void FindBar::open_find() { open(false); }

void FindBar::open_replace() { open(true); }

void FindBar::open(bool replacing)
{
    const bool was_open = isVisible();
    if (replacing)
        replace_row_->show();
    else if (!was_open)
        replace_row_->hide();
    if (!was_open) {
        const qsizetype from = pane_->selection_start();
        const qsizetype to = pane_->selection_end();
        const bool one_line = pane_->store().line_of(from) == pane_->store().line_of(to);
        {
            // Filling the field searches from the selection's start, where
            // the selected text is found again.
            const QSignalBlocker quiet(in_selection_);
            in_selection_->setChecked(replacing && from < to && !one_line);
        }
        scope_from_ = from;
        scope_to_ = to;
        show();
        pane_->set_mark_source(
            [this](qsizetype a, qsizetype b, std::vector<std::pair<qsizetype, qsizetype>> &out) {
                marks(a, b, out);
            });
        if (from < to && one_line && pane_->selected_text() != find_field_->text())
            find_field_->setText(pane_->selected_text());
        else
            pattern_changed();
    }
    find_field_->setFocus(Qt::ShortcutFocusReason);
    find_field_->selectAll();
}

void FindBar::close_bar()
{
    if (isHidden())
        return;
    worker_->stop_count();
    worker_->stop_step();
    worker_->stop_replace();
    worker_->stop_look();
    stop_sliced_replace();
    recount_.stop();
    slice_.stop();
    hide();
    pane_->set_mark_source({});
    tally_ = MatchTally();
    looked_ = MatchTally();
    looked_current_ = false;
    marked_.clear();
    marked_.shrink_to_fit();
    marks_current_ = false;
    count_done_ = false;
    counted_edit_ = -1;
    pane_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == replace_field_)
                replace_this();
            else if (key->modifiers() & Qt::ShiftModifier)
                find_previous();
            else
                find_next();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::pattern_changed()
{
    guarded([this] { pattern_changed_now(); });
}

void FindBar::pattern_changed_now()
{
    SearchOptions options;
    options.match_case = match_case_->isChecked();
    options.whole_words = whole_words_->isChecked();
    options.regular_expression = regular_expression_->isChecked();
    pattern_ = SearchPattern(find_field_->text(), options);
    message_.clear();
    too_complex_ = false;
    wrapped_ = false;
    current_ = {};
    tally_ = MatchTally();
    looked_ = MatchTally();
    looked_current_ = false;
    marked_.clear();
    marks_current_ = false;
    count_done_ = false;
    counted_upto_ = 0;
    counted_edit_ = -1;
    worker_->stop_count();
    worker_->stop_step();
    worker_->stop_replace();
    worker_->stop_look();
    stop_sliced_replace();
    recount_.stop();
    slice_.stop();
    pane_->marks_changed();
    if (!pattern_.is_usable()) {
        update_status();
        return;
    }
    // Searching as one types starts where the selection does, so that a
    // longer pattern stays on the match it grows from.
    go(pane_->selection_start(), true);
    start_count();
}

void FindBar::find_next()
{
    guarded([this] { find_next_now(); });
}

void FindBar::find_next_now()
{
    if (!pattern_.is_usable()) {
        if (isHidden())
            open_find();
        return;
    }
    message_.clear();
    qsizetype from = pane_->selection_end();
    // An empty match is left one character on, or it would be found again.
    if (!pane_->has_selection() && current_.found() && current_.from == current_.to
        && current_.from == from)
        from += 1;
    go(from, true);
}

void FindBar::find_previous()
{
    guarded([this] { find_previous_now(); });
}

void FindBar::find_previous_now()
{
    if (!pattern_.is_usable()) {
        if (isHidden())
            open_find();
        return;
    }
    message_.clear();
    go(pane_->selection_start(), false);
}

void FindBar::go(qsizetype from, bool forwards)
{
    if (pattern_.is_regular_expression() && count_is_current() && count_done_ && !too_complex_) {
        // The matches kept near the screen spare a search of the text.
        if (tally_.total() == 0) {
            show_match({}, false, SearchStatus::none);
            return;
        }
        if (marks_current_) {
            const auto it = std::lower_bound(marked_.begin(), marked_.end(), from,
                [](const TextMatch &m, qsizetype at) { return m.from < at; });
            if (forwards && from >= marked_from_ && it != marked_.end() && it->from < marked_to_) {
                show_match(*it, false, SearchStatus::found);
                return;
            }
            if (!forwards && from <= marked_to_ && it != marked_.begin()) {
                show_match(*std::prev(it), false, SearchStatus::found);
                return;
            }
        }
    }
    if (!pattern_.is_regular_expression()) {
        const TextView view = pane_->store().view();
        TextMatch m
            = forwards ? pattern_.next_plain(view, from) : pattern_.previous_plain(view, from);
        bool wrapped = false;
        if (!m.found()) {
            m = forwards ? pattern_.next_plain(view, 0)
                         : pattern_.previous_plain(view, view.size + 1);
            wrapped = m.found();
        }
        show_match(m, wrapped, m.found() ? SearchStatus::found : SearchStatus::none);
        return;
    }
    // The worker copies the text itself: the window's thread never does.
    const TextStore &store = pane_->store();
    worker_->step(store.gate(), store.gate()->edits(), pattern_, from, forwards);
    update_status();
}

void FindBar::show_match(TextMatch match, bool wrapped, SearchStatus status)
{
    too_complex_ = status == SearchStatus::too_complex;
    wrapped_ = wrapped && match.found();
    current_ = match;
    if (status == SearchStatus::out_of_memory)
        message_ = no_memory_text;
    if (match.found())
        pane_->set_selection(match.from, match.to);
    if (match.found() && pattern_.is_regular_expression() && count_is_current() && count_done_
        && rank_of(match) < 0)
        look_near(match.from);
    update_status();
}

void FindBar::start_count()
{
    if (!pattern_.is_usable() || isHidden())
        return;
    counted_upto_ = 0;
    count_done_ = false;
    counted_edit_ = pane_->edit_count();
    looked_ = MatchTally();
    looked_current_ = false;
    if (pattern_.is_regular_expression()) {
        // Matches are kept around the one selected, or where the search starts.
        const qsizetype at = current_.found() ? current_.from : pane_->selection_start();
        tally_ = MatchTally(std::max<qsizetype>(0, at - near_margin), at + near_margin);
        const TextStore &store = pane_->store();
        worker_->count(
            store.gate(), store.gate()->edits(), pattern_, tally_.near_from(), tally_.near_to());
    } else {
        tally_ = MatchTally();
        slice_from_ = 0;
        slice_.start();
    }
    update_status();
}

void FindBar::count_slice()
{
    if (!count_is_current() || count_done_ || pattern_.is_regular_expression())
        return;
    const TextView view = pane_->store().view();
    const qsizetype upto = std::min(view.size + 1, slice_from_ + slice_units);
    qsizetype last_end = -1;
    pattern_.each_plain(view, slice_from_, upto, [&](TextMatch m) {
        tally_.add(m, m.to);
        last_end = m.to;
        return true;
    });
    // A match may reach past the slice; the next one starts after it.
    slice_from_ = std::max(upto, last_end);
    const bool done = upto > view.size;
    count_moved(upto, done, SearchStatus::found);
    if (!done)
        slice_.start();
}

void FindBar::counted(MatchTally &more, qsizetype upto, bool done, SearchStatus status)
{
    more.hand_over(tally_);
    count_moved(upto, done, status);
}

void FindBar::count_moved(qsizetype upto, bool done, SearchStatus status)
{
    counted_upto_ = upto;
    count_done_ = done;
    if (status == SearchStatus::too_complex)
        too_complex_ = true;
    if (status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    // A regular expression's marks come from the count.
    if (pattern_.is_regular_expression() && done) {
        marked_ = tally_.near();
        marked_from_ = tally_.near_from();
        marked_to_ = tally_.near_to();
        marks_current_ = true;
        pane_->marks_changed();
        if (current_.found() && rank_of(current_) < 0)
            look_near(current_.from);
    }
    update_status();
}

qsizetype FindBar::rank_of(TextMatch match) const
{
    if (!match.found() || !count_is_current())
        return -1;
    const qsizetype reached = count_done_ ? std::numeric_limits<qsizetype>::max() : counted_upto_;
    if (pattern_.is_regular_expression()) {
        const qsizetype rank = tally_.rank_near(match.from, reached);
        if (rank >= 0 || !looked_current_)
            return rank;
        return looked_.rank_near(match.from, looked_.near_to());
    }
    if (match.from >= reached)
        return -1;
    // Counted again from the count's last stop before it: a few thousand
    // matches or units at most.
    const MatchTally::Stop stop = tally_.stop_before(match.from);
    qsizetype rank = stop.before;
    pattern_.each_plain(pane_->store().view(), stop.at, match.from, [&](TextMatch) {
        ++rank;
        return true;
    });
    return rank;
}

void FindBar::look_near(qsizetype at)
{
    if (!count_is_current() || !count_done_ || worker_->is_looking())
        return;
    const MatchTally::Stop from = tally_.stop_before(std::max<qsizetype>(0, at - near_margin));
    // Asked once per stretch: a look that found it so stands.
    if (looked_current_ && looked_.near_from() == from.at)
        return;
    const TextStore &store = pane_->store();
    worker_->look(store.gate(), store.gate()->edits(), pattern_, from, at + near_margin);
}

void FindBar::looked(const MatchTally &found, SearchStatus status)
{
    if (status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    if (status == SearchStatus::too_complex || !count_is_current())
        return;
    looked_ = found;
    looked_current_ = true;
    marked_ = found.near();
    marked_from_ = found.near_from();
    marked_to_ = found.near_to();
    marks_current_ = true;
    pane_->marks_changed();
    update_status();
}

bool FindBar::count_is_current() const { return counted_edit_ == pane_->edit_count(); }

void FindBar::edited(qsizetype from, qsizetype removed, qsizetype added)
{
    // The stretch that "In selection" means grows and shrinks with the text.
    if (from + removed <= scope_from_) {
        scope_from_ += added - removed;
        scope_to_ += added - removed;
    } else if (from < scope_to_) {
        scope_to_ = std::max(scope_from_, std::max(from + added, scope_to_ + added - removed));
    }
    if (worker_->is_replacing() || sliced_) {
        // Its replacements would undo the edit.
        worker_->stop_replace();
        stop_sliced_replace();
        message_ = QStringLiteral("Not replaced: the text was edited");
        update_status();
    }
    if (isHidden() || !pattern_.is_usable())
        return;
    // A step whose copy an edit cut short would never answer.
    worker_->stop_count();
    worker_->stop_step();
    worker_->stop_look();
    slice_.stop();
    tally_ = MatchTally();
    looked_ = MatchTally();
    looked_current_ = false;
    marks_current_ = false;
    count_done_ = false;
    counted_edit_ = -1;
    // The marks of an expression before the edit move with the text; those
    // it touched go until the count after it.
    const auto kept = std::partition_point(
        marked_.begin(), marked_.end(), [&](const TextMatch &m) { return m.to <= from; });
    const auto moved = std::partition_point(kept, marked_.end(),
        [&](const TextMatch &m) { return m.from < from || m.from < from + removed; });
    for (auto it = moved; it != marked_.end(); ++it) {
        it->from += added - removed;
        it->to += added - removed;
    }
    marked_.erase(kept, moved);
    if (marked_from_ >= from + removed)
        marked_from_ += added - removed;
    else if (marked_from_ > from)
        marked_from_ = from;
    if (marked_to_ >= from + removed)
        marked_to_ += added - removed;
    else if (marked_to_ > from)
        marked_to_ = from;
    recount_.start();
}

void FindBar::marks(qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out)
{
    if (!pattern_.is_usable())
        return;
    if (!pattern_.is_regular_expression()) {
        // Found where they are painted, from the text as it is now.
        const qsizetype n = pattern_.text().size();
        pattern_.each_plain(
            pane_->store().view(), std::max<qsizetype>(0, from - n + 1), to, [&](TextMatch m) {
                out.emplace_back(m.from, m.to);
                return true;
            });
        return;
    }
    // Painted outside the matches kept: those near the screen are looked for.
    const qsizetype end = std::min(to, pane_->store().size());
    if ((from < marked_from_ || end > marked_to_) && count_is_current() && count_done_)
        look_near(from);
    auto it = std::lower_bound(marked_.begin(), marked_.end(), from,
        [](const TextMatch &m, qsizetype at) { return m.to <= at; });
    for (; it != marked_.end() && it->from < to; ++it) {
        if (it->to > it->from)
            out.emplace_back(it->from, it->to);
    }
}

void FindBar::update_status()
{
    QString text;
    if (!pattern_.error().isEmpty()) {
        text = pattern_.error();
    } else if (pattern_.is_empty()) {
        text.clear();
    } else if (worker_->is_replacing() || sliced_) {
        text = QStringLiteral("Replacing…");
    } else if (too_complex_) {
        text = too_complex_text;
    } else if (!message_.isEmpty()) {
        text = message_;
    } else if (!current_.found()) {
        if (!worker_->is_stepping())
            text = QStringLiteral("No matches");
    } else if (count_is_current()) {
        const qsizetype total = tally_.total();
        const qsizetype before = rank_of(current_);
        if (before >= 0 && (before < total || !count_done_)) {
            // Never past the total: while the count runs, this match is one of them.
            text = QStringLiteral("%1 of %2%3")
                       .arg(grouped_count(before + 1), grouped_count(std::max(total, before + 1)),
                           count_done_ ? QString() : QStringLiteral("+"));
        } else if (count_done_) {
            text = total == 1 ? QStringLiteral("1 match")
                              : QStringLiteral("%1 matches").arg(grouped_count(total));
        } else {
            // The count has not reached the match yet: its place is unknown,
            // but there are the matches counted and this one at least.
            text = QStringLiteral("%1+").arg(grouped_count(total + 1));
        }
        if (wrapped_)
            text += QStringLiteral(" (wrapped around)");
    }
    status_->setText(text);
}

TextMatch FindBar::selected_match()
{
    if (!pane_->has_selection() || !pattern_.is_usable())
        return {};
    const qsizetype from = pane_->selection_start();
    const qsizetype to = pane_->selection_end();
    TextMatch m;
    if (pattern_.is_regular_expression()) {
        if (pattern_.next(pane_->store().flat_view(), from, m) != SearchStatus::found)
            return {};
    } else {
        m = pattern_.next_plain(pane_->store().view(), from);
    }
    return m.from == from && m.to == to ? m : TextMatch();
}

void FindBar::replace_this()
{
    guarded([this] { replace_this_now(); });
}

void FindBar::replace_this_now()
{
    if (!pattern_.is_usable())
        return;
    message_.clear();
    const TextMatch m = selected_match();
    if (!m.found()) {
        find_next();
        return;
    }
    const QString with = pattern_.is_regular_expression()
        ? pattern_.replacement(pane_->store().flat_view(), m, replace_field_->text())
        : replace_field_->text();
    pane_->replace_selection(with);
    emit text_replaced();
    go(m.from + with.size(), true);
}

void FindBar::replace_every_match()
{
    guarded([this] { replace_every_match_now(); });
}

void FindBar::replace_every_match_now()
{
    if (!pattern_.is_usable())
        return;
    const QString with = replace_field_->text();
    const TextStore &store = pane_->store();
    const bool in_selection = in_selection_->isChecked();
    const qsizetype from = in_selection ? std::clamp<qsizetype>(scope_from_, 0, store.size()) : 0;
    const qsizetype to
        = in_selection ? std::clamp<qsizetype>(scope_to_, from, store.size()) : store.size();
    replace_in_ = { from, to };
    replace_selection_ = in_selection;
    message_.clear();
    too_complex_ = false;
    if (pattern_.is_regular_expression()) {
        // An expression may backtrack for as long as PCRE2 lets it: the
        // worker finds the replacements on its copy while the window goes on
        // answering, and they are taken only if the text was not edited
        // meanwhile.
        worker_->replace(store.gate(), store.gate()->edits(), pattern_, with, from, to);
        update_status();
        return;
    }
    stop_sliced_replace();
    sliced_ = std::make_unique<SlicedReplace>();
    sliced_->with = with;
    // A stretch of one slice or less is replaced at once.
    if (to - from <= slice_units) {
        while (sliced_)
            replace_slice();
        return;
    }
    update_status();
    replace_slice_.start();
}

void FindBar::stop_sliced_replace()
{
    sliced_.reset();
    replace_slice_.stop();
}

void FindBar::replace_slice()
{
    if (!sliced_)
        return;
    SlicedReplace &job = *sliced_;
    const qsizetype from = replace_in_.first;
    const TextView stretch = pane_->store().view(from, replace_in_.second - from);
    const qsizetype upto = std::min(stretch.size, job.at + slice_units);
    const qsizetype n = pattern_.text().size();
    qsizetype last_end = -1;
    if (!job.writing) {
        pattern_.each_plain(stretch, job.at, upto, [&](TextMatch m) {
            ++job.count;
            last_end = m.to;
            return true;
        });
    } else {
        QChar *out = job.out.data();
        pattern_.each_plain(stretch, job.at, upto, [&](TextMatch m) {
            stretch.copy(job.copied, m.from, reinterpret_cast<char16_t *>(out + job.written));
            job.written += m.from - job.copied;
            std::copy(job.with.begin(), job.with.end(), out + job.written);
            job.written += job.with.size();
            job.copied = m.to;
            last_end = m.to;
            return true;
        });
    }
    // A match may reach past the slice; the next one starts after it.
    job.at = std::max(upto, last_end);
    if (upto < stretch.size) {
        replace_slice_.start();
        return;
    }
    if (!job.writing) {
        if (job.count == 0) {
            stop_sliced_replace();
            take_replaced(Replaced());
            return;
        }
        // The size of the new text first: one that would not fit is refused
        // before anything is made.
        const qsizetype size = stretch.size + job.count * (job.with.size() - n);
        const qsizetype page = pane_->store().size();
        const QString refusal = new_text_refusal(page - stretch.size + size, page);
        if (!refusal.isEmpty()) {
            stop_sliced_replace();
            message_ = refusal;
            update_status();
            return;
        }
        job.out = QString(size, Qt::Uninitialized);
        job.writing = true;
        job.at = 0;
        replace_slice_.start();
        return;
    }
    stretch.copy(
        job.copied, stretch.size, reinterpret_cast<char16_t *>(job.out.data() + job.written));
    Replaced done;
    done.text = std::move(job.out);
    done.count = job.count;
    done.status = SearchStatus::found;
    stop_sliced_replace();
    take_replaced(std::move(done));
}

void FindBar::take_outcome(ReplaceOutcome &outcome)
{
    if (outcome.status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    if (!outcome.refusal.isEmpty()) {
        message_ = outcome.refusal;
        update_status();
        return;
    }
    Replaced done;
    done.status = outcome.status;
    if (outcome.written) {
        done.text = std::move(outcome.text);
        done.count = outcome.count;
    } else if (outcome.status == SearchStatus::found) {
        // Written from the pane's own text: the worker's copy is gone.
        done.text = apply_replacements(
            pane_->store().view(replace_in_.first, replace_in_.second - replace_in_.first),
            outcome.found);
        done.count = outcome.count;
    }
    take_replaced(std::move(done));
}

void FindBar::take_replaced(Replaced done)
{
    const qsizetype from = replace_in_.first;
    const qsizetype to = replace_in_.second;
    too_complex_ = done.status == SearchStatus::too_complex;
    if (done.count == 0) {
        current_ = {};
        update_status();
        return;
    }
    const qsizetype count = done.count;
    if (replace_selection_) {
        // The replaced stretch stays selected, for another round.
        const qsizetype length = done.text.size();
        pane_->set_cursor_keeping_view(from, to);
        pane_->replace_selection(done.text);
        pane_->set_cursor_keeping_view(from, from + length);
        scope_from_ = from;
        scope_to_ = from + length;
    } else {
        const qsizetype cursor = pane_->cursor_position();
        pane_->replace_all(std::move(done.text));
        const qsizetype at = std::min(cursor, pane_->store().size());
        pane_->set_cursor_keeping_view(at, at);
    }
    current_ = {};
    message_ = QStringLiteral("Replaced %1").arg(grouped_count(count));
    update_status();
    emit text_replaced();
}

} // namespace pagewright
