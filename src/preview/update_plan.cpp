#include "preview/update_plan.h"

#include "markup/tokenizer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace pagewright {

using markup::Token;
using markup::TokenKind;

namespace {

// The page's scripts, each from its start tag to its end tag, and its
// document type, as they are written: what a load runs and sets up.
std::vector<QStringView> load_parts(QStringView text)
{
    std::vector<QStringView> parts;
    markup::Tokenizer tokens(text);
    Token token;
    qsizetype script_start = -1;
    while (tokens.next(token)) {
        if (script_start >= 0) {
            if (token.kind == TokenKind::raw_text)
                continue;
            // The end tag, or whatever ended the script.
            const bool own_end = token.kind == TokenKind::end_tag;
            const qsizetype end = own_end ? token.end : token.start;
            parts.push_back(text.sliced(script_start, end - script_start));
            script_start = -1;
            if (own_end)
                continue;
        }
        if (token.kind == TokenKind::doctype) {
            parts.push_back(text.sliced(token.start, token.end - token.start));
        } else if (token.kind == TokenKind::start_tag
            && markup::same_name(token.name(text), u"script")) {
            if (token.self_closing || !token.complete)
                parts.push_back(text.sliced(token.start, token.end - token.start));
            else
                script_start = token.start;
        }
    }
    if (script_start >= 0)
        parts.push_back(text.sliced(script_start));
    return parts;
}

// True when the change is text typed between tags, away from any script:
// what nearly every key gives, decided without reading the whole page.
bool plain_text_change(QStringView before, QStringView after, const ChangedStretch &change)
{
    const auto has_markup = [](QStringView part) {
        return part.contains(u'<') || part.contains(u'>');
    };
    if (has_markup(before.sliced(change.head, before.size() - change.tail - change.head))
        || has_markup(after.sliced(change.head, after.size() - change.tail - change.head)))
        return false;
    const QStringView lead = after.first(change.head);
    // Inside a tag, a comment or the document type.
    if (lead.lastIndexOf(u'<') > lead.lastIndexOf(u'>'))
        return false;
    // Inside a script (or a stretch that only looks like one: then the
    // whole page is read).
    return lead.lastIndexOf(u"<script", -1, Qt::CaseInsensitive)
        <= lead.lastIndexOf(u"</script", -1, Qt::CaseInsensitive);
}

} // namespace

ChangedStretch changed_stretch(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    ChangedStretch change;
    while (change.head < shorter && before[change.head] == after[change.head])
        ++change.head;
    while (change.tail < shorter - change.head
        && before[before.size() - 1 - change.tail] == after[after.size() - 1 - change.tail])
        ++change.tail;
    return change;
}

PreviewUpdate plan_update(QStringView before, QStringView after)
{
    if (before == after)
        return PreviewUpdate::none;
    if (plain_text_change(before, after, changed_stretch(before, after)))
        return PreviewUpdate::in_place;
    return load_parts(before) == load_parts(after) ? PreviewUpdate::in_place
                                                   : PreviewUpdate::reload;
}

QString preview_base_folder(const QString &current_page, const QString &working_folder)
{
    if (current_page.isEmpty())
        return QDir::cleanPath(QDir(working_folder).absolutePath());
    return QFileInfo(current_page).absoluteDir().absolutePath();
}

} // namespace pagewright
