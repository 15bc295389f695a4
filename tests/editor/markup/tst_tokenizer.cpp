// The tokenizer's cut of HTML: tags, comments, the document type and raw
// text, as the HTML standard's tokenizer cuts them.

#include "markup/tokenizer.h"

#include <QTest>

using namespace pagewright::markup;

namespace {

// One line per token: S (start tag), E (end tag), C (comment), D (document
// type) or R (raw text), then its name for a tag or its text for the others;
// "/" after S for "/>", "~" at the end when the stretch ends inside it.
QStringList tokens_of(QStringView text, qsizetype from = 0)
{
    // next fills the same Token on each call and returns false once no token is left, so the list
    // holds the tokens in text order.
    QStringList seen;
    Tokenizer tokens(text, from);
    Token token;
    while (tokens.next(token)) {
        QString line;
        switch (token.kind) {
        case TokenKind::start_tag:
            // The "/" comes from the token's self_closing flag, not from the name: "<br>" shows as
            // "S:br" while "<img src=x />" shows as "S/:img".
            line = token.self_closing ? "S/:" : "S:";
            // name returns a view into the text it is given, so it must be the same text the
            // tokenizer read.
            line += token.name(text);
            break;
        case TokenKind::end_tag:
            line = "E:" + token.name(text).toString();
            break;
        case TokenKind::comment:
            // Comments, document types and raw text show their whole span, so a comment keeps its
            // "<!--" and "-->" while raw text holds only what lies between its tags.
            line = "C:" + text.sliced(token.start, token.end - token.start).toString();
            break;
        case TokenKind::doctype:
            line = "D:" + text.sliced(token.start, token.end - token.start).toString();
            break;
        case TokenKind::raw_text:
            line = "R:" + text.sliced(token.start, token.end - token.start).toString();
            break;
        }
        // A token cut off by the end of the stretch, as in "<script>a < b", still comes back from
        // next with complete false.
        if (!token.complete)
            line += "~";
        seen.append(line);
    }
    return seen;
}

} // namespace

class TokenizerTest : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void offsets();
    void void_elements();
};

void TokenizerTest::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nominal: nesting")
        << "<div><p>a</p></div>" << QStringList { "S:div", "S:p", "E:p", "E:div" };
    QTest::newRow("nominal: attributes")
        << R"(<a href="x" class='y z' hidden data-n=3>t</a>)" << QStringList { "S:a", "E:a" };
    QTest::newRow("nominal: > in quoted values")
        << R"(<a title="1 > 0" alt='>'>x</a>)" << QStringList { "S:a", "E:a" };
    QTest::newRow("nominal: unquoted value ends at >")
        << "<p class=a>x</p>" << QStringList { "S:p", "E:p" };
    QTest::newRow("nominal: self-closing and void")
        << "<br><img src=x /><path d='m'/>" << QStringList { "S:br", "S/:img", "S/:path" };
    QTest::newRow("nominal: tag over lines") << "<div\n  class=\"a\"\n>" << QStringList { "S:div" };
    QTest::newRow("nominal: case kept") << "<DIV></Div>" << QStringList { "S:DIV", "E:Div" };
    QTest::newRow("nominal: doctype")
        << "<!DOCTYPE html>\n<html>" << QStringList { "D:<!DOCTYPE html>", "S:html" };
    QTest::newRow("nominal: doctype any case")
        << "<!doctype html>" << QStringList { "D:<!doctype html>" };
    QTest::newRow("nominal: comment") << "a<!-- <b> -->c" << QStringList { "C:<!-- <b> -->" };
    QTest::newRow("nominal: comment over lines holds tags")
        << "<!--\n<div>\n-->\n<p>" << QStringList { "C:<!--\n<div>\n-->", "S:p" };
    // "<!-->" and "<!--->" end at their first ">", so three comments come out and not one.
    QTest::newRow("nominal: shortest comments")
        << "<!----><!--><!--->" << QStringList { "C:<!---->", "C:<!-->", "C:<!--->" };
    QTest::newRow("nominal: comment ends at --!>")
        << "<!-- a --!><b>" << QStringList { "C:<!-- a --!>", "S:b" };
    QTest::newRow("nominal: -- inside a comment")
        << "<!-- a -- b --><i>" << QStringList { "C:<!-- a -- b -->", "S:i" };
    // Inside a script "</div>" and "a</b" end nothing, so the "<p>" in the string stays text.
    QTest::newRow("raw text: script with </ in strings")
        << "<script>var s = \"</div>\"; if (a</b) x = '<p>';</script><p>"
        << QStringList { "S:script", "R:var s = \"</div>\"; if (a</b) x = '<p>';", "E:script",
               "S:p" };
    // "</scripts" is no end tag, since "s" goes on with the name; "</SCRIPT >" ends it whatever
    // its case and keeps that case in the token.
    QTest::newRow("raw text: script ends only at its own end tag")
        << "<script>a = '</scripts>';</SCRIPT >"
        << QStringList { "S:script", "R:a = '</scripts>';", "E:SCRIPT" };
    QTest::newRow("raw text: style")
        << "<style>a > b { x: '<i>' }</style>"
        << QStringList { "S:style", "R:a > b { x: '<i>' }", "E:style" };
    QTest::newRow("raw text: textarea and title")
        << "<title>a <b></title><textarea><p></textarea>"
        << QStringList { "S:title", "R:a <b>", "E:title", "S:textarea", "R:<p>", "E:textarea" };
    QTest::newRow("raw text: empty")
        << "<style></style>" << QStringList { "S:style", "R:", "E:style" };
    QTest::newRow("raw text: comment inside is text")
        << "<style><!-- x --></style>" << QStringList { "S:style", "R:<!-- x -->", "E:style" };
    // Raw text starts only after a real start tag, so a "<script>" inside a comment opens nothing.
    QTest::newRow("raw text: not after a comment")
        << "<!-- <script> --><b>" << QStringList { "C:<!-- <script> -->", "S:b" };
    QTest::newRow("robustness: unclosed script")
        << "<script>a < b" << QStringList { "S:script", "R:a < b~" };
    QTest::newRow("robustness: unclosed comment")
        << "<p><!-- a <b>" << QStringList { "S:p", "C:<!-- a <b>~" };
    QTest::newRow("robustness: unclosed tag") << "<div class=\"a>b" << QStringList { "S:div~" };
    QTest::newRow("robustness: unclosed tag at name") << "x <di" << QStringList { "S:di~" };
    // Each "<" is followed by a space, a digit, ">" or the end, none of which begins a tag, so all
    // of it is text.
    QTest::newRow("robustness: < that starts no tag") << "a < b <3 <> <" << QStringList {};
    QTest::newRow("robustness: </> is dropped") << "</><b>" << QStringList { "S:b" };
    // "<?", "<!" without "--" or a document type, "<//" and "</" before a digit each make a bogus
    // comment that runs to the next ">".
    QTest::newRow("robustness: bogus comments")
        << "<?xml v?><!x><//a></1>" << QStringList { "C:<?xml v?>", "C:<!x>", "C:<//a>", "C:</1>" };
    QTest::newRow("robustness: stray end tag") << "</div><p>" << QStringList { "E:div", "S:p" };
    // Once a tag name has begun, "<" is one more name character, so the name is "a<b".
    QTest::newRow("robustness: < inside a tag name") << "<a<b>" << QStringList { "S:a<b" };
    QTest::newRow("robustness: end tag with attributes")
        << "</p class=\">\">x" << QStringList { "E:p" };
    QTest::newRow("robustness: = first in an attribute") << "<p =a>" << QStringList { "S:p" };
    // "/" makes a tag self-closing only when ">" follows it at once; here "/ x" is read as
    // attribute text.
    QTest::newRow("robustness: / not before > is not self-closing")
        << "<p / x>" << QStringList { "S:p" };
}

void TokenizerTest::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(tokens_of(text), expected);
}

// Offsets count from the stretch's start; a tokenizer set going after a
// script's start tag reads its raw text.
void TokenizerTest::offsets()
{
    // "<p x=\"1\">" spans [2, 11), an end exclusive of the last unit, and "</p>" spans [12, 16).
    const QString text = "ab<p x=\"1\">c</p><script>if (a<b) {}</script>";
    Tokenizer tokens(text);
    Token token;
    QVERIFY(tokens.next(token));
    QCOMPARE(token.start, 2);
    QCOMPARE(token.end, 11);
    QCOMPARE(token.name(text), u"p");
    QVERIFY(tokens.next(token));
    QCOMPARE(token.start, 12);
    QCOMPARE(token.end, 16);
    QVERIFY(tokens.next(token));
    QCOMPARE(token.name(text), u"script");

    // A tokenizer built from the script start tag resumes right after it, reading the raw text up
    // to "</script>".
    Tokenizer after(text, token);
    QVERIFY(after.next(token));
    QCOMPARE(token.kind, TokenKind::raw_text);
    QCOMPARE(text.sliced(token.start, token.end - token.start), u"if (a<b) {}");

    // From 12 the "<p>" is never seen, yet the script's raw text is still found from its own start
    // tag.
    QCOMPARE(tokens_of(text, 12), (QStringList { "E:p", "S:script", "R:if (a<b) {}", "E:script" }));
}

void TokenizerTest::void_elements()
{
    // Void names match whatever their case, as "BR" shows; a longer name such as "brr" and the
    // empty name are not void.
    for (const char *name : { "br", "BR", "img", "input", "meta", "link", "hr", "wbr", "source" })
        QVERIFY2(is_void_element(QString::fromLatin1(name)), name);
    for (const char *name : { "div", "b", "script", "brr", "" })
        QVERIFY2(!is_void_element(QString::fromLatin1(name)), name);
}

QTEST_GUILESS_MAIN(TokenizerTest)
#include "tst_tokenizer.moc"
