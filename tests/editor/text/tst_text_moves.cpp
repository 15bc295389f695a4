// Where the cursor keys and a double click go in a text, without a window:
// steps over user-perceived characters, code points and words.

#include "text/text_moves.h"

#include <QTest>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

// Each value names one move under test; word_start and word_end both come from word_at, one for
// each end of the word a double click selects.
enum class Move {
    next_character,
    previous_character,
    previous_code_point,
    next_word,
    previous_word,
    word_start,
    word_end
};

// Calls the move's function from offset and returns the offset it lands on.
qsizetype moved(const TextStore &text, Move move, qsizetype offset)
{
    switch (move) {
    case Move::next_character:
        return next_character(text, offset);
    case Move::previous_character:
        return previous_character(text, offset);
    case Move::previous_code_point:
        return previous_code_point(text, offset);
    case Move::next_word:
        return next_word(text, offset);
    case Move::previous_word:
        return previous_word(text, offset);
    case Move::word_start:
        return word_at(text, offset).first;
    case Move::word_end:
        return word_at(text, offset).second;
    }
    // Reached only for a value outside the enum; -1 matches no expected offset, so such a row
    // would fail.
    return -1;
}

} // namespace

// Lets Move be a column of the test data.
Q_DECLARE_METATYPE(Move)

class TextMovesTest : public QObject
{
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
};

void TextMovesTest::moves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Move>("move");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Offsets here: '<' is 0, "class" is 3 to 7, "=\"" is 8 and 9, "hi" is 13 and 14, the space
    // after it is 15, and "there" starts at 16.
    const QString html = u"<p class=\"x\">hi there</p>"_s;
    const auto row = [](const char *name, const QString &text, Move move, int from, int to) {
        QTest::newRow(name) << text << move << from << to;
    };
    // Offsets count UTF-16 units: the emoji takes units 1 and 2, so the step from 1 lands on 3.
    row("character: a surrogate pair is one step", u"a😀b"_s, Move::next_character, 1, 3);
    row("character: back over a surrogate pair", u"a😀b"_s, Move::previous_character, 3, 1);
    row("character: a letter with its mark", u"e\u0301x"_s, Move::next_character, 0, 2);
    // The woman (2 units), the joiner (1) and the laptop (2) make one cluster of 5 units.
    row("character: a joined emoji is one step", u"👩\u200d💻x"_s, Move::next_character, 0, 5);
    row("character: a line feed is a step of its own", u"ab\ncd"_s, Move::next_character, 2, 3);
    row("character: at the end it stays", u"ab"_s, Move::next_character, 2, 2);
    row("character: at the start it stays", u"ab"_s, Move::previous_character, 0, 0);
    // Unlike previous_character, this splits a cluster: from 2 it stops between the e and its
    // mark.
    row("code point: a mark alone", u"e\u0301x"_s, Move::previous_code_point, 2, 1);
    row("code point: a surrogate pair whole", u"a😀b"_s, Move::previous_code_point, 3, 1);
    row("word: from a tag's start to its name", html, Move::next_word, 0, 1);
    row("word: over a name and its space", html, Move::next_word, 1, 3);
    row("word: a run of punctuation", html, Move::next_word, 8, 10);
    row("word: at a line's end, the next line", u"ab\ncd"_s, Move::next_word, 2, 3);
    row("word: back to a word's start", html, Move::previous_word, 16, 13);
    row("word: back over the line feed", u"ab\ncd"_s, Move::previous_word, 3, 2);
    // At 15, just past "hi", the double click takes "hi", so the word runs from 13 to 15.
    row("double click: a word's start", html, Move::word_start, 15, 13);
    row("double click: a word's end", html, Move::word_end, 15, 15);
    row("double click: punctuation", html, Move::word_end, 8, 10);
}

void TextMovesTest::moves()
{
    QFETCH(QString, text);
    QFETCH(Move, move);
    QFETCH(int, from);
    QFETCH(int, to);
    TextStore store;
    store.assign(text);
    QCOMPARE(moved(store, move, from), qsizetype(to));
}

QTEST_GUILESS_MAIN(TextMovesTest)
#include "tst_text_moves.moc"
