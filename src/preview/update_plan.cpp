#include "preview/update_plan.h"

#include "markup/tokenizer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pagewright {

using markup::Token;
using markup::TokenKind;

namespace {

// True when [from, to) of `text` meets a script element or the document type.
// A stretch that touches a token's edge meets it: typing just after "<script"
// changes the tag.
bool touches_script(QStringView text, qsizetype from, qsizetype to)
{
    markup::Tokenizer tokens(text);
    Token token;
    bool in_script = false;
    qsizetype script_start = 0;
    while (tokens.next(token)) {
        if (token.start > to)
            return false;
        const bool meets = token.start <= to && from <= token.end;
        if (token.kind == TokenKind::doctype && meets)
            return true;
        if (token.kind == TokenKind::start_tag && markup::same_name(token.name(text), u"script")) {
            if (meets)
                return true;
            in_script = !token.self_closing;
            script_start = token.start;
            continue;
        }
        if (in_script) {
            // The script's text and end tag, or whatever ends it.
            if (script_start <= to && from <= token.end)
                return true;
            if (token.kind != TokenKind::raw_text)
                in_script = false;
        }
    }
    return in_script && from >= script_start;
}

} // namespace

PreviewUpdate plan_update(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    if (head == before.size() && head == after.size())
        return PreviewUpdate::none;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (touches_script(before, head, before.size() - tail)
        || touches_script(after, head, after.size() - tail))
        return PreviewUpdate::reload;
    return PreviewUpdate::in_place;
}

QString preview_base_folder(const QString &current_page, const QString &working_folder)
{
    if (current_page.isEmpty())
        return QDir::cleanPath(QDir(working_folder).absolutePath());
    return QFileInfo(current_page).absoluteDir().absolutePath();
}

} // namespace pagewright
