/*
 * Runs one worker thread fed from the window's thread through a one-place mailbox, waiting_: each
 * entry point posts a numbered Job that replaces any job the worker has not yet taken. run() takes
 * that job under mutex_ and performs it against a CopySlot made on the first write. It then
 * records the job's number and result and wakes done_, on which keep_now() and finish() block.
 * After finish() nothing more is posted.
 */
#include "files/recovery_keeper.h"

#include <QDateTime>

#include <utility>

namespace pagewright {

namespace {

constexpr int pause_ms = 1000;
constexpr int longest_ms = 2000;

} // namespace

RecoveryKeeper::RecoveryKeeper(QString folder, UnsavedText unsaved_text, QObject *parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , unsaved_text_(std::move(unsaved_text))
{
    // Either timer firing calls keep_latest(), which stops both, so one burst of edits yields one
    // copy.
    for (QTimer *timer : { &pause_, &longest_ }) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &RecoveryKeeper::keep_latest);
    }
    pause_.setInterval(pause_ms);
    longest_.setInterval(longest_ms);
    worker_ = std::thread([this] { run(); });
}

RecoveryKeeper::~RecoveryKeeper()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so run() cannot miss it between its check and its wait; run() still
        // performs a job already waiting before it returns.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void RecoveryKeeper::edited()
{
    if (finished_)
        return;
    pause_.start();
    // Not restarted by later edits, so that steady typing is still kept.
    if (!longest_.isActive())
        longest_.start();
}

void RecoveryKeeper::keep_latest()
{
    pause_.stop();
    longest_.stop();
    if (finished_)
        return;
    // Asked here on the window's thread; the taker it returns runs later on the worker's thread,
    // inside perform().
    std::optional<TextTaker> take = unsaved_text_();
    if (take) {
        copy_may_exist_ = true;
        post({ Job::write, QString(), std::move(*take), QString(), 0 });
    } else {
        forget();
    }
}

bool RecoveryKeeper::keep_now(const QString &text, const QString &saving_to)
{
    if (finished_)
        return false;
    pause_.stop();
    longest_.stop();
    copy_may_exist_ = true;
    return wait_for(post({ Job::write, text, {}, saving_to, 0 }));
}

void RecoveryKeeper::forget()
{
    pause_.stop();
    longest_.stop();
    if (finished_ || !copy_may_exist_)
        return;
    copy_may_exist_ = false;
    post({ Job::remove, QString(), {}, QString(), 0 });
}

void RecoveryKeeper::finish()
{
    if (finished_)
        return;
    pause_.stop();
    longest_.stop();
    finished_ = true;
    const quint64 number = post({ Job::finish, QString(), {}, QString(), 0 });
    // Only a copy of unsaved text is worth holding the close for; otherwise
    // the lock file goes meanwhile, and the destructor waits for that.
    if (copy_may_exist_)
        wait_for(number);
}

quint64 RecoveryKeeper::post(Job job)
{
    quint64 number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Numbers start at 1 and only grow, while done_number_ starts at 0; a job replaced here
        // never runs, so its number is never recorded.
        number = job.number = ++posted_;
        // Only the latest text matters: one still waiting is dropped with its memory.
        waiting_ = std::move(job);
    }
    wake_.notify_one();
    return number;
}

bool RecoveryKeeper::wait_for(quint64 number)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // For example, write 3 is replaced by remove 4 before the worker takes it: wait_for(3) ends
    // when 4 is done, and returns 4's result.
    done_.wait(lock, [&] { return done_number_ >= number; });
    return done_ok_;
}

void RecoveryKeeper::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return waiting_ || stopping_; });
            if (!waiting_)
                return;
            job = std::move(*waiting_);
            waiting_.reset();
        }
        bool ok = false;
        try {
            ok = perform(job);
        } catch (const std::bad_alloc &) {
            // No copy this time; the next edit asks again.
        }
        job.text = QString();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_number_ = job.number;
            done_ok_ = ok;
        }
        done_.notify_all();
    }
}

bool RecoveryKeeper::perform(Job &job)
{
    switch (job.kind) {
    case Job::write: {
        if (job.take) {
            // A text found equal to the saved one removes any copy and counts as done; a gone text
            // writes nothing and fails.
            switch (job.take(job.text)) {
            case Taken::unsaved:
                break;
            case Taken::same_as_saved:
                if (slot_)
                    slot_->remove_copy();
                return true;
            case Taken::gone:
                return false;
            }
        }
        QString reason;
        // The slot is made on the first write; if making it fails, the next write tries again.
        if (!slot_)
            slot_ = CopySlot::create(folder_, &reason);
        if (slot_) {
            const std::optional<QString> failure
                = slot_->write(job.text, QDateTime::currentDateTimeUtc(), job.saving_to);
            if (!failure)
                return true;
            reason = *failure;
        }
        // Only the first failure is reported; the queued call emits failed() on the thread this
        // object lives on rather than on the worker's.
        if (!failure_reported_) {
            failure_reported_ = true;
            QMetaObject::invokeMethod(
                this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
        }
        return false;
    }
    case Job::remove:
        if (slot_)
            slot_->remove_copy();
        return true;
    case Job::finish:
        if (slot_)
            slot_->remove();
        slot_.reset();
        return true;
    }
    return false;
}

} // namespace pagewright
