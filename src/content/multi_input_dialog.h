#pragma once

// The dialog that asks for several values at once.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <optional>

class QLineEdit;
class QPushButton;

namespace pagewright {

// Asks for several text values at once: one labelled field per prompt, OK
// and Cancel. The constructor only builds the window; `ask` shows it modally
// and waits, the usual Qt way, instead of blocking inside the constructor.
// Return and Escape mean nothing here: only the two buttons and the window's
// close control end it.
class MultiInputDialog : public QDialog
{
    Q_OBJECT

public:
    MultiInputDialog(QWidget *parent, const QString &title, const QStringList &prompts);

    // Builds the dialog over `parent`, runs it modally and gives its result.
    static std::optional<QStringList> ask(
        QWidget *parent, const QString &title, const QStringList &prompts);

    // Places the dialog over the middle of `parent`, never at a negative
    // screen coordinate.
    void center_window(QWidget *parent);

    // Nothing until OK is pressed; then one text per prompt, exactly as typed.
    std::optional<QStringList> result;
    QList<QLineEdit *> entries;

    QPushButton *ok_button() const { return ok_button_; }
    QPushButton *cancel_button() const { return cancel_button_; }

public slots:
    void on_ok();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *ok_button_ = nullptr;
    QPushButton *cancel_button_ = nullptr;
};

} // namespace pagewright
