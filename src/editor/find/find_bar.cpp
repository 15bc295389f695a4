// The find bar's fields and buttons, its opening and closing, and the steps
// from match to match; counting is in find_bar_count.cpp, replacing in
// find_bar_replace.cpp.

#include "find/find_bar.h"

#include "search/search_threads.h"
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
#include <iterator>

namespace pagewright {

namespace {

// How long the text must rest after an edit before the matches are counted again.
constexpr int recount_delay = 300;

// Becomes the standing message whenever a guarded command meets std::bad_alloc; the next search or
// pattern change clears it.
const QString no_memory_text
    = QStringLiteral("This could not be done for lack of memory; the text is as it was");

} // namespace

// Builds the find row and the hidden replace row and wires each field, box and button to its
// handler; every worker answer and timer runs through guarded, so a failed allocation ends in
// lacked_memory instead of an escaping exception.
FindBar::FindBar(EditorPane *pane, QWidget *parent)
    : QWidget(parent)
    , pane_(pane)
    , searches_(new SearchThreads(this))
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
    // The replacement is typed next after the pattern, before any button
    // can act on it; the hidden row drops out of the chain by itself.
    QWidget *chain[] = { find_field_, replace_field_, previous_, next_, replace_, replace_all_,
        match_case_, whole_words_, regular_expression_, in_selection_ };
    // Each widget follows the one before it: ten widgets, nine setTabOrder calls, from find_field_
    // to in_selection_.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    auto *find_row = new QHBoxLayout;
    // Stretch 2 here and 1 for the label: spare width goes two parts to the pattern and one to the
    // status text.
    find_row->addWidget(find_field_, 2);
    find_row->addWidget(previous_);
    find_row->addWidget(next_);
    find_row->addWidget(match_case_);
    find_row->addWidget(whole_words_);
    find_row->addWidget(regular_expression_);
    find_row->addWidget(status_, 1);
    auto *replace_layout = new QHBoxLayout(replace_row_);
    // No margins of its own, so the replace row lines up with the find row inside the outer
    // layout's 4-pixel margins.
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
    // Checking the box takes the pane's current selection as the scope; with no selection the
    // scope that edited keeps moving stays as it was.
    connect(in_selection_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && pane_->has_selection()) {
            scope_from_ = pane_->selection_start();
            scope_to_ = pane_->selection_end();
        }
    });
    // Return and Enter in these two fields become find or replace, in eventFilter.
    find_field_->installEventFilter(this);
    replace_field_->installEventFilter(this);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the bar only while the focus is in the bar or one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::close_bar);

    // The first argument of each of these signals is not used by the handlers.
    connect(searches_, &SearchThreads::counted, this,
        [this](quint64, MatchTally &more, qsizetype upto, bool done, SearchStatus status) {
            guarded([&] { counted(more, upto, done, status); });
        });
    connect(searches_, &SearchThreads::stepped, this,
        [this](quint64, TextMatch match, bool wrapped, SearchStatus status) {
            guarded([&] { show_match(match, wrapped, status); });
        });
    connect(searches_, &SearchThreads::looked, this,
        [this](quint64, const MatchTally &found, SearchStatus status) {
            guarded([&] { looked(found, status); });
        });
    connect(searches_, &SearchThreads::replaced, this,
        [this](quint64, ReplaceOutcome &outcome) { guarded([&] { take_outcome(outcome); }); });
    // Every edit of the store reaches edited, which moves the scope and the marks and stops the
    // searches that the edit makes stale.
    pane_->document().watch(WatchOrder::listener, this,
        [this](const TextChange &c) { edited(c.from, c.removed, c.added); });
    // Single shot, and edited starts it again on each edit, so the count begins only once the text
    // has rested for 300 ms.
    recount_.setSingleShot(true);
    recount_.setInterval(recount_delay);
    connect(&recount_, &QTimer::timeout, this, [this] { guarded([this] { start_count(); }); });
    slice_.setSingleShot(true);
    // Zero interval: the next slice of a plain count or a Replace All runs on the next turn of the
    // event loop, with keys and paints in between.
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, [this] { guarded([this] { count_slice(); }); });
    replace_slice_.setSingleShot(true);
    replace_slice_.setInterval(0);
    connect(
        &replace_slice_, &QTimer::timeout, this, [this] { guarded([this] { replace_slice(); }); });

    // is_replacing reads this row's visibility, and open(true) shows it.
    replace_row_->hide();
}

FindBar::~FindBar() = default;

bool FindBar::is_replacing() const { return !replace_row_->isHidden(); }

QString FindBar::status() const { return status_->text(); }

// True while any worker job runs, any of the three timers is pending, or a new text's lines are
// still being counted.
bool FindBar::is_busy() const
{
    return searches_->is_counting() || searches_->is_stepping() || searches_->is_replacing()
        || searches_->is_looking() || recount_.isActive() || slice_.isActive()
        || replace_slice_.isActive() || counting_lines_ != 0;
}

// Stops every job and timer and forgets the count and the looked tally, so no stale figure stands
// beside the message; the pattern and the marks are left as they are.
void FindBar::lacked_memory()
{
    stop_sliced_replace();
    searches_->stop_count();
    searches_->stop_step();
    searches_->stop_replace();
    searches_->stop_look();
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

// From a closed bar this takes the selection as the scope, hooks the pane's mark source and starts
// a search; a bar already open keeps its search and only shows the replace row or takes back the
// focus.
void FindBar::open(bool replacing)
{
    // Read before show(), as it decides whether the bar is set up afresh.
    const bool was_open = isVisible();
    if (replacing)
        replace_row_->show();
    else if (!was_open)
        replace_row_->hide();
    if (!was_open) {
        const qsizetype from = pane_->selection_start();
        const qsizetype to = pane_->selection_end();
        // An empty selection counts as one line.
        const bool one_line = pane_->store().line_of(from) == pane_->store().line_of(to);
        {
            // Filling the field searches from the selection's start, where
            // the selected text is found again.
            const QSignalBlocker quiet(in_selection_);
            // Blocked so the toggled handler does not take the scope; it is set just below either
            // way.
            in_selection_->setChecked(replacing && from < to && !one_line);
        }
        scope_from_ = from;
        scope_to_ = to;
        show();
        // The pane calls marks for each stretch it paints; close_bar hands it an empty function.
        pane_->set_mark_source(
            [this](qsizetype a, qsizetype b, std::vector<std::pair<qsizetype, qsizetype>> &out) {
                marks(a, b, out);
            });
        // Setting the text fires textChanged and so pattern_changed; when the field already holds
        // the selected text, or nothing is taken from the selection, pattern_changed is called
        // directly so the search still restarts.
        if (from < to && one_line && pane_->selected_text() != find_field_->text())
            find_field_->setText(pane_->selected_text());
        else
            pattern_changed();
    }
    find_field_->setFocus(Qt::ShortcutFocusReason);
    find_field_->selectAll();
}

// Stops every job and timer before hiding and frees the marks' memory; the pattern and the fields
// stay for the next open.
void FindBar::close_bar()
{
    if (isHidden())
        return;
    searches_->stop_count();
    searches_->stop_step();
    searches_->stop_replace();
    searches_->stop_look();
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
        // In the replace field Return replaces; in the find field Shift+Return goes back and
        // Return goes on. Consumed, so the line edit never sees it.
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

// Every change of the text or of a box builds a new SearchPattern, resets all search state and
// stops every job before a new search starts. An unusable pattern only updates the label, which
// shows its error if it has one.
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
    ranked_ = {};
    marked_.clear();
    marks_current_ = false;
    count_done_ = false;
    counted_upto_ = 0;
    counted_edit_ = -1;
    searches_->stop_count();
    searches_->stop_step();
    searches_->stop_replace();
    searches_->stop_look();
    stop_sliced_replace();
    recount_.stop();
    slice_.stop();
    // The pane repaints its marks, now that none are kept.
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
    // With no usable pattern, Next only opens a closed bar, the focus in the find field.
    if (!pattern_.is_usable()) {
        if (isHidden())
            open_find();
        return;
    }
    message_.clear();
    // From the selection's end, so the selected match is passed over. Example: an empty match at
    // 10, no selection, cursor at 10: the search starts at 11.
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
    // From the selection's start, so the match selected now is passed over.
    go(pane_->selection_start(), false);
}

// A finished expression count answers from the kept marks when they hold the wanted match; a plain
// pattern is searched on the pane's text at once, wrapping round; anything else goes to a worker,
// whose answer comes back through stepped to show_match.
void FindBar::go(qsizetype from, bool forwards)
{
    // Only a finished count for today's text, not cut short as too complex, makes the kept matches
    // stand for the text.
    if (pattern_.is_regular_expression() && count_is_current() && count_done_ && !too_complex_) {
        // The matches kept near the screen spare a search of the text.
        if (tally_.total() == 0) {
            show_match({}, false, SearchStatus::none);
            return;
        }
        if (marks_current_) {
            // The first kept match starting at or after `from`; marked_ is ordered by start.
            const auto it = std::lower_bound(marked_.begin(), marked_.end(), from,
                [](const TextMatch &m, qsizetype at) { return m.from < at; });
            // Forwards, only when `from` lies inside the kept stretch and the match starts before
            // its end; past marked_to_ an unkept match could come first.
            if (forwards && from >= marked_from_ && it != marked_.end() && it->from < marked_to_) {
                show_match(*it, false, SearchStatus::found);
                return;
            }
            // Backwards, the kept match just before `from`; past marked_to_ a nearer unkept match
            // could lie between.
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
            // Wraps only after nothing was found on this side: forwards from 0, backwards from
            // view.size + 1; `wrapped` holds only if the wrap found a match.
            m = forwards ? pattern_.next_plain(view, 0)
                         : pattern_.previous_plain(view, view.size + 1);
            wrapped = m.found();
        }
        show_match(m, wrapped, m.found() ? SearchStatus::found : SearchStatus::none);
        return;
    }
    // The worker copies the text itself: the window's thread never does.
    const TextStore &store = pane_->store();
    searches_->step(store.gate(), store.gate()->edits(), pattern_, from, forwards);
    // The label is refreshed now; the worker answers later.
    update_status();
}

// Each search result, from the text, the kept marks or a worker, ends here: the match and its
// flags are kept, the match is selected and scrolled into view, and a finished count that cannot
// rank it looks for the matches near it.
void FindBar::show_match(TextMatch match, bool wrapped, SearchStatus status)
{
    // Any other status clears it, so a later step clears the label's complaint.
    too_complex_ = status == SearchStatus::too_complex;
    wrapped_ = wrapped && match.found();
    current_ = match;
    // Unlike the count, an out-of-memory step only sets the message and stops no other job.
    if (status == SearchStatus::out_of_memory)
        message_ = no_memory_text;
    if (match.found())
        pane_->set_selection(match.from, match.to);
    if (match.found() && pattern_.is_regular_expression() && count_is_current() && count_done_
        && rank_of(match) < 0)
        look_near(match.from);
    update_status();
}

} // namespace pagewright
