#include "files/page_file.h"

#include <QTest>

using namespace pagewright;

class TestPageFile : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");

        QTest::newRow("nominal: line ends of every kind")
            << QByteArray("a\nb\r\nc\rd\r\r\ne") << true << QStringLiteral("a\nb\nc\nd\n\ne");
        QTest::newRow("nominal: byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF<p>") << true << QStringLiteral("\uFEFF<p>");
        QTest::newRow("nominal: mark further in kept too")
            << QByteArray("a\xEF\xBB\xBF") << true << QStringLiteral("a\uFEFF");
        QTest::newRow("nominal: four-byte character")
            << QByteArray("\xF0\x9F\x98\x80") << true << QStringLiteral("😀");
        QTest::newRow("nominal: NUL and tab")
            << QByteArray("a\0\tb", 4) << true << QString(QStringLiteral("a\u0000\tb"));
        QTest::newRow("nominal: empty") << QByteArray() << true << QString();
        QTest::newRow("robustness: stray byte") << QByteArray("ok\xFF") << false << QString();
        QTest::newRow("robustness: Latin-1 text") << QByteArray("caf\xE9") << false << QString();
        QTest::newRow("robustness: overlong slash") << QByteArray("\xC0\xAF") << false << QString();
        QTest::newRow("robustness: encoded surrogate")
            << QByteArray("\xED\xA0\x80") << false << QString();
        QTest::newRow("robustness: beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << false << QString();
        QTest::newRow("robustness: cut short at the end")
            << QByteArray("a\xE2\x82") << false << QString();
        QTest::newRow("robustness: lone continuation byte")
            << QByteArray("\x80") << false << QString();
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
        if (valid)
            QCOMPARE(*decoded, text);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line_end");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("nominal: LF platform")
            << QStringLiteral("a\n\nb\n") << QStringLiteral("\n") << QByteArray("a\n\nb\n");
        QTest::newRow("nominal: CR LF platform")
            << QStringLiteral("a\n\nb\n") << QStringLiteral("\r\n") << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("nominal: mark and non-ASCII as UTF-8")
            << QStringLiteral("\uFEFFé\u00A0😀\n") << QStringLiteral("\r\n")
            << QByteArray("\xEF\xBB\xBF\xC3\xA9\xC2\xA0\xF0\x9F\x98\x80\r\n");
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

QTEST_GUILESS_MAIN(TestPageFile)
#include "tst_page_file.moc"
