#include "app/geometry.h"

#include <QTest>

using pagewright::format_geometry;
using pagewright::parse_geometry;
using pagewright::WindowGeometry;

Q_DECLARE_METATYPE(std::optional<WindowGeometry>)

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<WindowGeometry>>("expected");
        const auto at = [](int w, int h, int x, int y) {
            return std::optional<WindowGeometry>(WindowGeometry{w, h, true, x, y});
        };
        const auto size = [](int w, int h) {
            return std::optional<WindowGeometry>(WindowGeometry{w, h, false, 0, 0});
        };
        const std::optional<WindowGeometry> none;

        QTest::newRow("nominal: size and position") << "1450x950+120+40" << at(1450, 950, 120, 40);
        QTest::newRow("nominal: size alone") << "800x600" << size(800, 600);
        QTest::newRow("nominal: negative position") << "800x600+-10+-20" << at(800, 600, -10, -20);
        QTest::newRow("nominal: white space around") << " \t800x600+1+2\r\n " << at(800, 600, 1, 2);
        QTest::newRow("nominal: far off screen") << "800x600+90000+5" << at(800, 600, 90000, 5);
        QTest::newRow("robustness: empty") << "" << none;
        QTest::newRow("robustness: garbage") << "hello" << none;
        QTest::newRow("robustness: one coordinate") << "800x600+10" << none;
        QTest::newRow("robustness: trailing text") << "800x600+1+2px" << none;
        QTest::newRow("robustness: space inside") << "800 x600" << none;
        QTest::newRow("robustness: zero width") << "0x600" << none;
        QTest::newRow("robustness: absurd size") << "99999999999x600" << none;
        QTest::newRow("robustness: absurd position") << "800x600+99999999999+0" << none;
        QTest::newRow("robustness: minus size") << "-800x600" << none;
        QTest::newRow("robustness: other digits") << QString::fromUtf8("８00x600") << none;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<WindowGeometry>, expected);
        QCOMPARE(parse_geometry(text), expected);
    }

    void format()
    {
        QCOMPARE(format_geometry({1450, 950, true, 120, 40}), QStringLiteral("1450x950+120+40"));
        QCOMPARE(format_geometry({300, 200, true, -5, -7}), QStringLiteral("300x200+-5+-7"));
        QCOMPARE(format_geometry({300, 200, false, 0, 0}), QStringLiteral("300x200"));
        const WindowGeometry g{640, 480, true, -1, 3};
        QCOMPARE(parse_geometry(format_geometry(g)), std::optional<WindowGeometry>(g));
    }
};

QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
