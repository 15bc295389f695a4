#include "app/prompter.h"

#include "content/multi_input_dialog.h"
#include "files/browser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include <limits>

namespace pagewright {

Prompter::~Prompter() = default;

QtPrompter::QtPrompter(QWidget *parent)
    : parent_(parent)
{
}

bool QtPrompter::ask_yes_no(const QString &title, const QString &message)
{
    return QMessageBox::question(parent_, title, message, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

std::optional<QString> QtPrompter::ask_text(const QString &title, const QString &prompt)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal,
                                               QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<int> QtPrompter::ask_integer(const QString &title, const QString &prompt,
                                           std::optional<int> minimum, std::optional<int> maximum)
{
    // A spin box cannot leave its range, so the bounds hold for whatever is
    // typed; it starts at 0, or at the bound nearest to it.
    const int low = minimum.value_or(std::numeric_limits<int>::min());
    const int high = maximum.value_or(std::numeric_limits<int>::max());
    bool ok = false;
    const int value = QInputDialog::getInt(parent_, title, prompt, qBound(low, 0, high), low, high,
                                           1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> QtPrompter::ask_fields(const QString &title, const QStringList &prompts)
{
    return MultiInputDialog::ask(parent_, title, prompts);
}

QString QtPrompter::open_file_name(const QString &filter)
{
    return QFileDialog::getOpenFileName(parent_, QString(), QString(), filter);
}

QString QtPrompter::save_file_name(const QString &default_suffix)
{
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    // Some native dialogs ignore the default suffix; add it by Qt's own rule
    // (only to a name without any dot).
    QString suffix = default_suffix;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    if (!suffix.isEmpty() && !QFileInfo(path).fileName().contains(u'.'))
        path += u'.' + suffix;
    return path;
}

void QtPrompter::warn(const QString &title, const QString &message)
{
    QMessageBox::warning(parent_, title, message);
}

void QtPrompter::open_browser(const QString &address)
{
    launch_browser(address);
}

} // namespace pagewright
