/*
 * Builds the editor's snippet commands. Each command gets the values its snippet needs through the
 * prompter (a text, several fields, a number or a file), turns them into HTML with the snippet
 * functions, and injects the result into the editor. A cancelled question ends the command without
 * a change, and so does a snippet function that returns nothing. Pricing and table counts that
 * build nothing are reported with a warning instead.
 */
#include "app/builder.h"
#include "app/prompter.h"
#include "content/snippets.h"

#include <QStringList>

#include <algorithm>

namespace pagewright {

namespace {

// Nothing from a builder means the command ends without touching the editor.
void inject_if(ProfessionalHTMLBuilder &builder, const std::optional<QString> &snippet)
{
    if (snippet)
        builder.inject(*snippet);
}

std::optional<QString> ask_heading(
    Prompter &prompter, int level, const QString &title, const QString &prompt)
{
    // Only a cancel ends this. A heading with an empty title is still built, since ask_text gives
    // an empty text rather than nothing when nothing was typed.
    const std::optional<QString> answer = prompter.ask_text(title, prompt);
    if (!answer)
        return std::nullopt;
    return heading_snippet(level, *answer);
}

// The dialog's answers, or nothing when it was cancelled or closed. Answers
// are read by position, so a short list reads as empty fields.
std::optional<QStringList> ask_fields(
    Prompter &prompter, const QString &title, const QStringList &prompts)
{
    std::optional<QStringList> answers = prompter.ask_fields(title, prompts);
    // An empty list counts as a cancel too, so no command ever builds from no answers at all.
    if (!answers || answers->isEmpty())
        return std::nullopt;
    return answers;
}

std::optional<int> ask_column_count(Prompter &prompter, const QString &prompt)
{
    // The prompter keeps the answer within 2 to 4, the range each caller's prompt names. A cancel
    // gives nothing.
    return prompter.ask_integer(QStringLiteral("Columns"), prompt, 2, 4);
}

} // namespace

void ProfessionalHTMLBuilder::add_form() { inject(form_snippet()); }

void ProfessionalHTMLBuilder::add_p() { inject(paragraph_snippet()); }

void ProfessionalHTMLBuilder::add_list() { inject(list_snippet()); }

void ProfessionalHTMLBuilder::add_radio() { inject(radio_snippet()); }

void ProfessionalHTMLBuilder::add_check() { inject(check_snippet()); }

void ProfessionalHTMLBuilder::add_hero() { inject(hero_snippet()); }

void ProfessionalHTMLBuilder::add_h1()
{
    inject_if(*this, ask_heading(prompter(), 1, QStringLiteral("H1"), QStringLiteral("Title:")));
}

void ProfessionalHTMLBuilder::add_h2()
{
    inject_if(*this, ask_heading(prompter(), 2, QStringLiteral("H2"), QStringLiteral("Subtitle:")));
}

void ProfessionalHTMLBuilder::add_h3()
{
    inject_if(
        *this, ask_heading(prompter(), 3, QStringLiteral("H3"), QStringLiteral("Minor Title:")));
}

void ProfessionalHTMLBuilder::add_nav()
{
    const auto a = ask_fields(prompter(), QStringLiteral("Nav"),
        { QStringLiteral("Site Name:"), QStringLiteral("Link 1:"), QStringLiteral("URL 1:"),
            QStringLiteral("Link 2:"), QStringLiteral("URL 2:") });
    if (a)
        inject(nav_snippet(a->value(0), a->value(1), a->value(2), a->value(3), a->value(4)));
}

void ProfessionalHTMLBuilder::add_img_local()
{
    const QString path
        = prompter().open_file_name(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)"));
    // open_file_name reports a cancel as an empty text, so emptiness is the test for it here.
    if (!path.isEmpty())
        inject(image_snippet(path));
}

void ProfessionalHTMLBuilder::add_footer()
{
    const auto a = ask_fields(prompter(), QStringLiteral("Footer"),
        { QStringLiteral("Company:"), QStringLiteral("Year:") });
    if (a)
        inject(footer_snippet(a->value(0), a->value(1)));
}

void ProfessionalHTMLBuilder::add_custom_button()
{
    const auto a = ask_fields(
        prompter(), QStringLiteral("Btn"), { QStringLiteral("Label:"), QStringLiteral("URL:") });
    if (a)
        inject(link_button_snippet(a->value(0), a->value(1)));
}

void ProfessionalHTMLBuilder::add_dynamic_pricing()
{
    // No bounds are passed, so any whole number reaches pricing_snippet, which alone decides what
    // it can build.
    const std::optional<int> count = prompter().ask_integer(
        QStringLiteral("Pricing"), QStringLiteral("Columns?"), std::nullopt, std::nullopt);
    if (!count)
        return;
    // When pricing_snippet gives nothing, a count of zero ends the command silently. Any other
    // count draws the warning built by pricing_too_large.
    if (const auto snippet = pricing_snippet(*count))
        inject(*snippet);
    else if (*count != 0)
        prompter().warn(QStringLiteral("Pricing"), pricing_too_large(*count));
}

void ProfessionalHTMLBuilder::add_table()
{
    const auto a = ask_fields(prompter(), QStringLiteral("Table"),
        { QStringLiteral("Rows:"), QStringLiteral("Columns:") });
    if (!a)
        return;
    // Answers that are not whole numbers end the command silently; counts
    // that build nothing were too large.
    if (const auto snippet = table_from_answers(a->value(0), a->value(1)))
        inject(*snippet);
    else if (const auto counts = table_counts(a->value(0), a->value(1)))
        prompter().warn(QStringLiteral("Table"), table_too_large(counts->first, counts->second));
}

void ProfessionalHTMLBuilder::add_columns()
{
    if (const auto n = ask_column_count(prompter(), QStringLiteral("How many columns (2-4)?")))
        inject_if(*this, columns_snippet(*n));
}

void ProfessionalHTMLBuilder::add_plain_columns()
{
    if (const auto n
        = ask_column_count(prompter(), QStringLiteral("How many plain columns (2-4)?")))
        inject_if(*this, plain_columns_snippet(*n));
}

void ProfessionalHTMLBuilder::add_columns_with_divider()
{
    if (const auto n = ask_column_count(prompter(), QStringLiteral("How many columns (2-4)?")))
        inject_if(*this, divider_columns_snippet(*n));
}

} // namespace pagewright
