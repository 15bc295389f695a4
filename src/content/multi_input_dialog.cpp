#include "content/multi_input_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace pagewright {

namespace {

// A width given in characters means that many digit zeros of the widget's
// font, as classic toolkits measure it.
int text_width(const QWidget *widget, int characters)
{
    return widget->fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
}

void set_width_in_characters(QLineEdit *field, int characters)
{
    // The natural width is 17 "x" plus the frame and margins; keep those and
    // swap the text part.
    const int natural_text = field->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
    field->setFixedWidth(field->sizeHint().width() - natural_text + text_width(field, characters));
}

void set_width_in_characters(QPushButton *button, int characters)
{
    constexpr int inner_padding = 16;
    button->setFixedWidth(text_width(button, characters) + inner_padding);
}

// Places `widget` in the grid with space around it, as the dialog's rows want.
QBoxLayout *padded(QWidget *widget, int horizontal, int vertical, Qt::Alignment alignment = {})
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->addWidget(widget, 0, alignment);
    return box;
}

} // namespace

MultiInputDialog::MultiInputDialog(
    QWidget *parent, const QString &title, const QStringList &prompts)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    const int n = int(prompts.size());
    for (int i = 0; i < n; ++i) {
        auto *label = new QLabel(prompts[i], this);
        grid->addLayout(padded(label, 10, 5, Qt::AlignRight | Qt::AlignVCenter), i, 0);

        auto *field = new QLineEdit(this);
        set_width_in_characters(field, 40);
        grid->addLayout(padded(field, 10, 5), i, 1);
        entries.append(field);
    }

    // Each button keeps 5 pixels on either side, so neighbours stand 10 apart.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(5, 10, 5, 10);
    buttons->setSpacing(10);

    ok_button_ = new QPushButton(QStringLiteral("OK"), this);
    ok_button_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #27ae60; color: white;"
                       " border: 1px solid #1e8449; border-radius: 2px; padding: 4px; }"));
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    // OK's style sheet border and padding make it taller than Cancel in the
    // style's own look; both take the taller height and stand as one pair.
    const int height
        = std::max(ok_button_->sizeHint().height(), cancel_button_->sizeHint().height());
    for (QPushButton *button : { ok_button_, cancel_button_ }) {
        // Neither button may become the target of Return.
        button->setAutoDefault(false);
        button->setDefault(false);
        set_width_in_characters(button, 10);
        button->setFixedHeight(height);
        buttons->addWidget(button);
    }
    connect(ok_button_, &QPushButton::clicked, this, &MultiInputDialog::on_ok);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    grid->addLayout(buttons, n, 0, 1, 2, Qt::AlignHCenter);

    // The dialog itself holds the keyboard focus at first, not a field.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();

    center_window(parent);
}

std::optional<QStringList> MultiInputDialog::ask(
    QWidget *parent, const QString &title, const QStringList &prompts)
{
    MultiInputDialog dialog(parent, title, prompts);
    dialog.exec();
    return dialog.result;
}

void MultiInputDialog::center_window(QWidget *parent)
{
    adjustSize();
    if (!parent)
        return;
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    const int x = origin.x() + parent->width() / 2 - width() / 2;
    const int y = origin.y() + parent->height() / 2 - height() / 2;
    move(std::max(x, 0), std::max(y, 0));
}

void MultiInputDialog::on_ok()
{
    QStringList answers;
    for (const QLineEdit *field : std::as_const(entries))
        answers.append(field->text());
    result = answers;
    accept();
}

void MultiInputDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace pagewright
