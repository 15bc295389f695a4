#pragma once

// A small HTML tokenizer over a stretch of text: start and end tags, comments,
// the document type and the raw text of script, style, textarea and title, cut
// as the HTML standard's tokenizer cuts them. It reads only the stretch it is
// given and keeps nothing, so a caller hands it the few kilobytes around the
// caret, never the whole page. Text between markup yields no token.

#include <QStringView>

namespace pagewright::markup {

enum class TokenKind {
    start_tag, // <name ...> or <name .../>
    end_tag, // </name ...>
    comment, // <!-- ... -->, and the standard's bogus comments: <!x>, <?x>, </1>
    doctype, // <!DOCTYPE ...>
    raw_text // what a script, style, textarea or title element holds
};

// Offsets count UTF-16 units from the start of the stretch.
struct Token
{
    TokenKind kind = TokenKind::start_tag;
    qsizetype start = 0;
    qsizetype end = 0; // after the '>' (or the last unit, when unterminated)
    qsizetype name_start = 0; // a tag's name; empty for the other kinds
    qsizetype name_end = 0;
    bool self_closing = false; // written with "/>"
    bool complete = true; // false when the stretch ends before the token does

    QStringView name(QStringView text) const
    {
        return text.sliced(name_start, name_end - name_start);
    }
    bool contains(qsizetype offset) const { return start < offset && offset < end; }
};

class Tokenizer
{
public:
    // Begins at `from`, which must be in the page's plain text (not inside a
    // tag, a comment or raw text): the start of the page or of a line is
    // the usual choice.
    explicit Tokenizer(QStringView text, qsizetype from = 0);
    // Goes on just after `token`, a token read from the same text: after a
    // script's start tag, its raw text comes next.
    Tokenizer(QStringView text, const Token &token);

    // The next token, false once the stretch is used up.
    bool next(Token &token);
    qsizetype position() const { return at_; }

private:
    bool tag(Token &token, qsizetype lt);
    bool markup_declaration(Token &token, qsizetype lt);
    void bogus_comment(Token &token, qsizetype lt, qsizetype from);
    qsizetype raw_text_end(qsizetype from) const;

    QStringView text_;
    qsizetype at_ = 0;
    QStringView raw_name_; // the element whose raw text comes next
};

// True for the elements whose start tag opens raw text.
bool is_raw_text_element(QStringView name);
// True for the elements that have no end tag (br, img, input, meta ...).
bool is_void_element(QStringView name);
// A tag name compared as HTML compares them, ASCII case ignored.
bool same_name(QStringView a, QStringView b);

} // namespace pagewright::markup
