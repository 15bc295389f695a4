#pragma once

// Ways to make file operations fail as they do on real machines: a full or
// read-only file system, a file size limit, an unprivileged account, a pipe
// that nobody writes to, a file that changes while it is read.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagewright::testing {

inline bool &private_mounts_available()
{
    static bool available = false;
    return available;
}

// Gives the process a mount namespace of its own, so that the file systems
// the tests mount vanish with it and nobody else sees them. Call it first in
// main(), while the process has one thread; without the privilege it does
// nothing and the tests that need mounts skip.
inline void enter_private_mount_namespace()
{
    private_mounts_available() = ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A small tmpfs at `dir`, unmounted again on destruction. `mounted` tells
// whether it could be made.
class ScratchFileSystem
{
public:
    ScratchFileSystem(const QString &dir, qint64 bytes)
        : dir_(QFile::encodeName(dir))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted_ = private_mounts_available()
            && ::mount("tmpfs", dir_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~ScratchFileSystem()
    {
        if (mounted_)
            ::umount2(dir_.constData(), MNT_DETACH);
    }
    ScratchFileSystem(const ScratchFileSystem &) = delete;
    ScratchFileSystem &operator=(const ScratchFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    bool make_read_only()
    {
        return ::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray dir_;
    bool mounted_ = false;
};

// Holds the process to files of at most `bytes` for as long as it lives. The
// limit binds root as well. A write beyond it fails with EFBIG only where the
// program ignores SIGXFSZ, as the application does from the start (see
// ignore_file_size_signal); otherwise the signal ends the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_limit_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return active_; }

private:
    rlimit old_limit_ {};
    bool active_ = false;
};

// Holds the process to `headroom` bytes of address space beyond what it has
// mapped now, for as long as it lives: a larger allocation fails, as it would
// on a machine out of memory that does not overcommit.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t headroom)
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return;
        const rlim_t mapped
            = statm.readLine().split(' ').value(0).toULongLong() * rlim_t(::sysconf(_SC_PAGESIZE));
        ::getrlimit(RLIMIT_AS, &old_limit_);
        rlimit limit = old_limit_;
        limit.rlim_cur = mapped + headroom;
        active_ = mapped > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &old_limit_);
    }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    bool active() const { return active_; }

private:
    rlimit old_limit_ {};
    bool active_ = false;
};

// Unblocks whoever waits on the named pipe `path`, by writing `bytes` into it
// after `delay`, unless it is stopped first. A test that would otherwise hang
// on a pipe then fails instead, and can tell that it was held up.
class PipeWatchdog
{
public:
    PipeWatchdog(const QString &path, const QByteArray &bytes, std::chrono::seconds delay)
        : thread_([this, name = QFile::encodeName(path), bytes, delay] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, delay, [this] { return stopped_; }))
                return;
            fired_ = true;
            // Read and write: opening never blocks, and it counts as a writer.
            const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t written
                    = ::write(fd, bytes.constData(), bytes.size());
                ::close(fd);
            }
        })
    {
    }
    ~PipeWatchdog()
    {
        stop();
        thread_.join();
    }
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;

    // True when the pipe had to be written to: the caller was held up.
    bool stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        wake_.notify_all();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Makes `change` to the file at `path` the moment something first reads it,
// and only then lets that read go on: the reader meets a file that changed
// after it was opened, on every run. `change` must not read the file itself.
// Uses fanotify permission events, which need root; watching() tells whether
// they could be had.
class ChangeOnFirstRead
{
public:
    ChangeOnFirstRead(const QString &path, std::function<void()> change)
        : change_(std::move(change))
    {
        events_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (events_ < 0)
            return;
        if (::fanotify_mark(events_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD,
                QFile::encodeName(path).constData())
                != 0
            || ::pipe2(stop_, O_CLOEXEC) != 0) {
            ::close(events_);
            events_ = -1;
            return;
        }
        thread_ = std::thread([this] { answer(); });
    }
    ~ChangeOnFirstRead()
    {
        if (thread_.joinable()) {
            [[maybe_unused]] const ssize_t written = ::write(stop_[1], "", 1);
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        // Closing lets through any read still waiting for an answer.
        if (events_ >= 0)
            ::close(events_);
    }
    ChangeOnFirstRead(const ChangeOnFirstRead &) = delete;
    ChangeOnFirstRead &operator=(const ChangeOnFirstRead &) = delete;

    bool watching() const { return events_ >= 0; }
    // True once the change has been made.
    bool changed() const { return changed_; }

private:
    void answer()
    {
        for (;;) {
            pollfd waiting[2] = { { events_, POLLIN, 0 }, { stop_[0], POLLIN, 0 } };
            if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
                return;
            if (waiting[1].revents != 0)
                return;
            if (waiting[0].revents == 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t left = ::read(events_, buffer, sizeof buffer);
            const auto *event = reinterpret_cast<const fanotify_event_metadata *>(buffer);
            for (; left > 0 && FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (!changed_) {
                    change_();
                    changed_ = true;
                }
                const fanotify_response allow { event->fd, FAN_ALLOW };
                [[maybe_unused]] const ssize_t written = ::write(events_, &allow, sizeof allow);
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
    }

    std::function<void()> change_;
    int events_ = -1;
    int stop_[2] = { -1, -1 };
    std::atomic<bool> changed_ { false };
    std::thread thread_;
};

inline bool make_fifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// The account that tests drop to, and its group.
inline bool unprivileged_account(uid_t &uid, gid_t &gid)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

// Runs `program` with `arguments` as an unprivileged account: as "nobody"
// through setpriv when the tests run as root, as the current account
// otherwise. `program` and everything it uses must be reachable by that
// account. Its standard output, or nothing when it could not be run.
inline std::optional<QByteArray> run_unprivileged(
    const QString &program, const QStringList &arguments, int *exit_code)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (::geteuid() == 0) {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!unprivileged_account(uid, gid))
            return std::nullopt;
        process.start(QStringLiteral("setpriv"),
            QStringList { QStringLiteral("--reuid=%1").arg(uid),
                QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                QStringLiteral("--"), program }
                + arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    *exit_code = process.exitCode();
    return process.readAllStandardOutput();
}

} // namespace pagewright::testing
