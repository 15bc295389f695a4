#include "app/prompter.h"

#include "files/browser.h"

#include <QFileDialog>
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
    bool ok = false;
    const int low = minimum.value_or(std::numeric_limits<int>::min() + 1);
    const int high = maximum.value_or(std::numeric_limits<int>::max());
    const int value = QInputDialog::getInt(parent_, title, prompt, qBound(low, 0, high), low, high,
                                           1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> QtPrompter::ask_fields(const QString &title, const QStringList &prompts)
{
    Q_UNUSED(title);
    Q_UNUSED(prompts);
    return std::nullopt;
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
    return dialog.selectedFiles().constFirst();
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
