#pragma once

// Hooks into flushing files to disk: fsync() of a folder can be made to fail
// with an input/output error, as on a failing disk, and something can be run
// in the middle of a save, once its text is written and before it is renamed
// into place. They replace the C library's fsync() for the whole test program,
// so include this in one source file only.

#include <atomic>
#include <cerrno>
#include <functional>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>

namespace pagewright::testing {

inline std::atomic<bool> folder_flush_fails { false };
inline std::function<void()> *at_file_flush = nullptr;

// Folders cannot be flushed while it lives.
class FailingFolderFlush
{
public:
    FailingFolderFlush() { folder_flush_fails = true; }
    ~FailingFolderFlush() { folder_flush_fails = false; }
    FailingFolderFlush(const FailingFolderFlush &) = delete;
    FailingFolderFlush &operator=(const FailingFolderFlush &) = delete;
};

// Runs `action` at the first flush of a regular file while it lives, on the
// thread that flushes, before the flush itself.
class AtFirstFileFlush
{
public:
    explicit AtFirstFileFlush(std::function<void()> action)
        : action_(std::move(action))
    {
        at_file_flush = &action_;
    }
    ~AtFirstFileFlush() { at_file_flush = nullptr; }
    AtFirstFileFlush(const AtFirstFileFlush &) = delete;
    AtFirstFileFlush &operator=(const AtFirstFileFlush &) = delete;

private:
    std::function<void()> action_;
};

} // namespace pagewright::testing

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode) && pagewright::testing::folder_flush_fails) {
            errno = EIO;
            return -1;
        }
        if (S_ISREG(st.st_mode) && pagewright::testing::at_file_flush)
            (*std::exchange(pagewright::testing::at_file_flush, nullptr))();
    }
    return real(fd);
}
