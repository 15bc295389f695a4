/*
 * Works out editing aids for lines of HTML: the indentation step a stretch uses, the white space
 * Return inserts, which comment syntax applies at a place, and the edits that comment lines out or
 * back in. Each function reads only its arguments and keeps no state. return_indent adds whatever
 * unit it is handed, such as indent_unit's result, and replays the caret's line with Tokenizer to
 * see whether a start tag is left open. comment_syntax_at only maps place_at's answer onto the
 * three syntaxes.
 */
#include "markup/line_aids.h"

#include "markup/tag_structure.h"
#include "markup/tokenizer.h"

#include <array>
#include <vector>

namespace pagewright::markup {

namespace {

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }

qsizetype line_start(QStringView text, qsizetype at)
{
    // At 0 the search is skipped because a start of -1 makes lastIndexOf search from the end of
    // the text; with no line feed before `at`, lastIndexOf gives -1 and the +1 yields 0.
    return at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
}

// The first unit in [from, to) that is neither space nor tab, or `to` when the whole range is
// blank.
qsizetype leading_blanks(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype p = from;
    while (p < to && is_blank(text[p]))
        ++p;
    return p;
}

} // namespace

QString indent_unit(QStringView text)
{
    // Index 0 is never counted, so it stays zero and is the baseline the search for the most
    // frequent step starts from.
    std::array<int, 9> steps {}; // how often the indentation grows by 1 to 8 spaces
    int tab_lines = 0;
    int space_lines = 0;
    qsizetype previous = -1; // the last non-blank line's indentation in spaces
    qsizetype from = 0;
    // The `<=` also reads a last line without a line feed, and the empty line after a trailing
    // one; from becomes size + 1 and ends the loop.
    while (from <= text.size()) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const qsizetype first = leading_blanks(text, from, end);
        // Blank lines neither count nor reset `previous`, so an empty line between two indented
        // ones does not break a step.
        if (first < end) {
            // Only the first unit decides: a line that starts with spaces and then a tab is
            // measured as spaces, each tab counting as one unit.
            if (first > from && text[from] == u'\t') {
                ++tab_lines;
            } else {
                const qsizetype width = first - from;
                if (width > 0)
                    ++space_lines;
                // Only growth of 1 to 8 units is counted; a shrink just resets the base. Lines
                // indented 0, 2, 4, 2, 4 give steps[2] = 3, so the unit is two spaces.
                if (previous >= 0 && width > previous && width - previous <= 8)
                    ++steps[width - previous];
                previous = width;
            }
        }
        from = end + 1;
    }
    // A tie between tab and space lines goes to spaces.
    if (tab_lines > space_lines)
        return QStringLiteral("\t");
    int best = 0;
    // The strict comparison keeps the smaller step on a tie, and a step must be seen at least once
    // to beat index 0.
    for (int step = 1; step <= 8; ++step)
        if (steps[step] > steps[best])
            best = step;
    return QString(best == 0 ? 4 : best, u' ');
}

QString return_indent(QStringView text, qsizetype caret, QStringView unit)
{
    const qsizetype start = line_start(text, caret);
    const qsizetype lead_end = leading_blanks(text, start, caret);
    // The caret is inside the leading white space, so only the part before it is copied.
    if (lead_end == caret)
        return text.sliced(start, caret - start).toString();
    QString indent = text.sliced(start, lead_end - start).toString();

    // Start tags opened on this line before the caret and not closed on it.
    const QStringView before = text.first(caret);
    std::vector<QStringView> open;
    Tokenizer tokens(before);
    Token token;
    while (tokens.next(token)) {
        // Tokens that end before the line, or start before it and run onto it, belong to earlier
        // lines; incomplete ones, such as a tag still being typed up to the caret, open nothing.
        if (token.end <= start)
            continue;
        if (!token.complete || token.start < start)
            continue;
        const QStringView name = token.name(before);
        if (token.kind == TokenKind::start_tag && !token.self_closing && !is_void_element(name)) {
            open.push_back(name);
        } else if (token.kind == TokenKind::end_tag) {
            // An end tag drops its nearest open match and everything opened after it, so
            // "<ul><li>x</ul>" leaves nothing open; a stray end tag drops nothing.
            for (auto i = open.size(); i-- > 0;) {
                if (same_name(open[i], name)) {
                    open.resize(i);
                    break;
                }
            }
        }
    }
    // One unit is added however many tags are left open.
    if (!open.empty())
        indent += unit;
    return indent;
}

CommentSyntax comment_syntax_at(QStringView text, qsizetype at)
{
    switch (place_at(text, at)) {
    case Place::style:
        return CommentSyntax::css;
    case Place::script:
        return CommentSyntax::script;
    default:
        // Plain text, tags, comments, the document type and other raw text all take HTML comments.
        return CommentSyntax::html;
    }
}

QList<LineEdit> toggle_comment(QStringView lines, CommentSyntax syntax)
{
    QList<LineEdit> edits;
    if (syntax == CommentSyntax::script) {
        // Out when every non-blank line is commented already, else in.
        struct Line
        {
            qsizetype text_start;
            qsizetype end;
        };
        std::vector<Line> filled;
        bool all_commented = true;
        for (qsizetype from = 0; from <= lines.size();) {
            qsizetype end = lines.indexOf(u'\n', from);
            if (end < 0)
                end = lines.size();
            const qsizetype first = leading_blanks(lines, from, end);
            if (first < end) {
                filled.push_back({ first, end });
                // A line counts as commented only when "//" comes right after its indentation.
                if (!lines.sliced(first, end - first).startsWith(u"//"))
                    all_commented = false;
            }
            from = end + 1;
        }
        if (filled.empty())
            return edits;
        for (const Line &line : filled) {
            if (all_commented) {
                qsizetype removed = 2;
                // One space after "//" is removed as well when the line holds more: "// x" loses
                // three units, "//x" two.
                if (line.text_start + 2 < line.end && lines[line.text_start + 2] == u' ')
                    removed = 3;
                edits.append({ line.text_start, removed, QString() });
            } else {
                // The edits follow the lines' order, so they come ascending and apart.
                edits.append({ line.text_start, 0, QStringLiteral("// ") });
            }
        }
        return edits;
    }

    const QStringView open
        = syntax == CommentSyntax::css ? QStringView(u"/*") : QStringView(u"<!--");
    const QStringView close
        = syntax == CommentSyntax::css ? QStringView(u"*/") : QStringView(u"-->");
    qsizetype first = 0;
    // isSpace also passes line feeds, so blank lines at either end of the block are left outside
    // the comment.
    while (first < lines.size() && lines[first].isSpace())
        ++first;
    qsizetype last = lines.size();
    while (last > first && lines[last - 1].isSpace())
        --last;
    if (first == last)
        return edits;
    const QStringView body = lines.sliced(first, last - first);
    // Back in only when the lines are one comment, not two with markup between.
    if (body.size() >= open.size() + close.size() && body.startsWith(open)
        && body.indexOf(close, open.size()) == body.size() - close.size()) {
        qsizetype open_end = first + open.size();
        qsizetype close_start = last - close.size();
        // One space inside each marker goes too, only while the two cuts do not overlap: "<!-- x
        // -->" keeps just "x".
        if (open_end < close_start && lines[open_end] == u' ')
            ++open_end;
        if (close_start > open_end && lines[close_start - 1] == u' ')
            --close_start;
        edits.append({ first, open_end - first, QString() });
        edits.append({ close_start, last - close_start, QString() });
        return edits;
    }
    // Wrapping inserts at `first` and then at `last`, keeping the edits in order.
    edits.append({ first, 0, open.toString() + u' ' });
    edits.append({ last, 0, u' ' + close.toString() });
    return edits;
}

} // namespace pagewright::markup
