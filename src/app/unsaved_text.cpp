#include "app/builder.h"
#include "app/prompter.h"
#include "files/page_on_disk.h"
#include "files/recovery_copy.h"
#include "files/recovery_keeper.h"
#include "view/editor_pane.h"

#include <algorithm>

namespace pagewright {

namespace {

const QString question_title = QStringLiteral("Pagewright");
// The longest text whose print the title's mark waits for: about a
// millisecond's reading.
constexpr qsizetype mark_read_limit = 1 << 20;

} // namespace

namespace {

// The text read whole, without the line feed that the pane adds.
TextPrint print_of_whole(const QString &text) { return print_of(QStringView(text).chopped(1)); }

} // namespace

// The pane is at its clean point exactly when undo and redo have brought it
// back to the text last opened or saved; away from it, the texts decide, so
// that a reset to the template or a deletion of what was just typed is not
// taken for unsaved text.
bool ProfessionalHTMLBuilder::differs_from_saved(const QString &text) const
{
    return text_area->is_modified() && !(print_of_whole(text) == page_record().saved);
}

// A text of another length differs without being read.
bool ProfessionalHTMLBuilder::has_unsaved_text() const
{
    if (!text_area->is_modified())
        return false;
    const TextPrint &saved = page_record().saved;
    return text_area->store().size() != saved.length
        || !(print_of(text_area->store().view()) == saved);
}

std::optional<QString> ProfessionalHTMLBuilder::unsaved_text() const
{
    if (!has_unsaved_text())
        return std::nullopt;
    // Taken every few seconds while typing goes on, into a buffer reused from
    // one time to the next.
    QString text = text_area->whole_text();
    return text;
}

std::optional<RecoveryKeeper::TextTaker> ProfessionalHTMLBuilder::unsaved_text_taker() const
{
    if (!text_area->is_modified())
        return std::nullopt;
    // Copied by the keeper's thread a slice at a time, following the typing
    // that goes on meanwhile: a big page costs a key nothing.
    return [gate = text_area->store().gate(), saved = page_record().saved](QString &out) {
        using Taken = RecoveryKeeper::Taken;
        if (!gate->copy_following(out, 1))
            return Taken::gone;
        if (print_of(QStringView(out)) == saved)
            return Taken::same_as_saved;
        out.append(u'\n');
        return Taken::unsaved;
    };
}

// The saved text is known by its print rather than by a copy, which would
// double what a big page holds in memory.
void ProfessionalHTMLBuilder::mark_saved()
{
    const int page = text_area->page();
    PageRecord &saved = pages_[size_t(page)];
    saved.saved = print_of(text_area->store().view());
    // Every other page of that name now has this text on disk, and none of
    // its own texts is saved any more.
    if (!saved.path.isEmpty()) {
        for (size_t other = 0; other < pages_.size(); ++other) {
            if (int(other) != page && pages_[other].path == saved.path) {
                pages_[other].saved = saved.saved;
                text_area->forget_clean(int(other));
            }
        }
    }
    text_area->mark_clean();
    if (recovery_)
        recovery_->forget();
    show_page();
}

void ProfessionalHTMLBuilder::start_page(
    const QString &path, const QString &line_end, const TextPrint &saved)
{
    pages_.push_back(PageRecord { path, line_end, saved });
    text_area->set_page(int(pages_.size() - 1));
}

const ProfessionalHTMLBuilder::PageRecord &ProfessionalHTMLBuilder::page_record() const
{
    return pages_[size_t(text_area ? text_area->page() : 0)];
}

ProfessionalHTMLBuilder::PageRecord &ProfessionalHTMLBuilder::page_record()
{
    return pages_[size_t(text_area ? text_area->page() : 0)];
}

void ProfessionalHTMLBuilder::show_page()
{
    // Undo and redo across an open or a reset, and a save under another
    // name: the file followed on disk is the one whose text is shown.
    if (page_on_disk_ && page_on_disk_->path() != current_page()) {
        page_on_disk_->follow(current_page());
        // The page's relative addresses now resolve against another folder.
        send_to_preview();
    }
    // After every key: a long text of the saved length is marked without
    // being read (its print would cost a tenth of a second at 100 MB); the
    // question before closing reads it.
    const bool unsaved = text_area->store().size() > mark_read_limit ? text_area->is_modified()
                                                                     : has_unsaved_text();
    const QString title = main_window_title(current_page(), unsaved);
    // Set only when it changes: the desktop is told of every new title.
    if (title != shown_title_) {
        shown_title_ = title;
        root->setWindowTitle(title);
    }
}

bool ProfessionalHTMLBuilder::may_close()
{
    if (!has_unsaved_text())
        return true;
    switch (prompter().ask_save_before_closing(question_title, close_question())) {
    case CloseAnswer::save:
        // As Ctrl+S: to the current page when there is one, without a dialog.
        return save_current_page();
    case CloseAnswer::discard:
        return true;
    case CloseAnswer::cancel:
        break;
    }
    return false;
}

void ProfessionalHTMLBuilder::offer_recovery_copies()
{
    QString refused;
    // Each stays locked until the question has been answered, so that a
    // program starting meanwhile does not offer it as well.
    std::vector<AbandonedCopy> copies = take_abandoned_copies(recovery_->folder(), &refused);
    if (!refused.isEmpty())
        warn_copies_not_kept(refused);
    // Discard takes one copy from the list and asks again about the rest;
    // every other answer ends the question.
    while (!copies.empty()) {
        QStringList entries;
        entries.reserve(qsizetype(copies.size()));
        for (const AbandonedCopy &found : copies)
            entries.append(copy_entry(found.summary));
        const RestoreChoice choice = prompter().ask_restore(
            question_title, restore_question(qsizetype(copies.size())), entries);
        const size_t chosen = size_t(std::clamp(choice.chosen, 0, int(copies.size()) - 1));
        switch (choice.answer) {
        case RestoreAnswer::restore:
            restore(copies[chosen]);
            return;
        case RestoreAnswer::discard:
            copies[chosen].slot.remove();
            copies.erase(copies.begin() + std::ptrdiff_t(chosen));
            break;
        case RestoreAnswer::discard_all:
            for (AbandonedCopy &found : copies)
                found.slot.remove();
            return;
        case RestoreAnswer::keep:
            return;
        }
    }
}

void ProfessionalHTMLBuilder::restore(AbandonedCopy &found)
{
    std::optional<RecoveryCopy> copy = found.slot.read();
    if (!copy) {
        prompter().warn(question_title,
            QStringLiteral("The copy could not be read any more; it is left where it is."));
        return;
    }
    QString text = std::move(copy->text);
    // The copy holds the text read whole, with the line feed the pane adds.
    if (text.endsWith(u'\n'))
        text.chop(1);
    text_area->replace_all(std::move(text));
    // The old copy goes only once this program keeps the text in its own.
    const std::optional<QString> unsaved = unsaved_text();
    if (!unsaved || recovery_->keep_now(*unsaved))
        found.slot.remove();
}

void ProfessionalHTMLBuilder::warn_copies_not_kept(const QString &reason)
{
    if (copy_warning_given_)
        return;
    copy_warning_given_ = true;
    prompter().warn_in_passing(question_title, copy_failure_warning(recovery_->folder(), reason));
}

} // namespace pagewright
