/*
 * Answers structural questions about a stretch of HTML by tokenizing it from its start and
 * replaying its tags. open_element_before keeps a stack of open names; tag_pair_at finds the
 * complete tag at the caret, then looks backwards among still-open start tags or forwards with a
 * nesting count for its partner of the same name; place_at classifies a position by the token that
 * holds it. Each call builds its own Tokenizer and state, and opens_element and is_tag are the
 * shared filters.
 */
#include "markup/tag_structure.h"

#include <vector>

namespace pagewright::markup {

namespace {

bool opens_element(const Token &token, QStringView text)
{
    // A start tag the stretch ends inside opens nothing, nor do void elements or "/>" tags.
    return token.kind == TokenKind::start_tag && token.complete && !token.self_closing
        && !is_void_element(token.name(text));
}

bool is_tag(const Token &token)
{
    return token.kind == TokenKind::start_tag || token.kind == TokenKind::end_tag;
}

} // namespace

QString open_element_before(QStringView text, qsizetype at)
{
    const QStringView before = text.first(at);
    std::vector<QStringView> open;
    Tokenizer tokens(before);
    Token token;
    QStringView last_start;
    while (tokens.next(token)) {
        if (!token.complete) {
            // `before` ends at `at`, so an incomplete token holds `at`. Raw text follows right
            // after the start tag that opened it, so the last start tag read names its element; in
            // a tag, comment or document type the answer is empty.
            if (token.kind == TokenKind::raw_text)
                return last_start.toString();
            return QString();
        }
        if (token.kind == TokenKind::start_tag)
            last_start = token.name(before);
        if (opens_element(token, before)) {
            open.push_back(token.name(before));
        } else if (token.kind == TokenKind::end_tag) {
            const QStringView name = token.name(before);
            // An end tag closes its nearest open match and all opened after it: "<div><p>x</div>"
            // leaves nothing open.
            for (auto i = open.size(); i-- > 0;) {
                if (same_name(open[i], name)) {
                    open.resize(i);
                    break;
                }
            }
        }
    }
    // Converted to a QString because the view points into `text`.
    return open.empty() ? QString() : open.back().toString();
}

std::optional<Token> tag_at(QStringView text, qsizetype caret)
{
    Tokenizer tokens(text);
    Token token;
    std::optional<Token> ending_here;
    while (tokens.next(token) && token.start <= caret) {
        if (!is_tag(token) || !token.complete)
            continue;
        if (caret < token.end)
            return token;
        // A tag ending at the caret is only remembered, so one starting there wins: in "<b></b>"
        // with the caret at 3, "</b>" is returned.
        if (caret == token.end)
            ending_here = token;
    }
    return ending_here;
}

std::optional<TagPair> tag_pair_at(QStringView text, qsizetype caret)
{
    Tokenizer tokens(text);
    Token token;
    // Start tags still waiting for their end tag, before the tag at the caret.
    std::vector<Token> open;
    const auto take = [&](const Token &seen) {
        // Unlike open_element_before, an end tag removes only its matching start tag, so tags of
        // other names left unclosed stay and never stand in the way.
        if (opens_element(seen, text)) {
            open.push_back(seen);
        } else if (seen.kind == TokenKind::end_tag) {
            for (auto i = open.size(); i-- > 0;) {
                if (same_name(open[i].name(text), seen.name(text))) {
                    open.erase(open.begin() + qsizetype(i));
                    break;
                }
            }
        }
    };
    std::optional<Token> found;
    std::optional<Token> previous;
    while (tokens.next(token) && token.start <= caret) {
        if (!is_tag(token) || !token.complete)
            continue;
        if (caret < token.end) {
            found = token;
            break;
        }
        // Tags are taken one step behind, so a tag ending at the caret is not yet taken when it
        // turns out to be the one found.
        if (previous)
            take(*previous);
        previous = token;
    }
    if (found) {
        if (previous)
            take(*previous);
    } else if (previous && previous->end == caret) {
        // The tag just before the caret; the tokens go on from its end.
        found = previous;
        // When the found tag ended at the caret the tokenizer has read past it, so a new one
        // resumes at its end, with a script's or style's raw text pending.
        tokens = Tokenizer(text, *found);
    } else {
        return std::nullopt;
    }
    const Token tag = *found;
    const QStringView name = tag.name(text);
    if (tag.kind == TokenKind::end_tag) {
        // Searching from the innermost, the nearest open start tag of the same name pairs with
        // this end tag.
        for (auto i = open.size(); i-- > 0;) {
            if (same_name(open[i].name(text), name))
                return TagPair { open[i].start, open[i].end, tag.start, tag.end };
        }
        return std::nullopt;
    }
    if (!opens_element(tag, text))
        return std::nullopt;
    // The raw text that a script or style opens is one token, so its end tag
    // comes next.
    int depth = 1;
    while (tokens.next(token)) {
        // Only complete tags of the same name change the depth: "<div><div></div></div>" from the
        // first goes 1, 2, 1, 0 and pairs with the last.
        if (!is_tag(token) || !token.complete || !same_name(token.name(text), name))
            continue;
        if (token.kind == TokenKind::end_tag) {
            if (--depth == 0)
                return TagPair { tag.start, tag.end, token.start, token.end };
        } else if (opens_element(token, text)) {
            ++depth;
        }
    }
    return std::nullopt;
}

Place place_at(QStringView text, qsizetype at)
{
    Tokenizer tokens(text);
    Token token;
    QStringView last_start;
    while (tokens.next(token) && token.start <= at) {
        if (token.kind == TokenKind::raw_text) {
            // Raw text holds `at` at both its ends; a raw text token always follows its element's
            // start tag, so last_start names that element.
            if (at <= token.end) {
                if (same_name(last_start, u"script"))
                    return Place::script;
                if (same_name(last_start, u"style"))
                    return Place::style;
                return Place::other_raw_text;
            }
            continue;
        }
        if (token.kind == TokenKind::start_tag)
            last_start = token.name(text);
        // A complete token's end counts as outside, but at the end of an incomplete one (the
        // stretch ends inside it) `at` is inside: "<div cl" at 7 lies in the tag.
        const bool inside
            = token.start < at && (at < token.end || (!token.complete && at == token.end));
        if (!inside)
            continue;
        switch (token.kind) {
        case TokenKind::comment:
            return Place::comment;
        case TokenKind::doctype:
            return Place::doctype;
        // Start and end tags; bogus comments have the comment kind.
        default:
            return Place::tag;
        }
    }
    // Nothing holds `at`, which includes the edges of tags and comments.
    return Place::text;
}

} // namespace pagewright::markup
