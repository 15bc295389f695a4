/*
 * Builds, in one pass over the tokenizer's output, a list of every start tag with its span and its
 * ordinal among tags of its name, keeping a stack of the elements still open. End tags and the
 * implied-close rules set each element's end. Lookups then search that list in start order: from
 * offset to element by binary search, and back by a linear scan.
 */
#include "preview/element_map.h"

#include "markup/tokenizer.h"

#include <QHash>

#include <algorithm>

namespace pagewright {

using markup::Token;
using markup::TokenKind;

namespace {

// Start tags that close an open element of the same name (an open <p> is
// also closed by the start of a block), as the HTML parser does.
bool closes_same_name(QStringView name)
{
    static const char *const names[] = { "p", "li", "dt", "dd", "option", "tr", "td", "th" };
    return std::any_of(std::begin(names), std::end(names),
        [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; });
}

bool closes_paragraph(QStringView name)
{
    static const char *const names[] = { "address", "article", "aside", "blockquote", "div",
        "dl", "fieldset", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
        "main", "nav", "ol", "p", "pre", "section", "table", "ul" };
    return std::any_of(std::begin(names), std::end(names),
        [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; });
}

} // namespace

ElementMap::ElementMap(QStringView text)
{
    QHash<QString, int> seen;
    std::vector<size_t> open; // indices into elements_
    // Ends every open element from `depth` up to the innermost at `at`, and pops them.
    const auto close_from = [&](size_t depth, qsizetype at) {
        for (size_t i = depth; i < open.size(); ++i)
            elements_[open[i]].end = at;
        open.resize(depth);
    };
    // An end tag closes the innermost open element of its name and all those opened inside it;
    // with none open, it is ignored.
    const auto close_last_named = [&](QStringView name, qsizetype at) {
        for (size_t i = open.size(); i-- > 0;) {
            if (elements_[open[i]].name == name) {
                close_from(i, at);
                return;
            }
        }
    };

    markup::Tokenizer tokens(text);
    Token token;
    while (tokens.next(token)) {
        if (token.kind == TokenKind::end_tag) {
            close_last_named(token.name(text).toString().toLower(), token.end);
            continue;
        }
        if (token.kind != TokenKind::start_tag)
            continue;
        const QString name = token.name(text).toString().toLower();
        // In <p>a<p>b, the second <p> ends the first at its own '<', so the two stay siblings.
        if (closes_same_name(name) && !open.empty() && elements_[open.back()].name == name)
            close_from(open.size() - 1, token.start);
        else if (closes_paragraph(name) && !open.empty() && elements_[open.back()].name == u"p")
            close_from(open.size() - 1, token.start);
        // Ordinals count every start tag of a name, void and unclosed ones too.
        int &count = seen[name];
        elements_.push_back({ token.start, token.end, name, count++ });
        // Only complete tags that can have content are pushed; the others end after their own tag.
        if (token.complete && !token.self_closing && !markup::is_void_element(name))
            open.push_back(elements_.size() - 1);
    }
    // Left open, an element holds the rest of the text, its very end included.
    close_from(0, text.size() + 1);
}

std::optional<ElementRef> ElementMap::element_at(qsizetype offset) const
{
    // The last start tag at or before `offset` whose element still holds it.
    auto after = std::upper_bound(elements_.begin(), elements_.end(), offset,
        [](qsizetype at, const Element &e) { return at < e.start; });
    // upper_bound finds the first element starting after offset; walking back, the first one still
    // holding it is the innermost, since later starts nest deeper.
    while (after != elements_.begin()) {
        --after;
        if (offset < after->end || (offset == after->start))
            return ElementRef { after->name, after->ordinal };
    }
    return std::nullopt;
}

std::optional<qsizetype> ElementMap::start_of(const ElementRef &element) const
{
    for (const Element &e : elements_) {
        if (e.ordinal == element.ordinal && e.name == element.name)
            return e.start;
    }
    return std::nullopt;
}

} // namespace pagewright
