/*
 * Builds the text of a Replace All over a TextView. Plain patterns are counted, then found again
 * while the new text is written into one buffer of its final size. Regular expressions are first
 * listed as Replacements over one flat stretch, and apply_replacements then writes that list into
 * a buffer sized from it.
 */
#include "search/text_replace.h"

#include "memory/huge_pages.h"

#include <cstring>

namespace pagewright {

namespace {

void copy_out(const TextView &text, qsizetype from, qsizetype to, QChar *into)
{
    // QChar and char16_t share one 16-bit layout, so the view copies straight into the buffer.
    text.copy(from, to, reinterpret_cast<char16_t *>(into));
}

} // namespace

Replaced replace_every(
    const TextView &text, const SearchPattern &pattern, const QString &with, StopFlag stop)
{
    Replaced done;
    if (!pattern.is_usable())
        return done;
    if (!pattern.is_regular_expression()) {
        // Counted first, then found again as the new text is written once at
        // its final size: a second search costs less than a list of a
        // million matches held beside the new text.
        const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
        qsizetype count = 0;
        // Returning false ends the count early once the stop flag is raised.
        pattern.each_plain(text, 0, text.size, [&](TextMatch) {
            ++count;
            return !stopped();
        });
        if (stopped()) {
            done.status = SearchStatus::cancelled;
            return done;
        }
        if (count == 0)
            return done;
        const qsizetype n = pattern.text().size();
        // Every plain match is as long as the pattern: 100 units with 5 matches of 2 units, each
        // replaced by 3 units, give 100 + 5 × 1 = 105.
        done.text = QString(text.size + count * (with.size() - n), Qt::Uninitialized);
        QChar *out = done.text.data();
        advise_huge_pages(out, done.text.size() * qsizetype(sizeof(QChar)));
        qsizetype at = 0;
        // There is no stop check here: once the buffer exists, the whole text is written.
        pattern.each_plain(text, 0, text.size, [&](TextMatch m) {
            copy_out(text, at, m.from, out);
            out += m.from - at;
            std::memcpy(out, with.constData(), std::size_t(with.size()) * sizeof(QChar));
            out += with.size();
            at = m.to;
            return true;
        });
        copy_out(text, at, text.size, out);
        done.count = count;
        done.status = SearchStatus::found;
        return done;
    }

    // PCRE2 reads one flat stretch; the flat copy, when one is needed, goes
    // before the new text is written.
    Replacements found;
    // When the head holds the whole text, it is searched in place. Otherwise a flat copy is made,
    // and it ends with its block before apply_replacements allocates the new text.
    if (text.head_size == text.size) {
        found = find_replacements(QStringView(text.head, text.size), pattern, with, stop);
    } else {
        const QString flat = text.text(0, text.size);
        found = find_replacements(flat, pattern, with, stop);
    }
    done.status = found.status;
    if (found.status != SearchStatus::found)
        return done;
    done.text = apply_replacements(text, found);
    done.count = qsizetype(found.pieces.size());
    return done;
}

Replacements find_replacements(
    QStringView text, const SearchPattern &pattern, const QString &with, StopFlag stop)
{
    Replacements found;
    if (!pattern.is_usable() || !pattern.is_regular_expression())
        return found;
    const QRegularExpression &regex = pattern.regex();
    qsizetype from = 0; // searched from here
    while (from <= text.size()) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            found = Replacements();
            found.status = SearchStatus::cancelled;
            return found;
        }
        const QRegularExpressionMatch m
            = regex.match(text, from, QRegularExpression::NormalMatch, unchecked_subject);
        if (!m.isValid()) {
            found = Replacements();
            found.status = SearchStatus::too_complex;
            return found;
        }
        if (!m.hasMatch())
            break;
        const TextMatch match { m.capturedStart(), m.capturedEnd() };
        SearchPattern::append_expanded(found.units, m, with);
        found.pieces.push_back({ match.from, match.to, found.units.size() });
        // An empty match would be found again at the same place, so from moves past it with
        // step_over.
        from = match.to > match.from ? match.to : step_over(text, match.to);
    }
    found.status = found.pieces.empty() ? SearchStatus::none : SearchStatus::found;
    return found;
}

QString apply_replacements(const TextView &text, const Replacements &found)
{
    // Each piece's end is the running length of `units`, so the size is the old size plus all
    // replacement units minus all matched units.
    qsizetype size = text.size + found.units.size();
    for (const Replacements::Piece &piece : found.pieces)
        size -= piece.to - piece.from;
    QString result(size, Qt::Uninitialized);
    QChar *out = result.data();
    advise_huge_pages(out, size * qsizetype(sizeof(QChar)));
    qsizetype at = 0; // copied up to here
    qsizetype unit = 0; // replacements written up to here
    for (const Replacements::Piece &piece : found.pieces) {
        copy_out(text, at, piece.from, out);
        out += piece.from - at;
        // This piece's replacement is the units from the previous piece's end up to its own end.
        std::memcpy(
            out, found.units.constData() + unit, std::size_t(piece.end - unit) * sizeof(QChar));
        out += piece.end - unit;
        unit = piece.end;
        at = piece.to;
    }
    // The units after the last match, or the whole text when there are no matches.
    copy_out(text, at, text.size, out);
    return result;
}

} // namespace pagewright
