#include "app/prompter.h"

#include "content/multi_input_dialog.h"
#include "files/browser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

// Gives the keyboard focus back to the widget that held it before a modal
// dialog opened, once the dialog has closed, so that the user goes on typing
// where they were. Without a window manager nothing else would make the main
// window active again. Right after another dialog the main window may not be
// active yet; its own focus widget is then the one to return to.
class FocusReturn
{
public:
    explicit FocusReturn(QWidget *parent)
        : widget_(QApplication::focusWidget())
    {
        if (!widget_ && parent)
            widget_ = parent->window()->focusWidget();
    }
    ~FocusReturn()
    {
        if (!widget_ || !widget_->isVisible())
            return;
        widget_->window()->activateWindow();
        widget_->setFocus(Qt::ActiveWindowFocusReason);
    }
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

private:
    QPointer<QWidget> widget_;
};

} // namespace

Prompter::~Prompter() = default;

QtPrompter::QtPrompter(QWidget *parent)
    : parent_(parent)
{
}

bool QtPrompter::ask_yes_no(const QString &title, const QString &message)
{
    FocusReturn focus(parent_);
    return QMessageBox::question(parent_, title, message, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

std::optional<QString> QtPrompter::ask_text(const QString &title, const QString &prompt)
{
    FocusReturn focus(parent_);
    bool ok = false;
    const QString text
        = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<int> QtPrompter::ask_integer(const QString &title, const QString &prompt,
    std::optional<int> minimum, std::optional<int> maximum)
{
    FocusReturn focus(parent_);
    // A spin box cannot leave its range, so the bounds hold for whatever is
    // typed; it starts at 0, or at the bound nearest to it.
    const int low = minimum.value_or(std::numeric_limits<int>::min());
    const int high = maximum.value_or(std::numeric_limits<int>::max());
    bool ok = false;
    const int value
        = QInputDialog::getInt(parent_, title, prompt, qBound(low, 0, high), low, high, 1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> QtPrompter::ask_fields(const QString &title, const QStringList &prompts)
{
    FocusReturn focus(parent_);
    return MultiInputDialog::ask(parent_, title, prompts);
}

QString QtPrompter::open_file_name(const QString &filter, const QString &folder)
{
    FocusReturn focus(parent_);
    return QFileDialog::getOpenFileName(parent_, QString(), folder, filter);
}

QString QtPrompter::save_file_name(const QString &default_suffix, const QString &suggested)
{
    FocusReturn focus(parent_);
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    if (!suggested.isEmpty()) {
        const QFileInfo page(suggested);
        dialog.setDirectory(page.absolutePath());
        dialog.selectFile(page.fileName());
    }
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
    FocusReturn focus(parent_);
    QMessageBox::warning(parent_, title, message);
}

void QtPrompter::warn_in_passing(const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    const QPointer<QWidget> typing = QApplication::focusWidget();
    box->show();
    // Some platforms activate every window shown, whatever it asks; the keys
    // that follow must still reach the page.
    if (typing && typing->window() != box) {
        typing->window()->activateWindow();
        typing->setFocus(Qt::ActiveWindowFocusReason);
    }
}

CloseAnswer QtPrompter::ask_save_before_closing(const QString &title, const QString &message)
{
    FocusReturn focus(parent_);
    QMessageBox box(QMessageBox::Question, title, message,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return CloseAnswer::save;
    case QMessageBox::Discard:
        return CloseAnswer::discard;
    default:
        return CloseAnswer::cancel;
    }
}

RestoreChoice QtPrompter::ask_restore(
    const QString &title, const QString &message, const QStringList &copies)
{
    FocusReturn focus(parent_);
    QDialog dialog(parent_);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(message, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    // A list rather than a question per copy: however many were left, one
    // question, no taller than a few rows.
    auto *list = new QListWidget(&dialog);
    list->setUniformItemSizes(true);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setMinimumWidth(640);
    list->addItems(copies);
    list->setCurrentRow(0);
    const int rows = std::clamp(int(copies.size()), 1, 8);
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth());
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *restore
        = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    QPushButton *discard = buttons->addButton(QDialogButtonBox::Discard);
    if (copies.size() > 1)
        buttons->addButton(QStringLiteral("Discard All"), QDialogButtonBox::DestructiveRole);
    restore->setDefault(true);
    layout->addWidget(buttons);

    RestoreAnswer answer = RestoreAnswer::keep;
    QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton *button) {
        answer = button == restore ? RestoreAnswer::restore
            : button == discard    ? RestoreAnswer::discard
                                   : RestoreAnswer::discard_all;
        dialog.accept();
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, restore, &QPushButton::click);
    list->setFocus();
    // Escape and the close button reject: the copies are kept for later.
    dialog.exec();
    return { answer, std::max(list->currentRow(), 0) };
}

DiskAnswer QtPrompter::ask_about_disk_change(
    const QString &title, const QString &message, bool reload_offered)
{
    FocusReturn focus(parent_);
    QDialog dialog(parent_);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(message, &dialog);
    label->setWordWrap(true);
    label->setMinimumWidth(480);
    layout->addWidget(label);
    // Plain buttons in a row: a button box would make its first one the
    // default, which Return presses.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    DiskAnswer answer = DiskAnswer::cancel;
    // Keys typed into the page as the question comes up must not answer it:
    // no button takes the focus or stands as the default.
    const auto add = [&](const QString &text, DiskAnswer given) {
        auto *button = new QPushButton(text, &dialog);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&answer, &dialog, given] {
            answer = given;
            dialog.done(QDialog::Accepted);
        });
    };
    if (reload_offered)
        add(QStringLiteral("Reload"), DiskAnswer::reload);
    add(QStringLiteral("Overwrite"), DiskAnswer::overwrite);
    add(QStringLiteral("Cancel"), DiskAnswer::cancel);
    layout->addLayout(buttons);
    // Escape and the close button cancel.
    dialog.exec();
    return answer;
}

void QtPrompter::open_browser(const QString &address) { launch_browser(address); }

} // namespace pagewright
