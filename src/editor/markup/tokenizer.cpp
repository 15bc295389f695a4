/*
 * Cuts a stretch of HTML into tokens on demand. Each next call finds the following '<' from at_
 * and, by the unit after it, hands over to tag, markup_declaration or bogus_comment, which fill
 * the token and move at_ past it. A complete start tag of a raw text element sets raw_name_, and
 * the next call then returns everything up to that element's end tag as one raw text token before
 * scanning goes on. The free functions compare names with ASCII case ignored and classify elements
 * by name.
 */
#include "markup/tokenizer.h"

namespace pagewright::markup {

namespace {

bool is_space(QChar c)
{
    const char16_t u = c.unicode();
    // Only HTML's ASCII white space; other spaces count as part of names and values.
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
}

bool is_ascii_alpha(QChar c)
{
    // Setting 0x20 turns 'A'-'Z' into 'a'-'z' and leaves every unit outside those ranges outside
    // 'a'-'z'.
    const char16_t u = c.unicode() | 0x20;
    return u >= 'a' && u <= 'z';
}

bool starts_with_ascii(QStringView text, qsizetype at, QStringView word)
{
    // The length test runs first, so sliced never reaches past the end.
    return text.size() - at >= word.size()
        && text.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

bool same_name(QStringView a, QStringView b)
{
    // Only ASCII capitals are folded; any other units must match exactly.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x |= 0x20;
        if (y >= 'A' && y <= 'Z')
            y |= 0x20;
        if (x != y)
            return false;
    }
    return true;
}

bool is_raw_text_element(QStringView name)
{
    for (QStringView raw : { u"script", u"style", u"textarea", u"title" })
        if (same_name(name, raw))
            return true;
    return false;
}

bool is_void_element(QStringView name)
{
    // A quick rejection: the listed names run from two units ("br") to six ("source").
    if (name.size() < 2 || name.size() > 6)
        return false;
    for (QStringView empty : { u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input",
             u"link", u"meta", u"source", u"track", u"wbr", u"param", u"keygen", u"frame" })
        if (same_name(name, empty))
            return true;
    return false;
}

Tokenizer::Tokenizer(QStringView text, qsizetype from)
    : text_(text)
    , at_(from)
{
}

Tokenizer::Tokenizer(QStringView text, const Token &token)
    : text_(text)
    , at_(token.end)
{
    if (token.kind == TokenKind::start_tag && token.complete
        && is_raw_text_element(token.name(text)))
        raw_name_ = token.name(text);
}

bool Tokenizer::next(Token &token)
{
    if (!raw_name_.isNull()) {
        const qsizetype end = raw_text_end(at_);
        token = Token();
        token.kind = TokenKind::raw_text;
        token.start = at_;
        // Without an end tag the raw text runs to the end of the stretch and is incomplete; an end
        // tag right after the start tag gives an empty token.
        token.end = end < 0 ? text_.size() : end;
        token.complete = end >= 0;
        token.name_start = token.name_end = at_;
        // Cleared so each raw text start tag yields exactly one raw text token.
        raw_name_ = QStringView();
        at_ = token.end;
        return true;
    }
    while (at_ < text_.size()) {
        const qsizetype lt = text_.indexOf(u'<', at_);
        if (lt < 0) {
            at_ = text_.size();
            return false;
        }
        at_ = lt + 1;
        // A '<' in the last unit yields nothing.
        if (at_ >= text_.size())
            return false;
        const QChar c = text_[at_];
        if (is_ascii_alpha(c) || c == u'/') {
            // tag returns false for a dropped "</>" or a "</" at the end, and the scan goes on.
            if (tag(token, lt))
                return true;
        } else if (c == u'!') {
            return markup_declaration(token, lt);
        } else if (c == u'?') {
            bogus_comment(token, lt, at_);
            return true;
        }
        // Any other '<' is plain text.
    }
    return false;
}

// From the '<' at `lt` of a start or end tag: its name, then its attributes
// with their quoted values (a '>' inside quotes does not end the tag).
bool Tokenizer::tag(Token &token, qsizetype lt)
{
    qsizetype p = lt + 1;
    const bool end_tag = text_[p] == u'/';
    if (end_tag) {
        ++p;
        if (p >= text_.size()) {
            at_ = p;
            return false;
        }
        if (text_[p] == u'>') { // "</>" is dropped
            at_ = p + 1;
            return false;
        }
        // "</" and a non-letter, as in "</1>", starts a bogus comment at that unit.
        if (!is_ascii_alpha(text_[p])) {
            bogus_comment(token, lt, p);
            return true;
        }
    }
    token = Token();
    token.kind = end_tag ? TokenKind::end_tag : TokenKind::start_tag;
    token.start = lt;
    token.name_start = p;
    const qsizetype n = text_.size();
    // The name runs to white space, '/' or '>'; quotes and '=' belong to it.
    while (p < n && !is_space(text_[p]) && text_[p] != u'/' && text_[p] != u'>')
        ++p;
    token.name_end = p;

    // between: before an attribute name; name: in it; after_name: where '=' may come;
    // before_value: after '='; value: in an unquoted value.
    enum { between, name, after_name, before_value, value } state = between;
    char16_t quote = 0;
    while (p < n) {
        const QChar c = text_[p];
        switch (state) {
        case between:
        case after_name:
            if (is_space(c)) {
                ++p;
            } else if (c == u'>') {
                // Only these two states end the tag: name and value switch to between without
                // consuming, and the '>' is read again here.
                token.end = p + 1;
                at_ = token.end;
                // self_closing is not consulted, so "<script/>" is followed by raw text as well.
                if (token.kind == TokenKind::start_tag && is_raw_text_element(token.name(text_)))
                    raw_name_ = token.name(text_);
                return true;
            } else if (c == u'/') {
                ++p;
                // "/>" only marks the tag; the '>' then ends it in the next pass. A lone '/' is
                // skipped.
                if (p < n && text_[p] == u'>')
                    token.self_closing = true;
                state = between;
            } else if (c == u'=' && state == after_name) {
                ++p;
                state = before_value;
            } else {
                ++p; // the first unit of a name, '=' included when it comes first
                state = name;
            }
            break;
        case name:
            // None of these units is consumed: '=' is read in after_name, the others in between.
            if (is_space(c) || c == u'/' || c == u'>')
                state = after_name;
            else if (c == u'=')
                state = after_name;
            else
                ++p;
            break;
        case before_value:
            if (is_space(c)) {
                ++p;
            } else if (c == u'"' || c == u'\'') {
                quote = c.unicode();
                ++p;
                // The value jumps to its closing quote, so in <a title="x>y"> the first '>' does
                // not end the tag; an unclosed quote runs to the end and leaves the tag
                // incomplete.
                const qsizetype close = text_.indexOf(QChar(quote), p);
                p = close < 0 ? n : close + 1;
                state = between;
            } else if (c == u'>') {
                state = between;
            } else {
                state = value;
            }
            break;
        case value:
            // An unquoted value ends at white space or '>'; quotes inside it are part of it.
            if (is_space(c) || c == u'>')
                state = between;
            else
                ++p;
            break;
        }
    }
    // The stretch ended inside the tag.
    token.end = n;
    token.complete = false;
    at_ = n;
    return true;
}

bool Tokenizer::markup_declaration(Token &token, qsizetype lt)
{
    const qsizetype p = lt + 2;
    if (starts_with_ascii(text_, p, QStringView(u"--"))) {
        token = Token();
        token.kind = TokenKind::comment;
        token.start = lt;
        token.name_start = token.name_end = lt;
        const qsizetype body = p + 2;
        // "<!-->" and "<!--->" end at once, as the standard has it.
        if (body < text_.size() && text_[body] == u'>') {
            token.end = body + 1;
        } else if (starts_with_ascii(text_, body, QStringView(u"->"))) {
            token.end = body + 2;
        } else {
            token.end = -1;
            // Stepping one unit at a time finds overlapping pairs, so "<!-- a --->" ends at its
            // last "-->"; "--!>" also ends the comment.
            for (qsizetype d = text_.indexOf(u"--", body); d >= 0;
                 d = text_.indexOf(u"--", d + 1)) {
                if (d + 2 < text_.size() && text_[d + 2] == u'>') {
                    token.end = d + 3;
                    break;
                }
                if (starts_with_ascii(text_, d + 2, QStringView(u"!>"))) {
                    token.end = d + 4;
                    break;
                }
            }
            // No end was found: the comment runs to the end of the stretch, incomplete.
            if (token.end < 0) {
                token.end = text_.size();
                token.complete = false;
            }
        }
        at_ = token.end;
        return true;
    }
    // "<!doctype", any case, ends at its first '>' like a bogus comment; only the kind differs,
    // and its name stays empty.
    if (starts_with_ascii(text_, p, QStringView(u"doctype"))) {
        bogus_comment(token, lt, p);
        token.kind = TokenKind::doctype;
        return true;
    }
    // Any other "<!", such as "<![CDATA[", is a bogus comment.
    bogus_comment(token, lt, p);
    return true;
}

void Tokenizer::bogus_comment(Token &token, qsizetype lt, qsizetype from)
{
    token = Token();
    token.kind = TokenKind::comment;
    token.start = lt;
    token.name_start = token.name_end = lt;
    // A bogus comment ends at the first '>' after `from`; without one it runs to the end,
    // incomplete.
    const qsizetype gt = text_.indexOf(u'>', from);
    token.complete = gt >= 0;
    token.end = gt < 0 ? text_.size() : gt + 1;
    at_ = token.end;
}

// Where the raw text from `from` ends: at "</" and the element's own name,
// followed by white space, '/' or '>'. -1 when the stretch ends first.
qsizetype Tokenizer::raw_text_end(qsizetype from) const
{
    const qsizetype n = text_.size();
    for (qsizetype lt = text_.indexOf(u"</", from); lt >= 0; lt = text_.indexOf(u"</", lt + 2)) {
        const qsizetype after = lt + 2 + raw_name_.size();
        // The unit after the name lies beyond the stretch, so the end cannot be confirmed; every
        // later "</" lies further on, so -1 is final.
        if (after >= n)
            return -1;
        // The unit after the name must be white space, '/' or '>': in "<style>x</styles></style>"
        // the "</styles" is passed over.
        if (same_name(text_.sliced(lt + 2, raw_name_.size()), raw_name_)
            && (is_space(text_[after]) || text_[after] == u'/' || text_[after] == u'>'))
            return lt;
    }
    return -1;
}

} // namespace pagewright::markup
