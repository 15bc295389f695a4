#pragma once

// The questions the program asks the user (yes or no, a text, a number,
// several fields, a file to open or save) and the browser it starts, behind
// one seam that tests replace with a scripted one.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pagewright {

// The answers to the question asked before closing with unsaved text.
enum class CloseAnswer { save, discard, cancel };
// The answers to the offer of the copies left by programs that stopped
// without closing: Restore or Discard the chosen one, Discard All, or `keep`
// (the question closed unanswered), which leaves them for the next start.
enum class RestoreAnswer { restore, discard, discard_all, keep };

// The answers to a change that another program made to the page on disk.
enum class DiskAnswer { reload, overwrite, cancel };

struct RestoreChoice
{
    RestoreChoice(RestoreAnswer a = RestoreAnswer::keep, int c = 0)
        : answer(a)
        , chosen(c)
    {
    }
    RestoreAnswer answer;
    int chosen; // the row of the list that Restore or Discard acts on
};

// Every modal question the program asks, and the hand-over to the browser,
// go through this seam so that tests can script the answers and catch the
// addresses without a display.
class Prompter
{
public:
    virtual ~Prompter();

    // True only when the user answered yes.
    virtual bool ask_yes_no(const QString &title, const QString &message) = 0;
    // The text typed (possibly empty), or nothing when cancelled.
    virtual std::optional<QString> ask_text(const QString &title, const QString &prompt) = 0;
    // A whole number within the bounds when given, or nothing when cancelled.
    virtual std::optional<int> ask_integer(const QString &title, const QString &prompt,
        std::optional<int> minimum, std::optional<int> maximum)
        = 0;
    // One text per prompt, exactly as typed, or nothing when cancelled or closed.
    virtual std::optional<QStringList> ask_fields(const QString &title, const QStringList &prompts)
        = 0;
    // The chosen path, or an empty text when cancelled. `filter` is in Qt's
    // form, e.g. "HTML files (*.html)"; the dialog starts in `folder` when
    // one is given.
    virtual QString open_file_name(const QString &filter, const QString &folder = QString()) = 0;
    // The chosen path with `default_suffix` added to a name typed without one,
    // or an empty text when cancelled. A `suggested` path starts the dialog in
    // its folder with its name filled in; an empty one gives neither.
    virtual QString save_file_name(const QString &default_suffix, const QString &suggested) = 0;
    // A short warning the user must acknowledge.
    virtual void warn(const QString &title, const QString &message) = 0;
    // A warning that waits for nothing and leaves the keyboard focus where it
    // is, for trouble noticed while the user types.
    virtual void warn_in_passing(const QString &title, const QString &message) = 0;
    // Save, Discard or Cancel, before the window closes with unsaved text.
    virtual CloseAnswer ask_save_before_closing(const QString &title, const QString &message) = 0;
    // Restore or Discard for one of the copies of unsaved text listed in
    // `copies`, one line each, or Discard All.
    virtual RestoreChoice ask_restore(
        const QString &title, const QString &message, const QStringList &copies)
        = 0;
    // Reload (offered only when `reload_offered`), Overwrite or Cancel, when
    // the page on disk changed under the text. It may come up while the user
    // types: no key but Escape answers it.
    virtual DiskAnswer ask_about_disk_change(
        const QString &title, const QString &message, bool reload_offered)
        = 0;
    // Hands `address` to the desktop's default web browser; the outcome is not examined.
    virtual void open_browser(const QString &address) = 0;
};

// The real thing: Qt's standard dialogs over `parent`, MultiInputDialog for
// several fields, and the desktop's web browser.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent);

    bool ask_yes_no(const QString &title, const QString &message) override;
    std::optional<QString> ask_text(const QString &title, const QString &prompt) override;
    std::optional<int> ask_integer(const QString &title, const QString &prompt,
        std::optional<int> minimum, std::optional<int> maximum) override;
    std::optional<QStringList> ask_fields(
        const QString &title, const QStringList &prompts) override;
    QString open_file_name(const QString &filter, const QString &folder = QString()) override;
    QString save_file_name(const QString &default_suffix, const QString &suggested) override;
    void warn(const QString &title, const QString &message) override;
    void warn_in_passing(const QString &title, const QString &message) override;
    CloseAnswer ask_save_before_closing(const QString &title, const QString &message) override;
    RestoreChoice ask_restore(
        const QString &title, const QString &message, const QStringList &copies) override;
    DiskAnswer ask_about_disk_change(
        const QString &title, const QString &message, bool reload_offered) override;
    void open_browser(const QString &address) override;

private:
    QWidget *parent_;
};

} // namespace pagewright
