#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace pagewright {

// A copy of unsaved editor text, kept in the user's state folder so that a
// program that is killed or crashes loses at most the last seconds of typing.
struct RecoveryCopy
{
    QString text; // the editor text read whole, every UTF-16 code unit as it was
    QDateTime written; // when the copy was written, in UTC to the millisecond
    QString saving_to; // the page a save was writing when the copy was made, or empty
};

// The folder of the copies: "pagewright" in `state_home` when that is an
// absolute path, else in `home`/.local/state, as the XDG base directories
// have it.
QString recovery_folder(const QString &state_home, const QString &home);
// The same for this process's XDG_STATE_HOME and HOME.
QString recovery_folder();

// The copy's first bytes: what it is, the format's version, when it was
// written, the page being saved to and how many code units follow. The text
// follows as raw UTF-16, little-endian, so that any code unit the editor can
// hold (a lone surrogate, a noncharacter) comes back as it was.
QByteArray recovery_header(const QDateTime &written, const QString &saving_to, qsizetype units);

// A whole copy as written to disk; the tests use it, the writer streams the
// same bytes without building them in one piece.
QByteArray encode_recovery_copy(const RecoveryCopy &copy);

// The copy that `bytes` hold, or nothing when they are not a whole copy of a
// version this program reads.
std::optional<RecoveryCopy> decode_recovery_copy(const QByteArray &bytes);

// How long a text is: its characters (a surrogate pair counts once, line
// feeds not at all) and its lines (its line feeds: the editor text read whole
// ends every line with one).
struct TextSize
{
    qsizetype characters = 0;
    qsizetype lines = 0;
};
TextSize text_size(QStringView text);

// The question that offers a copy left behind by a program that no longer
// runs, with its time of writing in local time.
QString restore_question(const RecoveryCopy &copy);
// The question asked before closing with unsaved text.
QString close_question();
// The one warning given when copies cannot be written.
QString copy_failure_warning(const QString &folder, const QString &reason);

// One copy's place in the folder: the copy "<id>.copy" and its lock file
// "<id>.lock", which is locked (flock) for as long as this object lives. Only
// the holder of the lock writes or deletes the copy, so two programs never
// touch each other's copies.
class CopySlot
{
public:
    // A new slot for this program, the folder created (mode 0700) if need be.
    // Nothing, with `reason` set, when the folder or the lock cannot be made.
    static std::optional<CopySlot> create(const QString &folder, QString *reason);
    // The slot `id` in `folder`, when no program holds its lock.
    static std::optional<CopySlot> take(const QString &folder, const QString &id);

    CopySlot(CopySlot &&other) noexcept;
    CopySlot &operator=(CopySlot &&other) noexcept;
    CopySlot(const CopySlot &) = delete;
    CopySlot &operator=(const CopySlot &) = delete;
    // Lets the lock go and leaves the files: a copy kept for a later start.
    ~CopySlot();

    QString copy_path() const;

    // Makes the copy hold `text` whole: a temporary file beside it, flushed to
    // disk and renamed over it, so that a crash meanwhile leaves the previous
    // copy. The system's reason on failure, nothing on success.
    std::optional<QString> write(
        QStringView text, const QDateTime &written, const QString &saving_to) const;
    // Deletes the copy; the slot stays this program's.
    void remove_copy() const;
    // Deletes the copy and the lock file and lets the lock go.
    void remove();

private:
    CopySlot(QString folder, QString id, int lock_fd);

    QString folder_;
    QString id_;
    int lock_fd_ = -1;
};

// A copy whose program no longer runs, with its slot locked by the caller.
struct AbandonedCopy
{
    CopySlot slot;
    RecoveryCopy copy;
};

// The copies in `folder` whose programs no longer run (their locks are free),
// newest first, each locked until the caller lets it go. Copies that cannot
// be read (a newer format, say) are left where they are. Lock files without
// a copy and unfinished temporary files of such programs are removed.
std::vector<AbandonedCopy> take_abandoned_copies(const QString &folder);

} // namespace pagewright
