#include "app/builder.h"

#include "app/prompter.h"
#include "editor/editor_pane.h"
#include "files/page_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace pagewright {

namespace {

const QString preview_file_name = QStringLiteral("preview.html");
const QString reference_address
    = QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML");

// Writes beside `path` and moves into place only once every byte is out, so a
// failure leaves whatever was there before untouched. On failure `reason`
// says why.
bool write_page(const QString &path, const QString &text, QString &reason)
{
    const QByteArray bytes = encode_page(text);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    reason = file.errorString();
    return false;
}

} // namespace

void ProfessionalHTMLBuilder::open_file()
{
    const QString path = prompter().open_file_name(QStringLiteral("HTML files (*.html)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    const std::optional<QString> text = decode_page(bytes);
    if (!text)
        return;
    text_area->replace_all(*text);
    highlight_syntax();
}

void ProfessionalHTMLBuilder::save()
{
    const QString path = prompter().save_file_name(QStringLiteral("html"));
    if (path.isEmpty())
        return;
    QString reason;
    // Nothing asks on close, so a save that fails silently would lose the page.
    if (!write_page(path, text_area->whole_text(), reason))
        prompter().warn(QStringLiteral("Save HTML"),
            QStringLiteral("The page was not saved to %1:\n%2")
                .arg(QDir::toNativeSeparators(path), reason));
}

void ProfessionalHTMLBuilder::preview()
{
    QString reason;
    if (!write_page(preview_file_name, text_area->whole_text(), reason))
        return;
    // Percent-encoded, so spaces, '#', '?', '%' and other letters in the
    // working directory's path still lead the browser to the file.
    const QString address = QUrl::fromLocalFile(QFileInfo(preview_file_name).absoluteFilePath())
                                .toString(QUrl::FullyEncoded);
    prompter().open_browser(address);
}

void ProfessionalHTMLBuilder::open_resource() { prompter().open_browser(reference_address); }

} // namespace pagewright
