#pragma once

// What Return and the comment key do to lines of HTML: the indentation a new
// line starts with, and the edits that comment lines out and back in. Plain
// functions of a stretch of text, which must start in plain text (see
// Tokenizer).

#include <QList>
#include <QString>
#include <QStringView>

namespace pagewright::markup {

// One level of indentation in this stretch: a tab where its lines are indented
// with tabs, else as many spaces as its lines most often step in by; four
// spaces when nothing tells.
QString indent_unit(QStringView text);

// The white space that Return at `caret` puts after its line feed: the
// leading white space of the caret's line, one `unit` more when a start tag
// on that line before the caret is left open there. Inside the leading white
// space itself, only what stands before the caret, so the line that moves
// down keeps its own indentation and gains none.
QString return_indent(QStringView text, qsizetype caret, QStringView unit);

enum class CommentSyntax {
    html, // <!-- ... -->
    css, // /* ... */
    script // // on each line
};

// The comments that belong at `at`: CSS in a style element, a script's line
// comments in a script element, HTML anywhere else.
CommentSyntax comment_syntax_at(QStringView text, qsizetype at);

// [from, from + removed) becomes `text`.
struct LineEdit
{
    qsizetype from = 0;
    qsizetype removed = 0;
    QString text;
    bool operator==(const LineEdit &other) const
    {
        return from == other.from && removed == other.removed && text == other.text;
    }
};

// The edits, in order and apart, that turn `lines` (whole lines, without the
// line feed after the last one) into a comment, or back into what they were
// when they are one already. HTML and CSS put one comment around them, after
// the first line's indentation and at the end of the last; a script's lines
// each get "// " after their own indentation, blank lines left alone. Nothing
// for lines that are all blank.
QList<LineEdit> toggle_comment(QStringView lines, CommentSyntax syntax);

} // namespace pagewright::markup
