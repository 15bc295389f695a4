/*
 * Carries out the builder's file commands: loading a page into the editor, saving it, previewing
 * it in a browser and opening an HTML reference. Open and save ask the prompter for a path first
 * and stop on an empty one, which means the user cancelled. Text goes out through encode_page and
 * write_whole_file and comes in through read_page. Open and save report their failures through
 * prompter().warn, while a failed preview opens nothing.
 */
#include "app/builder.h"

#include "app/prompter.h"
#include "editor/editor_pane.h"
#include "files/file_io.h"
#include "files/page_file.h"
#include "files/page_opening.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace pagewright {

namespace {

const QString preview_file_name = QStringLiteral("preview.html");
const QString reference_address
    = QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML");

QString unkeepable_warning(const QString &path, const std::vector<UnkeepableCharacter> &found)
{
    QString message = QStringLiteral("%1 holds characters that the editor cannot keep; it shows "
                                     "each of them as a line break:\n")
                          .arg(QDir::toNativeSeparators(path));
    for (const UnkeepableCharacter &c : found) {
        const QString name = c.code == u'\u2029' ? QStringLiteral("PARAGRAPH SEPARATOR")
                                                 : QStringLiteral("a noncharacter");
        message += QStringLiteral("\nU+%1 (%2): %3 %4, first on line %5")
                       .arg(QString::number(c.code, 16).toUpper(), name)
                       .arg(c.count)
                       .arg(c.count == 1 ? QStringLiteral("time") : QStringLiteral("times"))
                       .arg(c.first_line);
    }
    message += QStringLiteral("\n\nSaving writes each of them as a line feed.");
    return message;
}

QString save_failure_message(const QString &path, const WriteFailure &failure)
{
    QString message = QStringLiteral("The page was not saved to %1:\n%2")
                          .arg(QDir::toNativeSeparators(path), failure.reason);
    // Adds what the failure left at the path, so the user knows whether the earlier file survived;
    // nothing_written adds no sentence.
    switch (failure.left) {
    case WriteLeft::nothing_written:
        break;
    case WriteLeft::old_text_kept:
        message += QStringLiteral("\n\nThe file there still holds its earlier text.");
        break;
    case WriteLeft::part_written:
        message += QStringLiteral("\n\nThe file there may now hold only part of the page.");
        break;
    case WriteLeft::new_text_unflushed:
        message += QStringLiteral("\n\nThe file there holds the new page, but it is not yet safe "
                                  "on disk: a power failure could still undo the save.");
        break;
    }
    return message;
}

} // namespace

void ProfessionalHTMLBuilder::open_file()
{
    const QString path = prompter().open_file_name(QStringLiteral("HTML files (*.html)"));
    if (path.isEmpty())
        return;
    const PageRead page = read_page(path);
    // No text means the read failed; read_page may give no warning, and then nothing is shown.
    if (!page.text) {
        if (page.warning)
            prompter().warn(QStringLiteral("Open HTML File"), *page.warning);
        return;
    }
    const std::optional<QString> &text = page.text;
    text_area->replace_all(*text);
    highlight_syntax();
    // Saving would turn them into line feeds; the user must not learn that
    // only from a changed page.
    const std::vector<UnkeepableCharacter> unkeepable = unkeepable_characters(*text);
    if (!unkeepable.empty())
        prompter().warn(QStringLiteral("Open HTML File"), unkeepable_warning(path, unkeepable));
}

void ProfessionalHTMLBuilder::save()
{
    const QString path = prompter().save_file_name(QStringLiteral("html"));
    if (path.isEmpty())
        return;
    // Nothing asks on close, so a save that fails silently would lose the page.
    if (const auto failure = write_whole_file(path, encode_page(text_area->whole_text())))
        prompter().warn(QStringLiteral("Save HTML"), save_failure_message(path, *failure));
}

void ProfessionalHTMLBuilder::preview()
{
    // A write that returns a failure stops here, so no browser opens on a partly written
    // preview.html, which lies in the working directory.
    if (write_whole_file(preview_file_name, encode_page(text_area->whole_text())))
        return;
    // Percent-encoded, so spaces, '#', '?', '%' and other letters in the
    // working directory's path still lead the browser to the file.
    const QString address = QUrl::fromLocalFile(QFileInfo(preview_file_name).absoluteFilePath())
                                .toString(QUrl::FullyEncoded);
    prompter().open_browser(address);
}

// Goes through the prompter like the preview, so both reach the browser the same way.
void ProfessionalHTMLBuilder::open_resource() { prompter().open_browser(reference_address); }

} // namespace pagewright
