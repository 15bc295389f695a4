#include "app/builder.h"

#include "app/prompter.h"
#include "files/file_messages.h"
#include "files/page_on_disk.h"
#include "view/editor_pane.h"

#include <QApplication>

#include <algorithm>

namespace pagewright {

namespace {

const QString question_title = QStringLiteral("Pagewright");

// Clears a flag when the question it marks has been answered.
class Asking
{
public:
    explicit Asking(bool &flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~Asking() { flag_ = false; }
    Asking(const Asking &) = delete;
    Asking &operator=(const Asking &) = delete;

private:
    bool &flag_;
};

} // namespace

void ProfessionalHTMLBuilder::page_touched()
{
    if (current_page().isEmpty())
        return;
    // A question or a file dialog is up: this one waits until it is answered.
    if (asking_about_disk_ || QApplication::activeModalWidget()) {
        page_on_disk_->look_again_later();
        return;
    }
    DiskLook look = page_on_disk_->look();
    if (look.change == DiskChange::none) {
        // Its times moved, its bytes did not (a touch, a change of mode), or
        // its bytes were read again to be sure of them.
        const PageIdentity &known = page_on_disk_->identity();
        if (look.now.known
            && (!(look.now.stamp == known.stamp) || look.now.taken_ns != known.taken_ns))
            page_on_disk_->record(current_page(), look.now);
        return;
    }
    if (page_on_disk_->told(look))
        return;
    page_on_disk_->mark_told(look);
    if (look.change == DiskChange::changed && !has_unsaved_text()) {
        reload_page(look.read);
        prompter().warn_in_passing(question_title, reloaded_message(current_page()));
        return;
    }
    WriteTarget target;
    if (settle_change_on_disk(look, false, target))
        write_text(current_page(), target);
}

bool ProfessionalHTMLBuilder::settle_change_on_disk(
    DiskLook &look, bool saving, WriteTarget &target)
{
    const Asking asking(asking_about_disk_);
    const QString page = current_page();
    switch (look.change) {
    case DiskChange::none:
        return true;
    case DiskChange::removed:
        if (!saving) {
            prompter().warn_in_passing(question_title, removed_message(page));
            return false;
        }
        if (!prompter().ask_yes_no(question_title, removed_question(page)))
            return false;
        // A new file at the name itself, so that a link put there meanwhile
        // is not followed; the user's own link, still in place, is.
        target.replace_name = page_on_disk_->identity().link_end.isEmpty();
        return true;
    case DiskChange::unreadable:
        if (!saving) {
            prompter().warn_in_passing(question_title, unreadable_message(page, look));
            return false;
        }
        // A folder or a pipe at the name: the save itself refuses it, in its
        // own words.
        if (look.not_a_file)
            return true;
        if (prompter().ask_about_disk_change(
                question_title, change_question(page, look, has_unsaved_text()), false)
            != DiskAnswer::overwrite)
            return false;
        if (look.now.stamp.size >= 0)
            target.expected = look.now.stamp;
        return true;
    case DiskChange::changed:
    case DiskChange::leads_elsewhere:
        break;
    }
    switch (prompter().ask_about_disk_change(
        question_title, change_question(page, look, has_unsaved_text()), true)) {
    case DiskAnswer::reload:
        if (look.change == DiskChange::leads_elsewhere) {
            // The user's yes to what the name leads to now.
            look.read = read_page(page);
            if (!look.read.text) {
                if (look.read.warning)
                    prompter().warn(question_title, *look.read.warning);
                return false;
            }
        }
        reload_page(look.read);
        return false;
    case DiskAnswer::overwrite:
        if (look.change == DiskChange::leads_elsewhere)
            target.replace_name = true;
        else
            target.expected = look.now.stamp;
        return true;
    case DiskAnswer::cancel:
        break;
    }
    return false;
}

void ProfessionalHTMLBuilder::reload_page(PageRead &page)
{
    QString text = std::move(*page.text);
    if (text.endsWith(u'\n'))
        text.chop(1);
    page_record().line_end = page.line_end.isEmpty() ? native_line_end() : page.line_end;
    // Only the stretch between what the two texts share at their start and
    // at their end is replaced: after an append, or a change far from the
    // caret, the caret and the view stay where they were.
    const QString whole = text_area->whole_text();
    const QStringView old = QStringView(whole).chopped(1);
    const qsizetype shorter = std::min(old.size(), text.size());
    qsizetype head = 0;
    while (head < shorter && old[head] == text[head])
        ++head;
    if (head > 0 && old[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    if (tail > 0 && old[old.size() - tail].isLowSurrogate())
        --tail;
    const qsizetype removed = old.size() - head - tail;
    const QString added = text.mid(head, text.size() - head - tail);
    if (removed > 0 || !added.isEmpty()) {
        const auto moved = [&](Offset at) -> Offset {
            if (at <= head)
                return at;
            if (at >= head + removed)
                return at - removed + added.size();
            return head + std::min(at - head, added.size());
        };
        const Offset anchor = moved(text_area->anchor());
        const Offset position = moved(text_area->cursor_position());
        text_area->set_cursor_keeping_view(head, head + removed);
        text_area->replace_selection(added);
        text_area->set_cursor_keeping_view(anchor, position);
    }
    mark_saved();
    page_on_disk_->record(current_page(), identity_of(current_page(), page.stamp, page.print));
}

} // namespace pagewright
