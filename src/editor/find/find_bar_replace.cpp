// The find bar's replacing: the selected match, and Replace All (of a
// regular expression on a thread of its own, taken when it is done).

#include "find/count_text.h"
#include "find/find_bar.h"
#include "search/search_threads.h"
#include "view/editor_pane.h"

#include <QCheckBox>
#include <QLineEdit>

namespace pagewright {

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
        searches_->replace(store.gate(), store.gate()->edits(), pattern_, with, from, to);
        update_status();
        return;
    }
    take_replaced(replace_every(store.view(from, to - from), pattern_, with));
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
