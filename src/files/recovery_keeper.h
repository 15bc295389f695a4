#pragma once

// The timers and the thread that keep the recovery copy of unsaved text
// current.

#include "files/recovery_copy.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pagewright {

// Keeps this program's recovery copy up to date while the text is unsaved.
// Edits only restart timers; when one fires, a worker thread takes the text
// and writes it, so that no keystroke waits for the copy or the disk. A copy
// follows a pause in typing of about a second, and comes at least every two
// seconds while typing goes on.
class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    // What a taker found when it read the text on the worker's thread.
    enum class Taken { unsaved, same_as_saved, gone };
    // Reads the editor text whole into its argument, off the window's thread.
    using TextTaker = std::function<Taken(QString &)>;
    // Asked on the window's thread when a copy is due: a way to take the
    // text, or nothing when it plainly holds nothing unsaved.
    using UnsavedText = std::function<std::optional<TextTaker>()>;

    RecoveryKeeper(QString folder, UnsavedText unsaved_text, QObject *parent = nullptr);
    // Finishes what the worker has in hand and leaves the copy where it is,
    // as a program that stops without closing does.
    ~RecoveryKeeper() override;

    RecoveryKeeper(const RecoveryKeeper &) = delete;
    RecoveryKeeper &operator=(const RecoveryKeeper &) = delete;

    // The text was edited.
    void edited();
    // Writes `text` as the copy now, marked with the page that a save is about
    // to write when `saving_to` is given, and returns once it is on disk
    // (true) or could not be written.
    bool keep_now(const QString &text, const QString &saving_to = QString());
    // Nothing is unsaved any more: the copy goes.
    void forget();
    // The program closes: the copy and its lock go, and nothing more is
    // written. Returns at once unless a copy of unsaved text may be on disk.
    void finish();

    const QString &folder() const { return folder_; }

signals:
    // The first copy that could not be written, with the system's reason;
    // later failures pass in silence.
    void failed(const QString &reason);

private:
    struct Job
    {
        enum Kind { write, remove, finish } kind = write;
        QString text;
        // Takes the text on the worker's thread, when `text` is not given.
        TextTaker take;
        QString saving_to;
        quint64 number = 0;
    };

    void keep_latest();
    // Hands `job` to the worker in place of any job still waiting; its number.
    quint64 post(Job job);
    // True when the job `number`, or one posted after it, was done in full.
    bool wait_for(quint64 number);
    void run();
    bool perform(Job &job);

    const QString folder_;
    const UnsavedText unsaved_text_;
    QTimer pause_;
    QTimer longest_;
    bool copy_may_exist_ = false;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<Job> waiting_;
    quint64 posted_ = 0;
    quint64 done_number_ = 0;
    bool done_ok_ = false;
    bool stopping_ = false;

    // The worker's own.
    std::optional<CopySlot> slot_;
    bool failure_reported_ = false;

    std::thread worker_;
};

} // namespace pagewright
