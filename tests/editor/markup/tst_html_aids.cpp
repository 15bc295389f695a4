// What the tag knowledge tells the typing aids: the element "</" closes, the
// tag pair at the caret, the indentation after Return, comment toggles and
// what the caret completes. In the texts, "|" marks the caret and is not
// part of the text.

#include "markup/completion.h"
#include "markup/line_aids.h"
#include "markup/tag_structure.h"

#include <QTest>

#include <algorithm>

using namespace pagewright::markup;

namespace {

// The text without its "|", and where the "|" stood.
std::pair<QString, qsizetype> with_caret(QString marked)
{
    // The first "|" gives the caret, so each test text uses exactly one. For example, "<p>a|"
    // gives caret 4 and the plain text "<p>a".
    const qsizetype caret = marked.indexOf(u'|');
    // Every row's text must mark a caret. The check states that precondition before the index is
    // used to remove a character.
    Q_ASSERT(caret >= 0);
    // Dropping the bar moves each later character left by one. The caret then names the gap
    // between the characters on either side of the bar, which is the offset the functions under
    // test expect.
    marked.remove(caret, 1);
    return { marked, caret };
}

// The text with the pair's two tags in brackets, or "none".
QString bracketed(const QString &text, const std::optional<TagPair> &pair)
{
    // An empty optional from tag_pair_at is shown as "none", the word the rows use when no pair is
    // expected.
    if (!pair)
        return "none";
    // Brackets go in from the rightmost offset to the leftmost, so each insert leaves the offsets
    // still to come unshifted. For "<b></b>" with the open tag at 0..3 and the close tag at 3..7:
    // "]" at 7, "[" at 3, "]" at 3 and "[" at 0 give "[<b>][</b>]". Inserting the close bracket at
    // 3 first keeps "][" in the right order when the two tags touch.
    QString shown = text;
    shown.insert(pair->close_end, u']');
    shown.insert(pair->close_start, u'[');
    shown.insert(pair->open_end, u']');
    shown.insert(pair->open_start, u'[');
    return shown;
}

// Returns the text with the edits applied, each one replacing "removed" characters at "from" with
// its text. Every edit's offsets refer to the unedited text. This holds because later edits go in
// first and the edits are sorted and do not overlap, as comment_toggles checks before calling
// this.
QString applied(QString text, const QList<LineEdit> &edits)
{
    // The test-then-decrement loop visits indices from size-1 down to 0, and does nothing for an
    // empty list.
    for (auto i = edits.size(); i-- > 0;)
        text.replace(edits[i].from, edits[i].removed, edits[i].text);
    return text;
}

} // namespace

// The two enums must be registered as metatypes to serve as QTest column types and to pass through
// QFETCH. Place has no such declaration, so its rows store it as an int.
Q_DECLARE_METATYPE(CommentSyntax)
Q_DECLARE_METATYPE(CompletionKind)

class HtmlAidsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills a table, and QTest runs the slot of the same name once per row.
    // style_sheet_classes and names have no table and run once.
    void closing_element_data();
    void closing_element();
    void tag_pairs_data();
    void tag_pairs();
    void places_data();
    void places();
    void indent_units_data();
    void indent_units();
    void return_indents_data();
    void return_indents();
    void comment_toggles_data();
    void comment_toggles();
    void completions_data();
    void completions();
    void style_sheet_classes();
    void names();
};

// Each row pairs a text with the element name that open_element_before should report at the caret.
// An empty name means the caret offers nothing to close.
void HtmlAidsTest::closing_element_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nominal: innermost") << "<div><p>a|"
                                        << "p";
    QTest::newRow("nominal: closed inner") << "<div><p>a</p>|"
                                           << "div";
    // A start tag whose attributes span several lines still opens one element. The span inside it
    // is closed again, so the div is what remains open.
    QTest::newRow("nominal: over lines") << "<div\n class=\"a\">\n  <span>x</span>\n|"
                                         << "div";
    // The name keeps the case it was written in, so "Div" is reported, not "div".
    QTest::newRow("nominal: name as written") << "<Div>|"
                                              << "Div";
    // br, img and hr open no element, so li stays the innermost open element despite having no end
    // tag.
    QTest::newRow("nominal: void elements open nothing") << "<ul><li><br><img src=x><hr>|"
                                                         << "li";
    QTest::newRow("nominal: self-closing opens nothing") << "<svg><path d=\"m\"/>|"
                                                         << "svg";
    // "</div>" also closes the p and span that were left open inside it, so only the b opened
    // afterwards remains.
    QTest::newRow("nominal: end tag closes the elements inside") << "<div><p>one<span>two</div><b>|"
                                                                 << "b";
    QTest::newRow("nominal: after a closed script") << "<body><script>x</script>|"
                                                    << "body";
    // Script content is raw text, so the "<" in "a < b" starts no tag and the script itself is
    // still open.
    QTest::newRow("nominal: in a script, the script") << "<body><script>if (a < b) |"
                                                      << "script";
    // Inside the script, "</div>" in a string closes nothing. Only "</script>" ends the script,
    // which leaves the div open.
    QTest::newRow("nominal: </ inside a script's string")
        << "<div><script>s = \"</div>\";</script>|"
        << "div";
    QTest::newRow("nominal: comments hide tags") << "<div><!-- <p> -->|"
                                                 << "div";
    QTest::newRow("nominal: > in a quoted value") << "<a title=\"x > y\">|"
                                                  << "a";
    // An end tag with no matching open element is ignored, and the div stays open.
    QTest::newRow("robustness: stray end tag") << "<div></span>|"
                                               << "div";
    // Closing the div also closes the unclosed p inside it, so nothing is left to close.
    QTest::newRow("robustness: unclosed p inside div") << "<div><p>a</div>|"
                                                       << "";
    QTest::newRow("robustness: nothing open") << "<p>a</p>|"
                                              << "";
    // These last rows put the caret inside an unfinished tag, comment or doctype, where no name is
    // reported even if an element is open before it.
    QTest::newRow("robustness: inside a tag") << "<div class=\"|"
                                              << "";
    QTest::newRow("robustness: inside a comment") << "<div><!-- a |"
                                                  << "";
    QTest::newRow("robustness: inside the doctype") << "<!DOCTYPE |"
                                                    << "";
    // End tags match start tags regardless of case, so "</p>" closes "<P>".
    QTest::newRow("robustness: case ignored when closing") << "<div><P>x</p>|"
                                                           << "div";
}

// The bar is removed first, and its position becomes the caret passed with the plain text.
void HtmlAidsTest::closing_element()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto [plain, caret] = with_caret(text);
    QCOMPARE(open_element_before(plain, caret), expected);
}

// Each expected text is the plain text with the two tags of the pair returned by tag_pair_at
// bracketed, or "none".
void HtmlAidsTest::tag_pairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nominal: inside a start tag") << "<div cl|ass=\"a\">x</div>"
                                                 << "[<div class=\"a\">]x[</div>]";
    // A caret touching either edge of a tag, from inside or just outside, selects that tag, for
    // start tags and end tags alike.
    QTest::newRow("nominal: just before a start tag") << "|<b>x</b>"
                                                      << "[<b>]x[</b>]";
    QTest::newRow("nominal: just after a start tag") << "a<b>|x</b>"
                                                     << "a[<b>]x[</b>]";
    QTest::newRow("nominal: inside an end tag") << "<b>x</|b>"
                                                << "[<b>]x[</b>]";
    QTest::newRow("nominal: just after an end tag") << "<b>x</b>| y"
                                                    << "[<b>]x[</b>] y";
    // The caret at offset 7 both ends "</i>" and starts "<b>". The tag that starts at the caret
    // wins.
    QTest::newRow("nominal: tag at the caret before the one ending at it") << "<i></i>|<b></b>"
                                                                           << "<i></i>[<b>][</b>]";
    // Pairing counts nesting depth: the two inner div pairs balance out, so the outer start tag's
    // partner is the last "</div>", and the same holds when searching backwards from that end tag.
    QTest::newRow("nominal: nesting of the same name") << "<d|iv><div>a</div><div>b</div></div>"
                                                       << "[<div>]<div>a</div><div>b</div>[</div>]";
    QTest::newRow("nominal: nesting backwards") << "<div><div>a</div><div>b</div></di|v>"
                                                << "[<div>]<div>a</div><div>b</div>[</div>]";
    QTest::newRow("nominal: inner pair") << "<div><div>a</div><di|v>b</div></div>"
                                         << "<div><div>a</div>[<div>]b[</div>]</div>";
    // The unclosed p elements inside do not stop the div from finding its end tag.
    QTest::newRow("nominal: unclosed p inside") << "<di|v><p>a<p>b</div>"
                                                << "[<div>]<p>a<p>b[</div>]";
    QTest::newRow("nominal: over lines") << "<ul\n  cla|ss=\"x\">\n  <li>a</li>\n</ul>"
                                         << "[<ul\n  class=\"x\">]\n  <li>a</li>\n[</ul>]";
    // A ">" inside a quoted value does not end the tag, so the whole start tag including the value
    // is bracketed.
    QTest::newRow("nominal: > in a quoted value") << "<a ti|tle=\">\">x</a>"
                                                  << "[<a title=\">\">]x[</a>]";
    // "</script" followed by a quote is not taken as the script's end tag, and "</p>" inside a
    // string is not a tag. Only the final "</script>" closes the script.
    QTest::newRow("nominal: script with </ in strings")
        << "<scr|ipt>s = \"</script\" + \"</p>\";</script>"
        << "[<script>]s = \"</script\" + \"</p>\";[</script>]";
    QTest::newRow("nominal: script's own end") << "<scr|ipt>s = '</p>';</script>"
                                               << "[<script>]s = '</p>';[</script>]";
    // The "</b>" inside the comment is skipped, so the partner is the end tag after the comment.
    QTest::newRow("nominal: tags in a comment are not partners") << "<b|>x<!-- </b> --></b>"
                                                                 << "[<b>]x<!-- </b> -->[</b>]";
    QTest::newRow("nominal: case ignored") << "<DIV>x</d|iv>"
                                           << "[<DIV>]x[</div>]";
    // The caret sits between the tags but touches neither of them, so there is no pair.
    QTest::newRow("robustness: plain text") << "<b>x|y</b>"
                                            << "none";
    // Void elements and self-closing tags have no partner, even inside an element that has one.
    QTest::newRow("robustness: void element") << "<b><b|r></b>"
                                              << "none";
    QTest::newRow("robustness: self-closing") << "<svg><pa|th/></svg>"
                                              << "none";
    // A start tag without an end tag, an end tag without a start tag, and an unfinished tag all
    // yield no pair.
    QTest::newRow("robustness: unclosed") << "<di|v><p>a</p>"
                                          << "none";
    QTest::newRow("robustness: stray end tag") << "<p>a</p></di|v>"
                                               << "none";
    QTest::newRow("robustness: unfinished tag") << "<div cl|ass=\"a"
                                                << "none";
    // A caret inside a comment finds nothing, even though a matching "</b>" follows the comment.
    QTest::newRow("robustness: in a comment") << "<!-- <b|> --></b>"
                                              << "none";
}

void HtmlAidsTest::tag_pairs()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto [plain, caret] = with_caret(text);
    QCOMPARE(bracketed(plain, tag_pair_at(plain, caret)), expected);
}

// Each row gives both the Place at the caret and the comment syntax that follows from it: css in
// style, script syntax in script, and html everywhere else, including title.
void HtmlAidsTest::places_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CommentSyntax>("syntax");
    QTest::addColumn<int>("place");

    QTest::newRow("text") << "<p>a|b</p>" << CommentSyntax::html << int(Place::text);
    // A caret just past a tag's ">" is in text, not in the tag.
    QTest::newRow("at a tag's edge") << "<p>|" << CommentSyntax::html << int(Place::text);
    QTest::newRow("tag") << "<p cl|ass>" << CommentSyntax::html << int(Place::tag);
    // A tag with no closing ">" before the end of the text still counts as a tag.
    QTest::newRow("unfinished tag") << "<p cl|" << CommentSyntax::html << int(Place::tag);
    QTest::newRow("comment") << "<!-- a| -->" << CommentSyntax::html << int(Place::comment);
    QTest::newRow("doctype") << "<!DOC|TYPE html>" << CommentSyntax::html << int(Place::doctype);
    QTest::newRow("style") << "<style>\n  a {}|\n</style>" << CommentSyntax::css
                           << int(Place::style);
    // The gap directly after "<style>" already belongs to the style content, even when that
    // content is empty.
    QTest::newRow("style, at its start")
        << "<style>|</style>" << CommentSyntax::css << int(Place::style);
    // "</p>" inside a script string does not end the script.
    QTest::newRow("script") << "<script>\nf(\"</p>\");|\n</script>" << CommentSyntax::script
                            << int(Place::script);
    QTest::newRow("after a script")
        << "<script>f()</script>\n|" << CommentSyntax::html << int(Place::text);
    // Title content is raw text of a kind other than style or script, and it keeps html comment
    // syntax.
    QTest::newRow("title") << "<title>a|</title>" << CommentSyntax::html
                           << int(Place::other_raw_text);
}

// Places are compared as ints because Place is not declared as a metatype.
void HtmlAidsTest::places()
{
    QFETCH(QString, text);
    QFETCH(CommentSyntax, syntax);
    QFETCH(int, place);
    const auto [plain, caret] = with_caret(text);
    QCOMPARE(int(place_at(plain, caret)), place);
    QCOMPARE(comment_syntax_at(plain, caret), syntax);
}

// Each row gives a text and the indentation unit that indent_unit should infer from how the
// indentation changes between lines.
void HtmlAidsTest::indent_units_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    // The indentations are 0, 0, 4, 8, 8 and 4. Every increase is four spaces.
    QTest::newRow("by four") << "<html>\n<body>\n    <div>\n        <p>\n        </p>\n    </div>"
                             << "    ";
    QTest::newRow("by two") << "<ul>\n  <li>\n    <b>\n  <li>\n    <i>"
                            << "  ";
    QTest::newRow("tabs") << "<ul>\n\t<li>\n\t\t<b>\n\t<li>"
                          << "\t";
    // With no indentation to measure, four spaces are returned.
    QTest::newRow("nothing indented") << "<p>\n<p>"
                                      << "    ";
    // Blank and whitespace-only lines are skipped. Otherwise the three-space line would suggest a
    // step of three.
    QTest::newRow("blank lines ignored") << "<ul>\n\n   \n  <li>\n\n    <b>"
                                         << "  ";
    // The indentations are 0, 2, 4, 6 and 10, so the steps are 2, 2, 2 and 4, and two spaces, the
    // most frequent step, wins.
    QTest::newRow("the most frequent step") << "a\n  b\n    c\n      d\n          e"
                                            << "  ";
}

void HtmlAidsTest::indent_units()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QCOMPARE(indent_unit(text), unit);
}

// Each row gives a text with a caret, the unit to indent by, and the indentation expected on the
// new line that Return makes at the caret.
void HtmlAidsTest::return_indents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("indent");

    QTest::newRow("nominal: keeps the indentation") << "    <p>a</p>|"
                                                    << "    "
                                                    << "    ";
    // A start tag left open on the caret's line adds one unit to that line's indentation: four
    // plus four spaces gives eight.
    QTest::newRow("nominal: open start tag") << "    <div>|"
                                             << "    "
                                             << "        ";
    QTest::newRow("nominal: open start tag with attributes") << "  <div class=\"a > b\">|"
                                                             << "  "
                                                             << "    ";
    QTest::newRow("nominal: tab") << "\t<ul>|"
                                  << "\t"
                                  << "\t\t";
    // Two elements opened on one line still add only one unit.
    QTest::newRow("nominal: two open, one level") << "<div><span>|"
                                                  << "    "
                                                  << "    ";
    QTest::newRow("nominal: one of two closed") << "<div><span>x</span>|"
                                                << "    "
                                                << "    ";
    // A line that closes everything it opens, or opens only void or self-closing tags, keeps its
    // indentation.
    QTest::newRow("nominal: closed on the line") << "    <li>a</li>|"
                                                 << "    "
                                                 << "    ";
    QTest::newRow("nominal: void element") << "    <br>|"
                                           << "    "
                                           << "    ";
    QTest::newRow("nominal: self-closing") << "  <img src=\"a\"/>|"
                                           << "  "
                                           << "  ";
    // An end tag of an element opened on an earlier line does not take a unit away.
    QTest::newRow("nominal: end tag of an earlier line") << "    </div>|"
                                                         << "    "
                                                         << "    ";
    // Only the caret's line counts, so the "<div>" on the line above adds nothing.
    QTest::newRow("nominal: only this line counts") << "<div>\n    text|"
                                                    << "    "
                                                    << "    ";
    // Only the text before the caret counts: "<div>" is open there even though "</div>" follows.
    QTest::newRow("nominal: in the middle of a line") << "  <div>|</div>"
                                                      << "  "
                                                      << "    ";
    QTest::newRow("nominal: before the tag") << "  a|<div>"
                                             << "  "
                                             << "  ";
    // Tags inside a comment, and a tag the caret is still inside, add nothing.
    QTest::newRow("nominal: comment") << "  <!-- <div> -->|"
                                      << "  "
                                      << "  ";
    QTest::newRow("nominal: inside a tag") << "  <div class=\"a\"|>"
                                           << "  "
                                           << "  ";
    QTest::newRow("nominal: script opened") << "  <script>|"
                                            << "  "
                                            << "    ";
    // With the caret inside leading white space, the new line gets only the white space before the
    // caret. The "<div>" after the caret does not count.
    QTest::newRow("leading white space: adds nothing") << "    |    <div>"
                                                       << "    "
                                                       << "    ";
    QTest::newRow("leading white space: at the line start") << "a\n|    <div>"
                                                            << "    "
                                                            << "";
    // A blank line keeps its own indentation of six spaces, even though six is not a multiple of
    // the unit.
    QTest::newRow("leading white space: blank line") << "<div>\n      |"
                                                     << "    "
                                                     << "      ";
    QTest::newRow("robustness: empty") << "|"
                                       << "    "
                                       << "";
}

// The unit comes from the row, not from indent_unit, so each row controls it directly.
void HtmlAidsTest::return_indents()
{
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(QString, indent);
    const auto [plain, caret] = with_caret(text);
    QCOMPARE(return_indent(plain, caret, unit), indent);
}

// Each row gives lines, a comment syntax, and the text expected after applying the edits that
// toggle_comment returns.
void HtmlAidsTest::comment_toggles_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<CommentSyntax>("syntax");
    QTest::addColumn<QString>("toggled");

    // In html, a single comment wraps everything from the first non-white character to the end,
    // leaving the leading indentation and inner lines untouched.
    QTest::newRow("html: one line")
        << "    <p>a</p>" << CommentSyntax::html << "    <!-- <p>a</p> -->";
    QTest::newRow("html: back in")
        << "    <!-- <p>a</p> -->" << CommentSyntax::html << "    <p>a</p>";
    QTest::newRow("html: lines") << "  <div>\n    <p>a</p>\n  </div>" << CommentSyntax::html
                                 << "  <!-- <div>\n    <p>a</p>\n  </div> -->";
    QTest::newRow("html: lines back in")
        << "  <!-- <div>\n    <p>a</p>\n  </div> -->" << CommentSyntax::html
        << "  <div>\n    <p>a</p>\n  </div>";
    QTest::newRow("html: back in without spaces") << "<!--<p>-->" << CommentSyntax::html << "<p>";
    // Uncommenting removes "<!--" and "-->" with one space each, so "<!-- ## BELOW ##  -->"
    // becomes "## BELOW ## " and keeps one of its two trailing spaces.
    QTest::newRow("html: the template's marker")
        << "    <!-- ## BELOW ##  -->" << CommentSyntax::html << "    ## BELOW ## ";
    // The text begins with "<!--" and ends with "-->", but a "-->" in between shows these are two
    // comments, so the whole line is wrapped again.
    QTest::newRow("html: two comments are not one")
        << "<!-- a --><p>b</p><!-- c -->" << CommentSyntax::html
        << "<!-- <!-- a --><p>b</p><!-- c --> -->";
    // Trailing blanks and the newline stay outside the new comment.
    QTest::newRow("html: trailing blanks kept outside")
        << "<p>  \n"
        << CommentSyntax::html << "<!-- <p> -->  \n";
    // An empty comment is unwrapped to nothing, and lines that are only white space stay as they
    // are.
    QTest::newRow("html: empty comment") << "<!-- -->" << CommentSyntax::html << "";
    QTest::newRow("html: blank lines") << "   \n  " << CommentSyntax::html << "   \n  ";
    QTest::newRow("css: rule") << "        .a { color: red; }" << CommentSyntax::css
                               << "        /* .a { color: red; } */";
    QTest::newRow("css: back in") << "  /* .a { } */" << CommentSyntax::css << "  .a { }";
    // Script syntax comments each non-blank line after its indentation and leaves blank lines
    // alone.
    QTest::newRow("script: lines")
        << "  if (a)\n\n    f();" << CommentSyntax::script << "  // if (a)\n\n    // f();";
    // Uncommenting applies when every non-blank line is commented, and it takes "//" with or
    // without the space after it.
    QTest::newRow("script: back in")
        << "  // if (a)\n\n    //f();" << CommentSyntax::script << "  if (a)\n\n    f();";
    // If only some lines are commented, every line gets a new marker, so "// a" becomes "// // a".
    QTest::newRow("script: some lines commented")
        << "// a\nb" << CommentSyntax::script << "// // a\n// b";
}

// Before applying the edits, the test checks that each edit starts at or after the end of the one
// before it, since applied() depends on that order.
void HtmlAidsTest::comment_toggles()
{
    QFETCH(QString, lines);
    QFETCH(CommentSyntax, syntax);
    QFETCH(QString, toggled);
    const QList<LineEdit> edits = toggle_comment(lines, syntax);
    for (qsizetype i = 1; i < edits.size(); ++i)
        QVERIFY(edits[i - 1].from + edits[i - 1].removed <= edits[i].from);
    QCOMPARE(applied(lines, edits), toggled);
}

// Each row gives the expected completion kind, the typed prefix from prefix_start to the caret,
// and the element name, which only attribute completion fills in.
void HtmlAidsTest::completions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CompletionKind>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("element");

    // Inside a class value, the prefix is the word being typed: empty just after the quote or
    // after a space, and only "pl" in "hero pl".
    QTest::newRow("class: opened") << "<div class=\"|" << CompletionKind::class_name << ""
                                   << "";
    QTest::newRow("class: typed") << "<div class=\"h|" << CompletionKind::class_name << "h"
                                  << "";
    QTest::newRow("class: second")
        << "<div id=\"a\" class=\"hero pl|" << CompletionKind::class_name << "pl"
        << "";
    QTest::newRow("class: after a space")
        << "<div class=\"hero |" << CompletionKind::class_name << ""
        << "";
    QTest::newRow("class: single quotes") << "<p class='a b|" << CompletionKind::class_name << "b"
                                          << "";
    // Single-quoted and unquoted values, an attribute name in any case, and a value spanning lines
    // all still give class completion.
    QTest::newRow("class: unquoted") << "<p class=he|" << CompletionKind::class_name << "he"
                                     << "";
    QTest::newRow("class: any case") << "<p CLASS=\"x|" << CompletionKind::class_name << "x"
                                     << "";
    QTest::newRow("class: over lines")
        << "<p\n  class=\"a\n  b|" << CompletionKind::class_name << "b"
        << "";
    // Values of attributes other than class offer nothing.
    QTest::newRow("class: other attribute") << "<div id=\"h|" << CompletionKind::none << ""
                                            << "";
    // Once the class value is closed and a space follows, attribute names for div are offered
    // instead.
    QTest::newRow("class: value closed")
        << "<div class=\"a\" |" << CompletionKind::attribute_name << ""
        << "div";
    // A ">" inside an earlier quoted value does not end the tag.
    QTest::newRow("class: > in an earlier value")
        << "<a title=\">\" class=\"b|" << CompletionKind::class_name << "b"
        << "";
    // After "<", element names are offered, and the element column stays empty.
    QTest::newRow("element: after <") << "<p>a <|" << CompletionKind::element_name << ""
                                      << "";
    QTest::newRow("element: a letter") << "<p>a <d|" << CompletionKind::element_name << "d"
                                       << "";
    QTest::newRow("element: a name") << "<htm|" << CompletionKind::element_name << "htm"
                                     << "";
    // Attribute completion reports the element whose start tag the caret is in, so its attributes
    // can be listed.
    QTest::newRow("attribute: after the name") << "<img |" << CompletionKind::attribute_name << ""
                                               << "img";
    QTest::newRow("attribute: typed") << "<img al|" << CompletionKind::attribute_name << "al"
                                      << "img";
    QTest::newRow("attribute: after a value")
        << "<a href=\"x\" t|" << CompletionKind::attribute_name << "t"
        << "a";
    QTest::newRow("attribute: after a bare one")
        << "<input hidden |" << CompletionKind::attribute_name << ""
        << "input";
    // Text, the gap after a tag, comments, scripts, end tags and a bare "=" offer no completion.
    QTest::newRow("none: plain text") << "<p>cl|" << CompletionKind::none << ""
                                      << "";
    QTest::newRow("none: after a tag") << "<div class=\"a\">|" << CompletionKind::none << ""
                                       << "";
    QTest::newRow("none: in a comment") << "<!-- <div class=\"|" << CompletionKind::none << ""
                                        << "";
    QTest::newRow("none: in a script") << "<script>a <|" << CompletionKind::none << ""
                                       << "";
    QTest::newRow("none: in an end tag") << "<p></p|" << CompletionKind::none << ""
                                         << "";
    QTest::newRow("none: after =") << "<p class=|" << CompletionKind::none << ""
                                   << "";
}

// The prefix is only checked for rows that expect a completion. The element is always compared, so
// rows with no completion require an empty element.
void HtmlAidsTest::completions()
{
    QFETCH(QString, text);
    QFETCH(CompletionKind, kind);
    QFETCH(QString, prefix);
    QFETCH(QString, element);
    const auto [plain, caret] = with_caret(text);
    const Completion at = completion_at(plain, caret);
    QCOMPARE(at.kind, kind);
    if (kind != CompletionKind::none)
        QCOMPARE(plain.sliced(at.prefix_start, caret - at.prefix_start), prefix);
    QCOMPARE(at.element, element);
}

// A sheet with what must not be taken for a class: comments, declarations
// (0.3s, url(a.png)), at-rule preludes, strings and attribute selectors.
void HtmlAidsTest::style_sheet_classes()
{
    // The expected classes exclude the commented-out rule, the numbers 0.3, 1.5 and 0.5, file
    // names in url() and @import, the quoted ".pdf", and dotted names in an html comment, body
    // text or a script string. The class in the second style block, which has a media attribute,
    // is included.
    const QString page = R"(<!DOCTYPE html>
<html><head>
<style>
    @import url("theme.css");
    body { transition: 0.3s; background: url(a.png); }
    /* .hero { padding: 140px; } */
    .hero { color: white; }
    .hero h1, .nav-links a:hover { margin: 1.5rem; }
    .submit-btn:hover { }
    a[href$=".pdf"] { }
    @media (min-resolution: 1.5dppx) {
        .stack-col { padding: 0.5em; }
        .stack-col:last-child { }
    }
    @font-face { src: url(f.woff2); }
    .x\:y { }
</style>
<!-- <style> .commented { } </style> -->
<style media="print">.print-only{}</style>
</head><body><p class="hero">.not-a-class { }</p>
<script>var s = "<style>.in-script{}</style>";</script>
</body></html>)";
    // Each class appears once, in order of first appearance, although hero is used three times.
    // Pseudo-classes such as :hover are cut off, while the escaped colon in "x\:y" is kept as
    // written.
    QCOMPARE(style_classes(page),
        (QStringList { "hero", "nav-links", "submit-btn", "stack-col", "x\\:y", "print-only" }));
}

void HtmlAidsTest::names()
{
    // The test requires the element list to be sorted. names_starting matches regardless of case,
    // so "H" finds the lowercase names, in sorted order.
    QVERIFY(element_names().contains("div"));
    QVERIFY(std::is_sorted(element_names().begin(), element_names().end()));
    QCOMPARE(names_starting(element_names(), u"ht"), QStringList { "html" });
    QCOMPARE(names_starting(element_names(), u"H"),
        (QStringList {
            "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html" }));

    // img's attributes include its own, such as alt and src, plus class, and exclude href, which
    // belongs to a. The element name is matched regardless of case, so "A" gives a's list.
    const QStringList img = attribute_names(u"img");
    QVERIFY(img.contains("alt") && img.contains("src") && img.contains("class"));
    QVERIFY(!img.contains("href"));
    const QStringList a = attribute_names(u"A");
    QVERIFY(a.contains("href") && !a.contains("alt"));
    QVERIFY(!attribute_names(u"div").contains("src"));
    QVERIFY(std::is_sorted(a.begin(), a.end()));
}

// The test runs without a GUI. The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_GUILESS_MAIN(HtmlAidsTest)
#include "tst_html_aids.moc"
