#pragma once

// The bar along the bottom of the editor pane that finds and replaces text.
// It searches as the user types: a plain pattern at once on the pane's own
// text, and counted there a slice per turn of the event loop; a regular
// expression, which may backtrack for long, stepped to and counted on
// threads of their own (SearchThreads), each on a copy it takes itself.
// Neither count holds up the keys. Every match on screen is marked through the pane's mark source,
// asked for at paint time for what is painted only.

#include "search/match_tally.h"
#include "search/text_replace.h"
#include "search/text_search.h"
#include "text/text_store.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <new>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pagewright {

class EditorPane;
class SearchThreads;
struct ReplaceOutcome;

class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(EditorPane *pane, QWidget *parent = nullptr);
    ~FindBar() override;

    // Shows the bar (without or with its replace row) and puts the focus in
    // the find field, its text selected. A selection on one line fills the
    // field; "In selection" is checked over a selection of several lines.
    void open_find();
    void open_replace();
    // Hides the bar and gives the focus back to the pane, the match selected.
    void close_bar();

    void find_next();
    void find_previous();
    // Replaces the selected match and goes to the next one.
    void replace_this();
    // Replaces every match, or every match in the selection, as one undo step;
    // a regular expression's replacement is made on a thread of its own and taken when
    // it is done, unless the text was edited, the pattern changed or the bar
    // closed meanwhile.
    void replace_every_match();

    QLineEdit *find_field() const { return find_field_; }
    QLineEdit *replace_field() const { return replace_field_; }
    QCheckBox *match_case() const { return match_case_; }
    QCheckBox *whole_words() const { return whole_words_; }
    QCheckBox *regular_expression() const { return regular_expression_; }
    QCheckBox *in_selection() const { return in_selection_; }
    bool is_replacing() const;
    // What the label says.
    QString status() const;
    // A count or a step of a regular expression is running or waiting to.
    bool is_busy() const;

signals:
    // The text was changed by a replacement (the colours follow).
    void text_replaced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How much of the text a plain count or Replace All reads per turn of the
    // event loop: a millisecond or two, so that a key never waits longer.
    static constexpr qsizetype slice_units = 1 << 20;

    void open(bool replacing);
    void pattern_changed();
    void pattern_changed_now();
    void replace_every_match_now();
    void find_next_now();
    void find_previous_now();
    void replace_this_now();
    // Goes to the match at or after `from`, or before it, round the end.
    void go(qsizetype from, bool forwards);
    void show_match(TextMatch match, bool wrapped, SearchStatus status);
    void start_count();
    void count_slice();
    void counted(MatchTally &more, qsizetype upto, bool done, SearchStatus status);
    void count_moved(qsizetype upto, bool done, SearchStatus status);
    // How many matches come before `match`, or -1 while that is not known.
    qsizetype rank_of(TextMatch match) const;
    // Asks the worker for the matches of an expression near `at`, for the
    // marks and the label, once the count is done.
    void look_near(qsizetype at);
    void looked(const MatchTally &found, SearchStatus status);
    // Runs `command`; should memory run out on the way, the work stops, the
    // text stays as it was and the label says so.
    template <typename Command> void guarded(Command command)
    {
        try {
            command();
        } catch (const std::bad_alloc &) {
            lacked_memory();
        }
    }
    void lacked_memory();
    void edited(qsizetype from, qsizetype removed, qsizetype added);
    void update_status();
    // The matches found by the count are those of today's text.
    bool count_is_current() const;
    void marks(qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out);
    // The selection is a match of the pattern.
    TextMatch selected_match();
    // Puts a Replace All's text in the pane, over `replace_in_`.
    void take_replaced(Replaced done);
    // One slice of a plain Replace All: its count, then its new text.
    void replace_slice();
    void stop_sliced_replace();
    void take_outcome(ReplaceOutcome &outcome);
    // Counts the lines of a whole new text on a thread of its own, then puts
    // it in; an edit meanwhile drops it.
    void count_new_lines(QString text, qsizetype count);
    void put_in(CountedText text, qsizetype count);
    // The label and the signal once `count` matches were replaced.
    void replaced(qsizetype count);

    EditorPane *pane_;
    SearchThreads *searches_;
    QLineEdit *find_field_;
    QPushButton *previous_;
    QPushButton *next_;
    QCheckBox *match_case_;
    QCheckBox *whole_words_;
    QCheckBox *regular_expression_;
    QLabel *status_;
    QWidget *replace_row_;
    QLineEdit *replace_field_;
    QPushButton *replace_;
    QPushButton *replace_all_;
    QCheckBox *in_selection_;

    SearchPattern pattern_;
    TextMatch current_;
    bool wrapped_ = false;
    bool too_complex_ = false;
    QString message_; // a message that stands until the user does something else

    // The count: how many matches so far and where they stand, how far it
    // has gone, whether it has finished, and which text it counted.
    MatchTally tally_;
    // A regular expression's matches in [marked_from_, marked_to_), from the
    // count or a look near the screen: its marks, moved with the edits made
    // since until the count after them is done.
    std::vector<TextMatch> marked_;
    qsizetype marked_from_ = 0;
    qsizetype marked_to_ = 0;
    // The marks are those of today's text, and how many matches come before them.
    bool marks_current_ = false;
    MatchTally looked_;
    bool looked_current_ = false;
    // The place of the match last shown among all of them, for the text
    // after edit `edit`.
    struct Ranked
    {
        qint64 edit = -1;
        qsizetype from = -1;
        qsizetype before = -1;
    } ranked_;
    qsizetype counted_upto_ = 0;
    bool count_done_ = false;
    qint64 counted_edit_ = -1;
    QTimer recount_;
    // A plain pattern is counted on the text itself, a slice per turn of the
    // event loop, from `slice_from_` on: no copy of the page is needed.
    QTimer slice_;
    qsizetype slice_from_ = 0;

    // What the last Replace All replaces: a stretch, or the whole text.
    std::pair<qsizetype, qsizetype> replace_in_;
    // A Replace All written a slice per turn of the event loop from the
    // pane's own text: a plain pattern first counted, so that the new text is
    // refused or made at its final size, then written; an expression's
    // replacements, found on a thread, written likewise. An edit meanwhile
    // drops it.
    struct SlicedReplace
    {
        QString with;
        qsizetype at = 0; // searched from here, in the stretch
        qsizetype count = 0;
        bool writing = false;
        QString out;
        qsizetype written = 0;
        qsizetype copied = 0; // of the stretch, into `out`
        // An expression's replacements, and how far they have been written.
        Replacements found;
        std::size_t piece = 0;
        qsizetype unit = 0;
    };
    std::unique_ptr<SlicedReplace> sliced_;
    QTimer replace_slice_;
    // The new text whose lines are being counted, by number; 0 for none.
    quint64 counting_lines_ = 0;
    quint64 last_lines_job_ = 0;
    bool replace_selection_ = false;

    // The selection that "In selection" replaces in, following edits.
    qsizetype scope_from_ = 0;
    qsizetype scope_to_ = 0;
};

} // namespace pagewright
