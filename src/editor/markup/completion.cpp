#include "markup/completion.h"

#include "markup/tokenizer.h"

#include <QSet>

#include <vector>

namespace pagewright::markup {

namespace {

bool is_space(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
}

// Where the caret stands among the attributes of the start tag `tag`, which
// runs on to the caret.
Completion in_start_tag(QStringView text, const Token &tag, qsizetype caret)
{
    Completion at;
    if (tag.name_end == caret) {
        at.kind = CompletionKind::element_name;
        at.prefix_start = tag.name_start;
        return at;
    }
    enum { between, name, after_name, before_value, quoted, unquoted } state = between;
    qsizetype name_start = 0;
    QStringView attribute;
    qsizetype value_start = 0;
    QChar quote;
    for (qsizetype p = tag.name_end; p < caret; ++p) {
        const QChar c = text[p];
        switch (state) {
        case between:
        case after_name:
            if (c == u'=' && state == after_name) {
                state = before_value;
            } else if (!is_space(c) && c != u'/') {
                state = name;
                name_start = p;
            }
            break;
        case name:
            if (is_space(c) || c == u'/' || c == u'=') {
                attribute = text.sliced(name_start, p - name_start);
                state = c == u'=' ? before_value : after_name;
                if (c == u'/')
                    state = between;
            }
            break;
        case before_value:
            if (c == u'"' || c == u'\'') {
                quote = c;
                value_start = p + 1;
                state = quoted;
            } else if (!is_space(c)) {
                value_start = p;
                state = unquoted;
            }
            break;
        case quoted:
            if (c == quote)
                state = between;
            break;
        case unquoted:
            if (is_space(c))
                state = between;
            break;
        }
    }
    at.element = tag.name(text).toString();
    switch (state) {
    case between:
    case after_name:
        at.kind = CompletionKind::attribute_name;
        at.prefix_start = caret;
        break;
    case name:
        at.kind = CompletionKind::attribute_name;
        at.prefix_start = name_start;
        break;
    case before_value:
        break;
    case quoted:
    case unquoted:
        if (attribute.compare(u"class", Qt::CaseInsensitive) == 0) {
            at.kind = CompletionKind::class_name;
            at.prefix_start = caret;
            while (at.prefix_start > value_start && !is_space(text[at.prefix_start - 1]))
                --at.prefix_start;
        }
        break;
    }
    if (at.kind != CompletionKind::attribute_name)
        at.element.clear();
    return at;
}

bool starts_class_name(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'-' || c.unicode() >= 0x80;
}

bool in_class_name(QChar c) { return starts_class_name(c) || c.isDigit(); }

// Adds the classes of a style sheet's selectors.
void classes_of_sheet(QStringView sheet, QStringList &classes, QSet<QString> &seen)
{
    // One entry per open block: true when it holds declarations, not rules.
    std::vector<bool> blocks;
    bool at_rule = false; // the prelude being read is an at-rule's
    qsizetype prelude_start = -1;
    const qsizetype n = sheet.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = sheet[p];
        const bool in_declarations = !blocks.empty() && blocks.back();
        if (c == u'/' && p + 1 < n && sheet[p + 1] == u'*') {
            const qsizetype end = sheet.indexOf(u"*/", p + 2);
            p = end < 0 ? n : end + 1;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const qsizetype end = sheet.indexOf(c, p + 1);
            p = end < 0 ? n : end;
            continue;
        }
        if (c == u'{') {
            // @media and its kin hold rules; every other block, declarations.
            bool rules = false;
            if (at_rule && !in_declarations) {
                const QStringView prelude = sheet.sliced(prelude_start, p - prelude_start);
                for (QStringView holder :
                    { u"@media", u"@supports", u"@container", u"@layer", u"@document", u"@scope" })
                    rules = rules || prelude.startsWith(holder, Qt::CaseInsensitive);
            }
            blocks.push_back(!rules);
            at_rule = false;
            prelude_start = -1;
            continue;
        }
        if (c == u'}') {
            if (!blocks.empty())
                blocks.pop_back();
            at_rule = false;
            prelude_start = -1;
            continue;
        }
        if (in_declarations)
            continue;
        if (c == u';') {
            at_rule = false;
            prelude_start = -1;
            continue;
        }
        if (prelude_start < 0 && !is_space(c)) {
            prelude_start = p;
            at_rule = c == u'@';
        }
        if (at_rule)
            continue;
        if (c == u'[') {
            const qsizetype end = sheet.indexOf(u']', p + 1);
            p = end < 0 ? n : end;
            continue;
        }
        if (c == u'.' && p + 1 < n && starts_class_name(sheet[p + 1])) {
            qsizetype end = p + 1;
            while (end < n && (in_class_name(sheet[end]) || sheet[end] == u'\\')) {
                if (sheet[end] == u'\\')
                    ++end;
                ++end;
            }
            end = qMin(end, n);
            const QString name = sheet.sliced(p + 1, end - p - 1).toString();
            if (!seen.contains(name)) {
                seen.insert(name);
                classes.append(name);
            }
            p = end - 1;
        }
    }
}

} // namespace

Completion completion_at(QStringView text, qsizetype caret)
{
    const QStringView before = text.first(caret);
    Tokenizer tokens(before);
    Token token;
    Token last;
    bool any = false;
    while (tokens.next(token)) {
        last = token;
        any = true;
    }
    if (any && !last.complete) {
        if (last.kind == TokenKind::start_tag)
            return in_start_tag(before, last, caret);
        return Completion();
    }
    Completion at;
    if (caret > 0 && before[caret - 1] == u'<') {
        at.kind = CompletionKind::element_name;
        at.prefix_start = caret;
    }
    return at;
}

QStringList style_classes(QStringView text)
{
    QStringList classes;
    QSet<QString> seen;
    Tokenizer tokens(text);
    Token token;
    bool in_style = false;
    while (tokens.next(token)) {
        if (token.kind == TokenKind::raw_text && in_style)
            classes_of_sheet(text.sliced(token.start, token.end - token.start), classes, seen);
        in_style = token.kind == TokenKind::start_tag && same_name(token.name(text), u"style");
    }
    return classes;
}

const QStringList &element_names()
{
    static const QStringList names = [] {
        QStringList list { "a", "abbr", "address", "area", "article", "aside", "audio", "b", "base",
            "bdi", "bdo", "blockquote", "body", "br", "button", "canvas", "caption", "cite", "code",
            "col", "colgroup", "data", "datalist", "dd", "del", "details", "dfn", "dialog", "div",
            "dl", "dt", "em", "embed", "fieldset", "figcaption", "figure", "footer", "form", "h1",
            "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "iframe",
            "img", "input", "ins", "kbd", "label", "legend", "li", "link", "main", "map", "mark",
            "menu", "meta", "meter", "nav", "noscript", "object", "ol", "optgroup", "option",
            "output", "p", "picture", "pre", "progress", "q", "rp", "rt", "ruby", "s", "samp",
            "script", "search", "section", "select", "slot", "small", "source", "span", "strong",
            "style", "sub", "summary", "sup", "svg", "table", "tbody", "td", "template", "textarea",
            "tfoot", "th", "thead", "time", "title", "tr", "track", "u", "ul", "var", "video",
            "wbr" };
        return list;
    }();
    return names;
}

QStringList attribute_names(QStringView element)
{
    struct Own
    {
        const char *elements; // separated and ended by spaces
        const char *attributes;
    };
    static const Own own[] = {
        { "a area ", "download href hreflang ping referrerpolicy rel target type" },
        { "area ", "alt coords shape" },
        { "audio video ", "autoplay controls crossorigin loop muted preload src" },
        { "video ", "height playsinline poster width" },
        { "base ", "href target" },
        { "blockquote del ins q ", "cite" },
        { "del ins ", "datetime" },
        { "button ", "disabled form formaction formmethod name popovertarget type value" },
        { "canvas ", "height width" },
        { "col colgroup ", "span" },
        { "data ", "value" },
        { "details ", "name open" },
        { "dialog ", "open" },
        { "embed ", "height src type width" },
        { "fieldset ", "disabled form name" },
        { "form ", "accept-charset action autocomplete enctype method name novalidate target" },
        { "html ", "xmlns" },
        { "iframe ",
            "allow allowfullscreen height loading name referrerpolicy sandbox src srcdoc width" },
        { "img ",
            "alt crossorigin decoding height ismap loading referrerpolicy sizes src srcset "
            "usemap width" },
        { "input ",
            "accept alt autocomplete checked dirname disabled form height list max maxlength min "
            "minlength multiple name pattern placeholder readonly required size src step type "
            "value width" },
        { "label output ", "for" },
        { "li ", "value" },
        { "link ", "as crossorigin href hreflang integrity media referrerpolicy rel sizes type" },
        { "map slot ", "name" },
        { "meta ", "charset content http-equiv name" },
        { "meter ", "high low max min optimum value" },
        { "object ", "data form height name type width" },
        { "ol ", "reversed start type" },
        { "optgroup option ", "disabled label" },
        { "option ", "selected value" },
        { "output ", "form name" },
        { "progress ", "max value" },
        { "script ", "async crossorigin defer integrity nomodule referrerpolicy src type" },
        { "select ", "autocomplete disabled form multiple name required size" },
        { "source ", "media sizes src srcset type" },
        { "style ", "media" },
        { "td th ", "colspan headers rowspan" },
        { "th ", "abbr scope" },
        { "textarea ",
            "autocomplete cols dirname disabled form maxlength minlength name placeholder "
            "readonly required rows wrap" },
        { "time ", "datetime" },
        { "track ", "default kind label src srclang" },
    };
    static const QStringList global = QString::fromLatin1(
        "accesskey autocapitalize autofocus class contenteditable dir draggable enterkeyhint "
        "hidden id inert inputmode itemprop lang nonce onblur onchange onclick onfocus oninput "
        "onkeydown onkeyup onload onmouseover onsubmit popover role slot spellcheck style "
        "tabindex title translate")
                                          .split(u' ');
    QStringList names = global;
    const QString key = element.toString().toLower() + u' ';
    for (const Own &entry : own) {
        const QString elements = QString::fromLatin1(entry.elements);
        if (elements.startsWith(key) || elements.contains(u' ' + key))
            names += QString::fromLatin1(entry.attributes).split(u' ');
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList names_starting(const QStringList &names, QStringView prefix)
{
    QStringList found;
    for (const QString &name : names)
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            found.append(name);
    return found;
}

} // namespace pagewright::markup
