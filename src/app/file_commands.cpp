#include "app/builder.h"

#include "app/prompter.h"
#include "files/file_io.h"
#include "files/file_messages.h"
#include "files/page_file.h"
#include "files/page_on_disk.h"
#include "files/page_opening.h"
#include "files/recovery_keeper.h"
#include "view/editor_pane.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QUrl>

namespace pagewright {

namespace {

const QString preview_file_name = QStringLiteral("preview.html");
const QString reference_address
    = QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML");

} // namespace

void ProfessionalHTMLBuilder::open_file()
{
    const QString folder
        = current_page().isEmpty() ? QString() : QFileInfo(current_page()).absolutePath();
    const QString path = prompter().open_file_name(QStringLiteral("HTML files (*.html)"), folder);
    if (path.isEmpty())
        return;
    open_page(path);
}

void ProfessionalHTMLBuilder::open_page(const QString &path)
{
    PageRead page = read_page(path);
    if (!page.text) {
        if (page.warning)
            prompter().warn(QStringLiteral("Open HTML File"), *page.warning);
        return;
    }
    // The pane's own final line feed stands for the page's, so that saving
    // the page untouched gives back its bytes.
    if (page.text->endsWith(u'\n'))
        page.text->chop(1);
    // Handed over, not shared: the pane's first edit would copy a shared text.
    text_area->replace_all(std::move(*page.text));
    // A page is read from its top: the old page's place in it means nothing.
    text_area->horizontalScrollBar()->setValue(0);
    text_area->verticalScrollBar()->setValue(0);
    start_page(path, page.line_end.isEmpty() ? native_line_end() : page.line_end, TextPrint {});
    mark_saved();
    page_on_disk_->record(path, identity_of(path, page.stamp, page.print));
}

void ProfessionalHTMLBuilder::save() { save_page(); }

void ProfessionalHTMLBuilder::save_to_current_page() { save_current_page(); }

bool ProfessionalHTMLBuilder::save_page()
{
    const QString path = prompter().save_file_name(QStringLiteral("html"), current_page());
    if (path.isEmpty())
        return false;
    return write_page(path);
}

bool ProfessionalHTMLBuilder::save_current_page()
{
    if (current_page().isEmpty())
        return save_page();
    return write_page(current_page());
}

bool ProfessionalHTMLBuilder::write_page(const QString &path)
{
    WriteTarget target;
    const PageOnDisk &disk = *page_on_disk_;
    if (!current_page().isEmpty() && disk.path() == current_page() && disk.identity().known
        && QFileInfo(path).absoluteFilePath() == QFileInfo(current_page()).absoluteFilePath()) {
        DiskLook look = disk.look();
        if (look.change == DiskChange::none)
            target.expected = look.now.stamp;
        else if (!settle_change_on_disk(look, true, target))
            return false;
    }
    return write_text(path, target);
}

bool ProfessionalHTMLBuilder::write_text(const QString &path, WriteTarget &target)
{
    const QString text = text_area->whole_text();
    // No stand-in is written for a character UTF-8 cannot hold.
    if (const auto lone = first_lone_surrogate(text)) {
        prompter().warn(
            QStringLiteral("Save HTML"), lone_surrogate_message(lone->line, lone->column));
        text_area->set_selection(lone->offset, lone->offset + 1);
        return false;
    }
    // Should the save be cut short, the next start offers the text and names
    // the page it was going to.
    const bool unsaved = differs_from_saved(text);
    if (unsaved)
        recovery_->keep_now(text, path);
    // A save that failed silently would let the user close and lose the page.
    const QByteArray bytes = encode_page(text, page_record().line_end);
    if (const auto failure = write_whole_file(path, bytes, Flush::to_disk, &target)) {
        prompter().warn(QStringLiteral("Save HTML"), save_failure_message(path, *failure));
        if (unsaved)
            recovery_->keep_now(text);
        return false;
    }
    // Saved under another name, the page is that one from now on, with all
    // its texts before and after in the history.
    page_record().path = path;
    mark_saved();
    page_on_disk_->record(path, identity_of(path, target.written, print_of_bytes(bytes)));
    return true;
}

void ProfessionalHTMLBuilder::preview()
{
    const QString text = text_area->whole_text();
    if (const auto lone = first_lone_surrogate(text)) {
        prompter().warn(
            QStringLiteral("Preview"), lone_surrogate_message(lone->line, lone->column));
        text_area->set_selection(lone->offset, lone->offset + 1);
        return;
    }
    if (const auto failure
        = write_whole_file(preview_file_name, encode_page(text, page_record().line_end))) {
        prompter().warn(QStringLiteral("Preview"),
            preview_failure_message(QFileInfo(preview_file_name).absoluteFilePath(), *failure));
        return;
    }
    // Percent-encoded, so spaces, '#', '?', '%' and other letters in the
    // working directory's path still lead the browser to the file.
    const QString address = QUrl::fromLocalFile(QFileInfo(preview_file_name).absoluteFilePath())
                                .toString(QUrl::FullyEncoded);
    prompter().open_browser(address);
}

void ProfessionalHTMLBuilder::open_resource() { prompter().open_browser(reference_address); }

} // namespace pagewright
