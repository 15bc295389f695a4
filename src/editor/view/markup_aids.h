#pragma once

// The help the pane gives while HTML is typed by hand: Return keeps the
// indentation, "</" is finished, the tag pair at the caret is marked and its
// partner reached, a key comments lines out and back in, and a list offers
// the names the caret may complete with. What HTML means is markup/'s; this
// class picks the few kilobytes around the caret that it reads, and edits
// through the pane, each aid a step of its own in the undo history. Only
// keys typed in the pane get aids: commands, pastes, undo and redo insert
// exactly what they insert.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

namespace pagewright {

struct TextChange;
class CompletionPopup;
class PaneControl;

class MarkupAids : public QObject
{
public:
    MarkupAids(PaneControl &pane, QObject *parent);

    // Whether `event` is one of the aids' own keys, kept from the window's
    // shortcuts.
    bool overrides_shortcut(QKeyEvent *event) const;
    // The aids' own keys, before the pane's: true when the key was taken.
    bool key_press(QKeyEvent *event);
    // After the pane handled `event`; the text changed when the edit count
    // is no longer `edits_before`.
    void key_done(QKeyEvent *event, qint64 edits_before);
    void focus_lost();
    // The cursor or the selection moved, or an edit ended.
    void cursor_moved();

    const CompletionPopup &completion_list() const { return *list_; }

private:
    void text_changed(const TextChange &change);

    struct Pair
    {
        qsizetype open_start, open_end, close_start, close_end;
        QString name; // as the tag at the caret spells it
    };

    // Replaces [from, from + removed) by `text` as one step, the caret at `caret`.
    void replace(qsizetype from, qsizetype removed, const QString &text, qsizetype caret);
    // Just after "</" was finished, the keys that type the name it put in
    // go over it; another name takes it back.
    bool type_over(QKeyEvent *event);
    void indent_new_line();
    void finish_end_tag();
    void toggle_comment();
    void go_to_partner();

    // Opens the list at the caret when it completes with something; when
    // `classes_only` (as typed), only with class names, and only at the
    // start of one.
    void open_list(bool classes_only);
    // Follows the caret: the names that start with what is typed, or no list.
    void refilter();
    void take_choice();
    void close_list();

    std::optional<Pair> pair_at_caret() const;
    void update_pair();
    void repaint_pair(const std::optional<Pair> &pair);

    PaneControl &pane_;
    CompletionPopup *list_;
    bool editing_ = false; // the aids' own edit is under way
    std::optional<Pair> pair_;
    bool pair_holds_ = false; // no edit since it was found but inside its tags
    // The last tag whose partner was looked for and not found, kept while
    // the edits since stay inside it: typing on in the tag looks no more.
    struct Tag
    {
        qsizetype start, end;
        QString name;
        bool opens;
    };
    mutable std::optional<Tag> alone_;
    // What finishing "</" put in, ending at `end`, of which the keys since
    // have typed `matched` units.
    struct
    {
        qsizetype end = 0;
        QString text;
        qsizetype matched = 0;
    } finished_;

    int list_kind_ = 0; // a markup::CompletionKind while the list is shown
    qsizetype prefix_start_ = 0;
    QStringList candidates_; // all names of the list's kind, unfiltered
};

} // namespace pagewright
