/*
 * Works out a regular-expression Replace All in a first pass: it counts the matches and the size
 * of the new text, and lists the replacements while they stay under a byte budget. For a plan that
 * was not listed, a second pass writes the new text at that size. new_text_refusal checks the size
 * against a bound tied to the page and against memory_left, which reads the process limit, /proc
 * and the cgroup files.
 */
#include "search/replace_plan.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace pagewright {

namespace {

constexpr auto unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// A number read from a file of the system, or -1.
qint64 number_in(const QString &path, const QByteArray &field = QByteArray())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = file.read(1 << 16);
    if (field.isEmpty()) {
        bool ok = false;
        // A file such as memory.max that holds the word max does not read as a number, so the
        // result is -1.
        const qint64 n = all.trimmed().toLongLong(&ok);
        return ok ? n : -1;
    }
    for (const QByteArray &line : all.split('\n')) {
        // Field lines give a number in kibibytes, which is turned into bytes; a first word that is
        // not a number gives 0.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// "1,234": megabytes, rounded up, grouped as the find bar groups its counts.
QString megabytes(qint64 bytes)
{
    // Rounds up to whole megabytes: 1 byte gives 1, and 1,048,577 bytes give 2.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(qlonglong((bytes + (1 << 20) - 1) >> 20));
}

} // namespace

ReplacePlan plan_replacements(QStringView text, const SearchPattern &pattern, const QString &with,
    qsizetype list_budget, StopFlag stop)
{
    ReplacePlan plan;
    if (!pattern.is_usable() || !pattern.is_regular_expression())
        return plan;
    const QRegularExpression &regex = pattern.regex();
    qsizetype kept = 0; // matched units
    qsizetype added = 0; // replacing units
    QString scratch;
    // The loop runs up to from == size so that a match at the very end, empty or not, is still
    // counted.
    for (qsizetype from = 0; from <= text.size();) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            plan = ReplacePlan();
            plan.status = SearchStatus::cancelled;
            return plan;
        }
        const QRegularExpressionMatch m
            = regex.match(text, from, QRegularExpression::NormalMatch, unchecked);
        // A match that could not be made ends the plan as too_complex, with its counts dropped.
        if (!m.isValid()) {
            plan = ReplacePlan();
            plan.status = SearchStatus::too_complex;
            return plan;
        }
        if (!m.hasMatch())
            break;
        const TextMatch match { m.capturedStart(), m.capturedEnd() };
        ++plan.count;
        kept += match.to - match.from;
        if (plan.listed) {
            SearchPattern::append_expanded(plan.found.units, m, with);
            plan.found.pieces.push_back({ match.from, match.to, plan.found.units.size() });
            added = plan.found.units.size();
            // Capacities are measured rather than sizes, since that is the memory the vectors
            // hold. Once past the budget the list is dropped for good; `added` already holds its
            // units, and later matches are only counted.
            const qsizetype bytes
                = qsizetype(plan.found.pieces.capacity() * sizeof(Replacements::Piece))
                + plan.found.units.capacity() * qsizetype(sizeof(QChar));
            if (bytes > list_budget) {
                plan.listed = false;
                plan.found = Replacements();
            }
        } else {
            scratch.clear();
            SearchPattern::append_expanded(scratch, m, with);
            added += scratch.size();
        }
        from = resume_after(text, match);
    }
    // For example, 10 units with two matches of 3 units, each replaced by 1 unit, give 10 - 6 + 2
    // = 6.
    plan.new_size = text.size() - kept + added;
    plan.status = plan.count > 0 ? SearchStatus::found : SearchStatus::none;
    plan.found.status = plan.status;
    return plan;
}

QString write_replaced(QStringView text, const SearchPattern &pattern, const QString &with,
    qsizetype new_size, StopFlag stop)
{
    QString out;
    // Reserved once at the planned size, so appending need not grow the string when the plan was
    // right.
    out.reserve(new_size);
    const QRegularExpression &regex = pattern.regex();
    qsizetype at = 0; // copied up to here
    for (qsizetype from = 0; from <= text.size();) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QString();
        const QRegularExpressionMatch m
            = regex.match(text, from, QRegularExpression::NormalMatch, unchecked);
        if (!m.hasMatch())
            break;
        const TextMatch match { m.capturedStart(), m.capturedEnd() };
        // Copies the unmatched units between the last match's end and this match's start.
        out += text.sliced(at, match.from - at);
        SearchPattern::append_expanded(out, m, with);
        at = match.to;
        from = resume_after(text, match);
    }
    out += text.sliced(at);
    return out;
}

qint64 memory_left()
{
    // Starts unbounded, so a source that cannot be read bounds nothing.
    qint64 left = std::numeric_limits<qint64>::max();
    rlimit space {};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        // The first number of statm is the address space in use, in pages.
        QFile statm(QStringLiteral("/proc/self/statm"));
        qint64 used = 0;
        if (statm.open(QIODevice::ReadOnly))
            used = statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
        left = std::min(left, qint64(space.rlim_cur) - used);
    }
    const qint64 available = number_in(QStringLiteral("/proc/meminfo"), "MemAvailable:");
    if (available >= 0)
        left = std::min(left, available);
    const qint64 group_max = number_in(QStringLiteral("/sys/fs/cgroup/memory.max"));
    const qint64 group_now = number_in(QStringLiteral("/sys/fs/cgroup/memory.current"));
    if (group_max > 0 && group_now >= 0)
        left = std::min(left, group_max - group_now);
    // The subtractions go below zero when usage already passes a limit.
    return std::max<qint64>(left, 0);
}

QString new_text_refusal(qsizetype units, qsizetype page_units)
{
    // For example, a page of 1,000,000 units gives 4,000,000, which is below 33,554,432, so the
    // bound is 33,554,432 units.
    const qsizetype bound = std::max(page_units * growth_factor, smallest_bound);
    const qint64 bytes = qint64(units) * qint64(sizeof(QChar));
    if (units > bound) {
        return QStringLiteral(
            "Not replaced: the new text would be %1 MB, more than %2 times the page")
            .arg(megabytes(bytes))
            .arg(growth_factor);
    }
    // Memory is read only once the size bound has passed.
    const qint64 left = memory_left();
    if (bytes > left) {
        return QStringLiteral("Not replaced: the new text would need %1 MB and %2 MB are free")
            .arg(megabytes(bytes), megabytes(left));
    }
    return QString();
}

} // namespace pagewright
