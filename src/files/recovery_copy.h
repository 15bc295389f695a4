#pragma once

// The recovery copies of unsaved text on disk: written, listed, read back
// and removed.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <memory>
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

// How long a text is: its characters (a surrogate pair counts once, line
// feeds not at all) and its lines (its line feeds: the editor text read whole
// ends every line with one).
struct TextSize
{
    qsizetype characters = 0;
    qsizetype lines = 0;
};
TextSize text_size(QStringView text);

// The copy's first bytes: what it is, the format's version, when it was
// written, the page being saved to, how long the text is and how many code
// units follow. The text follows as raw UTF-16, little-endian, so that any
// code unit the editor can hold (a lone surrogate, a noncharacter) comes back
// as it was.
QByteArray recovery_header(
    const QDateTime &written, const QString &saving_to, qsizetype units, TextSize size);

// A whole copy as written to disk; the tests use it, the writer streams the
// same bytes without building them in one piece.
QByteArray encode_recovery_copy(const RecoveryCopy &copy);

// What a copy's header tells, so that copies can be listed without reading
// their texts.
struct RecoveryHeader
{
    QDateTime written;
    QString saving_to;
    qsizetype units = 0; // code units of text after the header
    // Absent from copies written by earlier versions: then only the text tells.
    std::optional<TextSize> size;
    qsizetype text_start = 0; // where the text begins in the file
};

// The header at the start of `bytes`, when it is one of a version this
// program reads and says exactly as many code units as a file of
// `file_size` bytes holds after it.
std::optional<RecoveryHeader> decode_recovery_header(QByteArrayView bytes, qint64 file_size);

// The copy that `bytes` hold, or nothing when they are not a whole copy of a
// version this program reads.
std::optional<RecoveryCopy> decode_recovery_copy(QByteArrayView bytes);

// `path` as one line of at most about `most` characters: control characters,
// line and paragraph separators, direction overrides and backslashes are
// written as escapes (a line feed as "\n"), and a path too long loses its
// middle to an ellipsis.
QString one_line_path(const QString &path, qsizetype most = 120);

// A copy as the offer lists it: when it was written, how long it is, and
// which page a save did not finish.
struct CopySummary
{
    QDateTime written;
    TextSize size;
    QString saving_to;
};

// The question that offers the copies left behind by programs that no longer
// run, with `count` of them in its list.
QString restore_question(qsizetype count);
// One line of that list, its time of writing in local time.
QString copy_entry(const CopySummary &copy);
// The question asked before closing with unsaved text.
QString close_question();
// The one warning given when copies cannot be written.
QString copy_failure_warning(const QString &folder, const QString &reason);

struct RecoveryFolderHandle;

// One copy's place in the folder: the copy "<id>.copy" and its lock file
// "<id>.lock", which is locked (flock) for as long as this object lives. Only
// the holder of the lock writes or deletes the copy, so two programs never
// touch each other's copies.
class CopySlot
{
public:
    // A new slot for this program, the folder created (mode 0700) if need be.
    // Nothing, with `reason` set, when the folder or the lock cannot be made,
    // or when the folder is not one to keep the user's pages in.
    static std::optional<CopySlot> create(const QString &folder, QString *reason);

    CopySlot(CopySlot &&other) noexcept;
    CopySlot &operator=(CopySlot &&other) noexcept;
    CopySlot(const CopySlot &) = delete;
    CopySlot &operator=(const CopySlot &) = delete;
    // Lets the lock go and leaves the files: a copy kept for a later start.
    ~CopySlot();

    QString copy_path() const;

    // The whole copy, read afresh; nothing when it is no longer a copy this
    // program reads.
    std::optional<RecoveryCopy> read() const;

    // Makes the copy hold `text` whole: a temporary file beside it, flushed to
    // disk and renamed over it, so that a crash meanwhile leaves the previous
    // copy. The system's reason on failure, nothing on success.
    std::optional<QString> write(
        QStringView text, const QDateTime &written, const QString &saving_to) const;
    // Deletes the copy; the slot stays this program's.
    void remove_copy() const;
    // Deletes the copy and the lock file and lets the lock go.
    void remove();

    // The slot `id` in an opened folder, when no program holds its lock.
    static std::optional<CopySlot> take(
        const std::shared_ptr<const RecoveryFolderHandle> &folder, const QString &id);

private:
    CopySlot(std::shared_ptr<const RecoveryFolderHandle> folder, QString id, int lock_fd);
    QByteArray name(const QString &suffix) const;

    // Every file is reached from the folder's own descriptor, never by a path
    // that could lead elsewhere once the folder has been checked.
    std::shared_ptr<const RecoveryFolderHandle> folder_;
    QString id_;
    int lock_fd_ = -1;
};

// A copy whose program no longer runs, with its slot locked by the caller.
struct AbandonedCopy
{
    CopySlot slot;
    CopySummary summary;
};

// The copies in `folder` whose programs no longer run (their locks are free),
// newest first, each locked until the caller lets it go. The folder is
// listed once and each copy's header read once. Anything that is not a
// regular file of the user's own holding a copy this program reads (a newer
// format, say, or a pipe) is left where it is. Lock files without a copy and
// unfinished temporary files of such programs are removed. When the folder
// is not one to keep the user's pages in (a link, another user's, one that
// others may write), nothing is taken and `refused`, when given, says why.
std::vector<AbandonedCopy> take_abandoned_copies(const QString &folder, QString *refused = nullptr);

} // namespace pagewright
