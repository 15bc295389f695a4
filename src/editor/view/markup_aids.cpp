#include "view/markup_aids.h"

#include "markup/completion.h"
#include "markup/line_aids.h"
#include "markup/tag_structure.h"
#include "view/completion_popup.h"
#include "view/pane_control.h"

#include <QKeyEvent>

#include <algorithm>

namespace pagewright {

using markup::CompletionKind;

namespace {

// How far around the caret the aids read: enough for the elements open
// around it and the partner of a tag on any page written by hand, and
// little enough to cost nothing noticeable per key on a page of any size.
constexpr qsizetype reach_back = 64 * 1024;
constexpr qsizetype reach_ahead = 64 * 1024;
// The style elements whose classes the list offers are looked for in the
// page's first mebibyte, where a page's head is.
constexpr qsizetype style_reach = 1024 * 1024;

// A stretch of the text and where it starts in it.
struct Stretch
{
    Offset from = 0;
    QString text;
    qsizetype local(Offset at) const { return at - from; }
};

// Where a stretch that holds `at` may start, at most `limit` before it: the
// start of a line, which is plain text on any page written by hand; on a
// longer line, just after the end of a tag.
Offset stretch_start(const TextStore &store, Offset at, qsizetype limit)
{
    const Offset earliest = std::max<Offset>(0, at - limit);
    const Line line = store.line_of(earliest);
    if (store.line_start(line) == earliest)
        return earliest;
    if (line + 1 < store.line_count() && store.line_start(line + 1) <= at)
        return store.line_start(line + 1);
    for (Offset p = earliest; p < at; ++p) {
        if (store.at(p) == u'>')
            return p + 1;
    }
    return earliest;
}

Stretch stretch_around(const TextStore &store, Offset at, qsizetype back, qsizetype ahead)
{
    Stretch s;
    s.from = stretch_start(store, at, back);
    const Offset to = std::min(store.size(), at + ahead);
    s.text = store.text(s.from, to - s.from);
    return s;
}

// The caret might be in or next to a tag: a '<' before it, not far, with
// no '>' after it, or a '<' or '>' right at it. Anything else is plain
// text, where the tag pair costs nothing. (A '>' in a quoted value hides
// the tag around it from this look, and its pair goes unmarked.)
bool may_touch_tag(const TextStore &store, Offset caret)
{
    const qsizetype size = store.size();
    if (caret < size && store.at(caret) == u'<')
        return true;
    if (caret > 0 && store.at(caret - 1) == u'>')
        return true;
    const Offset earliest = std::max<Offset>(0, caret - 2048);
    for (Offset p = caret; p-- > earliest;) {
        const QChar c = store.at(p);
        if (c == u'<')
            return true;
        if (c == u'>')
            return false;
    }
    return false;
}

// The caret is in the value of a class attribute, by a look at the last
// quote before it: one that follows "class=". A quick test before the
// tokenizer reads the tag.
bool may_be_in_class_value(const TextStore &store, Offset caret)
{
    const Offset earliest = std::max<Offset>(0, caret - 1024);
    for (Offset p = caret; p-- > earliest;) {
        const QChar c = store.at(p);
        if (c == u'<' || c == u'>')
            return false;
        if (c != u'"' && c != u'\'' && c != u'=')
            continue;
        Offset q = c == u'=' ? p : p - 1;
        while (q > earliest && store.at(q).isSpace())
            --q;
        if (q < earliest + 5 || store.at(q) != u'=')
            return false;
        --q;
        while (q > earliest && store.at(q).isSpace())
            --q;
        return q >= earliest + 4 && store.text(q - 4, 5).compare(u"class", Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Whether "</" (`closing`) or "<" followed by `name`, ASCII case ignored,
// stands in [from, to) of `text`: the cheap test, read in place, that a
// partner may be there before a copy of the stretch is tokenized.
bool mentions(const TextView &text, Offset from, Offset to, bool closing, QStringView name)
{
    const qsizetype length = 1 + (closing ? 1 : 0) + name.size();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    const auto named = [&](Offset lt) {
        if (lt + length > to)
            return false;
        Offset p = lt + 1;
        if (closing && text.at(p++) != u'/')
            return false;
        for (const QChar c : name) {
            if (lower(text.at(p++)) != lower(c.unicode()))
                return false;
        }
        return true;
    };
    // The '<'s are found a flat piece at a time, on each side of the gap.
    const QStringView pieces[] = { QStringView(text.head, text.head_size),
        QStringView(text.tail, text.size - text.head_size) };
    Offset base = 0;
    for (const QStringView piece : pieces) {
        const qsizetype start = std::max<qsizetype>(0, from - base);
        const qsizetype end = std::min<qsizetype>(piece.size(), to - base);
        for (qsizetype at = start < end ? piece.indexOf(u'<', start) : -1; at >= 0 && at < end;
             at = piece.indexOf(u'<', at + 1)) {
            if (named(base + at))
                return true;
        }
        base += piece.size();
    }
    return false;
}

bool is_name_key(QKeyEvent *e)
{
    return e->modifiers() & Qt::ControlModifier && !(e->modifiers() & Qt::AltModifier);
}

// Ctrl and the key that types '/', with Shift where the keyboard needs it.
bool is_comment_key(QKeyEvent *e)
{
    return is_name_key(e) && e->key() == Qt::Key_Slash;
}

bool is_completion_key(QKeyEvent *e)
{
    return is_name_key(e) && e->key() == Qt::Key_Space && !(e->modifiers() & Qt::ShiftModifier);
}

bool is_partner_key(QKeyEvent *e)
{
    return is_name_key(e) && e->key() == Qt::Key_M && e->modifiers() & Qt::ShiftModifier;
}

bool is_list_key(QKeyEvent *e)
{
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Escape:
        return !(e->modifiers() & Qt::ShiftModifier);
    default:
        return false;
    }
}

} // namespace

MarkupAids::MarkupAids(PaneControl &pane, QObject *parent)
    : QObject(parent)
    , pane_(pane)
    , list_(new CompletionPopup(pane.surface()))
{
    connect(list_, &CompletionPopup::picked, this, &MarkupAids::take_choice);
    pane.document().watch(WatchOrder::state, this,
        [this](const TextChange &change) { text_changed(change); });
    pane_.set_mark_source(
        [this](qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out) {
            if (!pair_)
                return;
            for (const auto &[a, b] :
                { std::pair(pair_->open_start, pair_->open_end),
                    std::pair(pair_->close_start, pair_->close_end) }) {
                if (b > from && a < to)
                    out.emplace_back(a, b);
            }
        },
        MarkLayer::tag_pair);
}

// --- Keys ----------------------------------------------------------------

bool MarkupAids::overrides_shortcut(QKeyEvent *e) const
{
    return is_comment_key(e) || is_completion_key(e) || is_partner_key(e)
        || (list_->isVisible() && is_list_key(e));
}

bool MarkupAids::key_press(QKeyEvent *e)
{
    if (type_over(e))
        return true;
    if (list_->isVisible() && is_list_key(e)) {
        switch (e->key()) {
        case Qt::Key_Up:
            list_->move_choice(-1);
            break;
        case Qt::Key_Down:
            list_->move_choice(1);
            break;
        case Qt::Key_PageUp:
            list_->move_choice(-list_->rows_shown());
            break;
        case Qt::Key_PageDown:
            list_->move_choice(list_->rows_shown());
            break;
        case Qt::Key_Escape:
            close_list();
            break;
        default:
            take_choice();
            break;
        }
    } else if (is_comment_key(e)) {
        close_list();
        toggle_comment();
    } else if (is_completion_key(e)) {
        open_list(false);
    } else if (is_partner_key(e)) {
        close_list();
        go_to_partner();
    } else {
        return false;
    }
    e->accept();
    return true;
}

bool MarkupAids::type_over(QKeyEvent *e)
{
    if (finished_.text.isEmpty())
        return false;
    const QString typed = e->text();
    if (typed.isEmpty() && e->key() >= Qt::Key_Shift && e->key() <= Qt::Key_AltGr)
        return false; // a modifier on its own, before the key it changes
    const Offset caret = pane_.selection().position();
    const bool types_on = typed.size() == 1 && !pane_.selection().has_selection() && caret == finished_.end
        && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && typed.front() >= u' ';
    const auto finished = finished_;
    finished_ = {};
    if (!types_on)
        return false;
    if (typed.front() == finished.text[finished.matched]) {
        if (finished.matched + 1 < finished.text.size()) {
            finished_ = finished;
            ++finished_.matched;
        }
        e->accept();
        return true;
    }
    // Another name: the guess is taken back, what was typed of it goes in
    // again, and the key types as it would have.
    pane_.undo();
    if (finished.matched > 0)
        pane_.replace_selection(finished.text.first(finished.matched));
    return false;
}

void MarkupAids::key_done(QKeyEvent *e, qint64 edits_before)
{
    if (pane_.document().change_count() == edits_before || pane_.selection().has_selection())
        return;
    const TextStore &store = pane_.store();
    const Offset caret = pane_.selection().position();
    if (e->matches(QKeySequence::InsertParagraphSeparator)
        || e->matches(QKeySequence::InsertLineSeparator)) {
        if (caret > 0 && store.at(caret - 1) == u'\n')
            indent_new_line();
        return;
    }
    const QString typed = e->text();
    if (typed.isEmpty() || e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    if (typed == u"/" && caret >= 2 && store.at(caret - 1) == u'/' && store.at(caret - 2) == u'<') {
        close_list();
        finish_end_tag();
    } else if (!list_->isVisible() && typed.back() != u'\t' && may_be_in_class_value(store, caret)) {
        open_list(true);
    }
}

void MarkupAids::cursor_moved()
{
    if (editing_)
        return;
    if (pane_.selection().position() != finished_.end)
        finished_ = {};
    if (list_->isVisible())
        refilter();
    update_pair();
}

void MarkupAids::text_changed(const TextChange &change)
{
    if (!editing_)
        finished_ = {};
    const qsizetype end = change.from + change.removed;
    const auto follow = [&](qsizetype &at) {
        if (at >= end)
            at += change.added - change.removed;
        else if (at > change.from)
            at = change.from;
    };
    if (alone_) {
        if (alone_->start < change.from && end < alone_->end) {
            follow(alone_->start);
            follow(alone_->end);
        } else {
            alone_.reset();
        }
    }
    // The marks move with the text; the caret's move after the edit finds
    // the pair again, and repaints only when it is another.
    if (!pair_)
        return;
    // An edit inside one of the two tags leaves the text from that tag to
    // its partner as it was: the pair holds while the tag keeps its name.
    const bool inside = (pair_->open_start < change.from && end < pair_->open_end)
        || (pair_->close_start < change.from && end < pair_->close_end);
    pair_holds_ = pair_holds_ && inside;
    for (qsizetype *at : { &pair_->open_start, &pair_->open_end, &pair_->close_start,
             &pair_->close_end })
        follow(*at);
}

void MarkupAids::focus_lost() { close_list(); }

// --- Edits ---------------------------------------------------------------

void MarkupAids::replace(qsizetype from, qsizetype removed, const QString &text, qsizetype caret)
{
    editing_ = true;
    pane_.set_cursor_keeping_view(from, from + removed);
    pane_.replace_selection(text);
    editing_ = false;
    pane_.set_selection(caret, caret);
}

void MarkupAids::indent_new_line()
{
    const TextStore &store = pane_.store();
    const Offset caret = pane_.selection().position();
    const Offset split = caret - 1; // where the line feed went in
    const Line line = store.line_of(split);
    const Offset start = store.line_start(line);
    QString line_text;
    if (split - start <= 4096) {
        line_text = store.text(start, split - start);
    } else {
        // A long line: its own indentation, and the tags of its last stretch.
        Offset lead = start;
        while (lead < split && (store.at(lead) == u' ' || store.at(lead) == u'\t'))
            ++lead;
        const Offset tail = stretch_start(store, split, 4096);
        line_text = store.text(start, std::min(lead, tail) - start) + store.text(tail, split - tail);
    }
    // The page's own unit, from the lines around the caret.
    const Offset around = stretch_start(store, split, 16 * 1024);
    const QString unit = markup::indent_unit(
        store.text(around, std::min(store.size(), caret + 4096) - around));
    const QString indent = markup::return_indent(line_text, line_text.size(), unit);
    if (!indent.isEmpty())
        replace(caret, 0, indent, caret + indent.size());
}

void MarkupAids::finish_end_tag()
{
    const Offset caret = pane_.selection().position();
    const Stretch s = stretch_around(pane_.store(), caret - 2, reach_back, 0);
    const QString name = markup::open_element_before(s.text, s.text.size());
    if (name.isEmpty())
        return;
    replace(caret, 0, name + u'>', caret + name.size() + 1);
    // Whoever types the name and '>' on meets them already there.
    finished_ = { caret + name.size() + 1, name + u'>', 0 };
}

void MarkupAids::toggle_comment()
{
    const TextStore &store = pane_.store();
    const bool selected = pane_.selection().has_selection();
    const Offset sel_from = pane_.selection().start();
    const Offset sel_to = pane_.selection().end();
    const Line first = store.line_of(sel_from);
    Line last = store.line_of(sel_to);
    // A selection that ends at a line's start leaves that line out.
    if (selected && last > first && store.line_start(last) == sel_to)
        --last;
    const Offset from = store.line_start(first);
    const Offset to = store.line_start(last) + store.line_length(last);
    const QString lines = store.text(from, to - from);

    const Stretch s = stretch_around(store, from, reach_back, 0);
    const markup::CommentSyntax syntax = markup::comment_syntax_at(s.text, s.text.size());
    const QList<markup::LineEdit> edits = markup::toggle_comment(lines, syntax);
    if (edits.isEmpty())
        return;
    QString toggled = lines;
    for (auto i = edits.size(); i-- > 0;)
        toggled.replace(edits[i].from, edits[i].removed, edits[i].text);
    // The caret keeps its place in the text around it.
    qsizetype caret = pane_.selection().position() - from;
    qsizetype shift = 0;
    for (const markup::LineEdit &edit : edits) {
        if (edit.from + edit.removed <= caret)
            shift += edit.text.size() - edit.removed;
        else if (edit.from < caret)
            shift += edit.from + edit.text.size() - caret;
    }
    caret = std::clamp<qsizetype>(caret + shift, 0, toggled.size());
    editing_ = true;
    pane_.set_cursor_keeping_view(from, to);
    pane_.replace_selection(toggled);
    editing_ = false;
    if (selected)
        pane_.set_selection(from, from + toggled.size());
    else
        pane_.set_selection(from + caret, from + caret);
}

void MarkupAids::go_to_partner()
{
    const std::optional<Pair> pair = pair_at_caret();
    if (!pair)
        return;
    const Offset caret = pane_.selection().position();
    const bool at_open = caret >= pair->open_start && caret <= pair->open_end
        && !(caret == pair->open_end && caret == pair->close_start);
    const Offset target = at_open ? pair->close_start : pair->open_start;
    pane_.set_selection(target, target);
}

// --- The completion list ------------------------------------------------

void MarkupAids::open_list(bool classes_only)
{
    const TextStore &store = pane_.store();
    const Offset caret = pane_.selection().position();
    if (pane_.selection().has_selection()) {
        close_list();
        return;
    }
    const Stretch s = stretch_around(store, caret, 4096, 0);
    const markup::Completion at = markup::completion_at(s.text, s.local(caret));
    // Opened by typing, at the start of a name only: a list closed with
    // Escape stays closed while the name is typed on.
    const bool at_name_start = s.local(caret) - at.prefix_start <= 1;
    if (at.kind == CompletionKind::none
        || (classes_only && (at.kind != CompletionKind::class_name || !at_name_start))) {
        close_list();
        return;
    }
    switch (at.kind) {
    case CompletionKind::class_name:
        candidates_ = markup::style_classes(store.text(0, std::min(store.size(), style_reach)));
        break;
    case CompletionKind::element_name:
        candidates_ = markup::element_names();
        break;
    case CompletionKind::attribute_name:
        candidates_ = markup::attribute_names(at.element);
        break;
    case CompletionKind::none:
        break;
    }
    list_kind_ = int(at.kind);
    prefix_start_ = s.from + at.prefix_start;
    list_->hide();
    refilter();
}

void MarkupAids::refilter()
{
    const TextStore &store = pane_.store();
    const Offset caret = pane_.selection().position();
    if (pane_.selection().has_selection() || caret < prefix_start_) {
        close_list();
        return;
    }
    const Stretch s = stretch_around(store, caret, 4096, 0);
    const markup::Completion at = markup::completion_at(s.text, s.local(caret));
    if (int(at.kind) != list_kind_ || s.from + at.prefix_start != prefix_start_) {
        close_list();
        return;
    }
    const QString prefix = store.text(prefix_start_, caret - prefix_start_);
    const QStringList names = markup::names_starting(candidates_, prefix);
    if (names.isEmpty()) {
        close_list();
        return;
    }
    if (list_->isVisible() && names == list_->names())
        return;
    const QRect box = pane_.cursor_rect(prefix_start_);
    list_->show_names(names, box.bottomLeft() + QPoint(0, 2), box.topLeft() - QPoint(0, 2));
}

void MarkupAids::take_choice()
{
    const QString name = list_->chosen();
    close_list();
    const Offset caret = pane_.selection().position();
    if (name.isEmpty() || caret < prefix_start_)
        return;
    replace(prefix_start_, caret - prefix_start_, name, prefix_start_ + name.size());
    pane_.take_focus();
}

void MarkupAids::close_list()
{
    list_->hide();
    list_kind_ = int(CompletionKind::none);
    candidates_.clear();
}

// --- The tag pair at the caret ------------------------------------------

std::optional<MarkupAids::Pair> MarkupAids::pair_at_caret() const
{
    const TextStore &store = pane_.store();
    const Offset caret = pane_.selection().position();
    if (!may_touch_tag(store, caret))
        return std::nullopt;
    // The tag at the caret first, from the few lines around it; then its
    // partner, in a stretch that grows from the tag until it is found.
    const Stretch near = stretch_around(store, caret, 2048, 2048);
    const std::optional<markup::Token> tag = markup::tag_at(near.text, near.local(caret));
    if (!tag)
        return std::nullopt;
    const Offset tag_start = near.from + tag->start;
    const Offset tag_end = near.from + tag->end;
    const QString name = tag->name(near.text).toString();
    const bool opens = tag->kind == markup::TokenKind::start_tag;
    if (pair_ && pair_holds_ && pair_->name == name
        && ((opens && tag_start == pair_->open_start && tag_end == pair_->open_end)
            || (!opens && tag_start == pair_->close_start && tag_end == pair_->close_end)))
        return pair_;
    // An edit inside a tag leaves the text on either side of it as it was:
    // a partner not found before is not there now.
    if (alone_ && alone_->start == tag_start && alone_->end == tag_end && alone_->name == name
        && alone_->opens == opens && !tag->self_closing)
        return std::nullopt;
    // Where the partner's name is nowhere in the stretch, no partner is.
    for (const qsizetype reach : { qsizetype(4096), reach_ahead }) {
        const Offset from = opens ? tag_start : stretch_start(store, tag_start, reach);
        const Offset to = opens ? std::min(store.size(), tag_start + reach) : tag_end;
        if (mentions(store.view(), opens ? tag_end : from, opens ? to : tag_start, opens, name)) {
            // A tag's '<' stands in plain text, where the tokenizer may begin.
            Stretch s { from, store.text(from, to - from) };
            const std::optional<markup::TagPair> found
                = markup::tag_pair_at(s.text, s.local(caret));
            if (found) {
                return Pair { s.from + found->open_start, s.from + found->open_end,
                    s.from + found->close_start, s.from + found->close_end, name };
            }
        }
        const bool whole = opens ? tag_start + reach >= store.size() : tag_start - reach <= 0;
        if (whole)
            break;
    }
    // One written with "/>" has no partner however its name is spelt, but
    // may gain one when the '/' goes.
    if (!tag->self_closing)
        alone_ = Tag { tag_start, tag_end, name, opens };
    return std::nullopt;
}

void MarkupAids::update_pair()
{
    const std::optional<Pair> now = pane_.selection().has_selection() ? std::nullopt : pair_at_caret();
    const bool same = now.has_value() == pair_.has_value()
        && (!now
            || (now->open_start == pair_->open_start && now->open_end == pair_->open_end
                && now->close_start == pair_->close_start && now->close_end == pair_->close_end));
    pair_holds_ = now.has_value();
    if (same) {
        pair_ = now;
        return;
    }
    repaint_pair(pair_);
    pair_ = now;
    repaint_pair(pair_);
}

void MarkupAids::repaint_pair(const std::optional<Pair> &pair)
{
    if (!pair)
        return;
    const qsizetype size = pane_.store().size();
    pane_.colours_changed(std::min(pair->open_start, size), std::min(pair->open_end, size));
    pane_.colours_changed(std::min(pair->close_start, size), std::min(pair->close_end, size));
}

} // namespace pagewright
