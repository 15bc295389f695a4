/*
 * Checks, row by row, how page bytes become text and back. Decoding is strict UTF-8: it turns
 * every line end into LF and keeps byte-order marks. first_bad_byte places the byte where decoding
 * gives up, first_line_end reports the first line end in the raw bytes, and first_lone_surrogate
 * places an unpaired UTF-16 half in text. Encoding writes UTF-8 with a chosen line end. Each
 * *_data slot builds rows whose named columns its paired slot fetches. The decode test also
 * requires that decode_page refuses exactly when first_bad_byte reports a byte.
 */
#include "files/page_file.h"

#include <QTest>

using namespace pagewright;
using namespace Qt::StringLiterals;

class TestPageFile : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");

        // In "d\r\r\ne" the first CR has no LF after it, so it ends a line by itself, and the
        // second CR pairs with the LF: the text gets two LFs there, not three.
        QTest::newRow("nominal: line ends of every kind")
            << QByteArray("a\nb\r\nc\rd\r\r\ne") << true << QStringLiteral("a\nb\nc\nd\n\ne");
        // The mark is decoded to U+FEFF like any other character and is not stripped, so encoding
        // it again gives back the same three bytes.
        QTest::newRow("nominal: byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF<p>") << true << QStringLiteral("\uFEFF<p>");
        QTest::newRow("nominal: mark further in kept too")
            << QByteArray("a\xEF\xBB\xBF") << true << QStringLiteral("a\uFEFF");
        QTest::newRow("nominal: four-byte character")
            << QByteArray("\xF0\x9F\x98\x80") << true << QStringLiteral("😀");
        // The explicit length of 4 keeps the NUL, which would otherwise end the C string after
        // "a".
        QTest::newRow("nominal: NUL and tab")
            << QByteArray("a\0\tb", 4) << true << QString(QStringLiteral("a\u0000\tb"));
        // Empty input is accepted and yields an empty string, not a refusal.
        QTest::newRow("nominal: empty") << QByteArray() << true << QString();
        QTest::newRow("robustness: stray byte") << QByteArray("ok\xFF") << false << QString();
        QTest::newRow("robustness: Latin-1 text") << QByteArray("caf\xE9") << false << QString();
        // C0 AF is a two-byte form of a value that fits in one byte, which UTF-8 forbids.
        QTest::newRow("robustness: overlong slash") << QByteArray("\xC0\xAF") << false << QString();
        QTest::newRow("robustness: encoded surrogate")
            << QByteArray("\xED\xA0\x80") << false << QString();
        QTest::newRow("robustness: beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << false << QString();
        QTest::newRow("robustness: cut short at the end")
            << QByteArray("a\xE2\x82") << false << QString();
        QTest::newRow("robustness: lone continuation byte")
            << QByteArray("\x80") << false << QString();
        // FF FE cannot start UTF-8, so UTF-16 input is refused rather than recognised by its mark.
        QTest::newRow("robustness: UTF-16 with its mark")
            << QByteArray("\xFF\xFE<\0", 4) << false << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const std::optional<QString> decoded = decode_page(bytes);
        QCOMPARE(decoded.has_value(), valid);
        // The value is dereferenced only when it is expected to exist; refused rows carry an
        // unused empty text.
        if (valid)
            QCOMPARE(*decoded, text);
        // The refusal is told at a byte exactly when there is one.
        QCOMPARE(first_bad_byte(bytes).has_value(), !valid);
    }

    void first_bad_byte_is_placed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Offset is zero-based in bytes; line and column are one-based, and the column counts
        // characters, not bytes.
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("byte");

        QTest::newRow("robustness: Latin-1 on the third line")
            << QByteArray("<html>\n<body>\n<p>Ol\xE9 caf\xE9</p>\n") << 19 << 3 << 6 << 0xE9;
        // The 2, 3 and 4 byte characters plus "x" take 10 bytes but are only 4 characters, so the
        // stray 0x80 is at offset 10 and column 5.
        QTest::newRow("robustness: after characters of two, three and four bytes")
            << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x\x80") << 10 << 1 << 5 << 0x80;
        QTest::newRow("robustness: lines ended by CR LF and a lone CR")
            << QByteArray("a\r\nb\rc\r\n\r\n\xFF") << 10 << 5 << 1 << 0xFF;
        // The three mark bytes are one character, so after the mark and "<" the bad byte is at
        // offset 4, column 3.
        QTest::newRow("robustness: byte-order mark counts as a character")
            << QByteArray("\xEF\xBB\xBF<\xFE") << 4 << 1 << 3 << 0xFE;
        // An incomplete sequence is reported at its lead byte, not at the point where the input
        // runs out.
        QTest::newRow("robustness: cut short at the end: its lead byte")
            << QByteArray("ab\xE2\x82") << 2 << 1 << 3 << 0xE2;
        QTest::newRow("robustness: overlong form")
            << QByteArray("\xE0\x9F\xBF") << 0 << 1 << 1 << 0xE0;
        QTest::newRow("robustness: encoded surrogate")
            << QByteArray("x\xED\xB0\x80") << 1 << 1 << 2 << 0xED;
        QTest::newRow("robustness: beyond U+10FFFF")
            << QByteArray("\n\xF4\x90\x80\x80") << 1 << 2 << 1 << 0xF4;
        QTest::newRow("robustness: five-byte form")
            << QByteArray("\xF8\x88\x80\x80\x80") << 0 << 1 << 1 << 0xF8;
    }
    void first_bad_byte_is_placed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, byte);
        const std::optional<BadByte> bad = first_bad_byte(bytes);
        QVERIFY(bad);
        QCOMPARE(bad->offset, qsizetype(offset));
        QCOMPARE(bad->line, qsizetype(line));
        QCOMPARE(bad->column, qsizetype(column));
        QCOMPARE(int(bad->byte), byte);
        // Everything before the reported offset must decode, so the byte reported really is the
        // first bad one.
        QVERIFY(decode_page(bytes.first(offset)).has_value());
    }

    void first_line_end_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty string means the bytes hold no line end at all.
        QTest::addColumn<QString>("line_end");
        // Only the first line end counts: the CR LF after it is ignored.
        QTest::newRow("nominal: LF") << QByteArray("a\nb\r\n") << QStringLiteral("\n");
        QTest::newRow("nominal: CR LF") << QByteArray("a\r\nb\n") << QStringLiteral("\r\n");
        QTest::newRow("nominal: lone CR") << QByteArray("a\rb\r\n") << QStringLiteral("\r");
        // A CR with nothing after it is still a lone CR, not half of a CR LF cut short.
        QTest::newRow("nominal: CR at the very end") << QByteArray("a\r") << QStringLiteral("\r");
        QTest::newRow("nominal: none") << QByteArray("<p>x</p>") << QString();
    }
    void first_line_end()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line_end);
        QCOMPARE(pagewright::first_line_end(bytes), line_end);
    }

    void first_lone_surrogate_is_placed_data()
    {
        QTest::addColumn<QString>("text");
        // Offsets here count UTF-16 code units; line and column are one-based, and the column
        // counts a whole pair as one character.
        QTest::addColumn<int>("offset"); // -1: none
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        const QString high(QChar(0xD83D));
        const QString low(QChar(0xDE00));
        // Rows with offset -1 expect no result, so their line and column are never compared.
        QTest::newRow("nominal: whole pairs") << (u"a\n"_s + high + low + u"b"_s) << -1 << 0 << 0;
        QTest::newRow("robustness: a high half alone, on the second line")
            << (u"ab\nc"_s + high + u"d"_s) << 4 << 2 << 2;
        QTest::newRow("robustness: a low half first") << (low + high + low) << 0 << 1 << 1;
        // "x" and the pair take three code units but only two characters, so the extra low half is
        // at offset 3 but column 3.
        QTest::newRow("robustness: after a pair, a pair counts as one character")
            << (u"x"_s + high + low + low) << 3 << 1 << 3;
        QTest::newRow("robustness: a high half at the very end")
            << (u"a\n\n"_s + high) << 3 << 3 << 1;
    }
    void first_lone_surrogate_is_placed()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(int, line);
        QFETCH(int, column);
        const std::optional<LoneSurrogate> lone = first_lone_surrogate(text);
        QCOMPARE(lone.has_value(), offset >= 0);
        if (!lone)
            return;
        QCOMPARE(lone->offset, qsizetype(offset));
        QCOMPARE(lone->line, qsizetype(line));
        QCOMPARE(lone->column, qsizetype(column));
    }

    void encode_data()
    {
        // The text uses LF only; each LF is written as line_end.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line_end");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("nominal: LF platform")
            << QStringLiteral("a\n\nb\n") << QStringLiteral("\n") << QByteArray("a\n\nb\n");
        QTest::newRow("nominal: CR LF platform")
            << QStringLiteral("a\n\nb\n") << QStringLiteral("\r\n") << QByteArray("a\r\n\r\nb\r\n");
        // Every LF is replaced, and the mark and other non-ASCII characters are written as plain
        // UTF-8: é as C3 A9, the no-break space as C2 A0.
        QTest::newRow("nominal: mark and non-ASCII as UTF-8")
            << QStringLiteral("\uFEFFé\u00A0😀\n") << QStringLiteral("\r\n")
            << QByteArray("\xEF\xBB\xBF\xC3\xA9\xC2\xA0\xF0\x9F\x98\x80\r\n");
        // A text without a mark is written without one: encoding adds no mark.
        QTest::newRow("nominal: no mark added")
            << QStringLiteral("x") << QStringLiteral("\n") << QByteArray("x");
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QString, line_end);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encode_page(text, line_end), bytes);
    }
};

// Runs the tests under a QCoreApplication, with no GUI. The moc include below is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPageFile)
#include "tst_page_file.moc"
