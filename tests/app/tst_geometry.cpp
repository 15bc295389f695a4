/*
 * Checks the window geometry text form, width x height with an optional +X+Y position, in both
 * directions, and the fitting of a stored geometry onto the available screen areas. The parse rows
 * give text that must parse to a given WindowGeometry or to nothing. The fit rows are written in
 * the same text form and are parsed, fitted and formatted again, so fit can only pass while
 * parsing and formatting hold. Each _data slot feeds the slot of the same name through QFETCH.
 */
#include "app/geometry.h"

#include <QTest>

using pagewright::fit_to_screens;
using pagewright::format_geometry;
using pagewright::parse_geometry;
using pagewright::WindowGeometry;

// Registering the optional type lets addColumn and QFETCH carry it; QCOMPARE then compares the two
// optionals with ==.
Q_DECLARE_METATYPE(std::optional<WindowGeometry>)

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<WindowGeometry>>("expected");
        // at sets the position flag; size leaves it false with both coordinates zero, which is
        // what a size-only parse must give to compare equal.
        const auto at = [](int w, int h, int x, int y) {
            return std::optional<WindowGeometry>(WindowGeometry { w, h, true, x, y });
        };
        const auto size = [](int w, int h) {
            return std::optional<WindowGeometry>(WindowGeometry { w, h, false, 0, 0 });
        };
        const std::optional<WindowGeometry> none;

        QTest::newRow("nominal: size and position") << "1450x950+120+40" << at(1450, 950, 120, 40);
        QTest::newRow("nominal: size alone") << "800x600" << size(800, 600);
        // A negative coordinate is written as a plus followed by a minus sign, while a leading
        // minus on the size is rejected.
        QTest::newRow("nominal: negative position") << "800x600+-10+-20" << at(800, 600, -10, -20);
        // White space, including tabs and CR LF, is accepted around the text but not inside it.
        QTest::newRow("nominal: white space around") << " \t800x600+1+2\r\n " << at(800, 600, 1, 2);
        // Parsing does not check positions against screens: 90000 is accepted, but 99999999999
        // does not fit in an int and is rejected.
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
        // The first character is a full-width digit, so only ASCII digits may count as digits.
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
        QCOMPARE(format_geometry({ 1450, 950, true, 120, 40 }), QStringLiteral("1450x950+120+40"));
        QCOMPARE(format_geometry({ 300, 200, true, -5, -7 }), QStringLiteral("300x200+-5+-7"));
        QCOMPARE(format_geometry({ 300, 200, false, 0, 0 }), QStringLiteral("300x200"));
        const WindowGeometry g { 640, 480, true, -1, 3 };
        // Formatting then parsing must give back the same geometry, negative x included.
        QCOMPARE(parse_geometry(format_geometry(g)), std::optional<WindowGeometry>(g));
    }

    // Geometries in the settings file's form; the screens are available
    // areas with the primary screen's first.
    void fit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QString>("fitted");
        const QList<QRect> one { QRect(0, 0, 1600, 1000) };
        // A panel along the top of the primary screen, a smaller screen to its right.
        const QList<QRect> two { QRect(0, 30, 1920, 1170), QRect(1920, 0, 1280, 1024) };

        QTest::newRow("nominal: fits as stored") << "1450x950+120+40" << one << "1450x950+120+40";
        QTest::newRow("nominal: size alone that fits") << "800x600" << one << "800x600";
        QTest::newRow("nominal: exactly the screen") << "1600x1000+0+0" << one << "1600x1000+0+0";
        // Shrunk to the screen's 1600x1000 and moved to 0,0 so it lies wholly on the screen.
        QTest::newRow("fitted: far larger than the screen")
            << "32767x32767+0+0" << one << "1600x1000+0+0";
        QTest::newRow("fitted: size alone larger than the screen")
            << "5000x600" << one << "1600x600";
        // Width cut to 1600 and x moved from 100 to 0 so the right edge stays on screen; y is
        // kept.
        QTest::newRow("fitted: wider only") << "2000x500+100+100" << one << "1600x500+0+100";

        // A window the user can see and move by its title bar stays where it was.
        QTest::newRow("nominal: partly beyond the left and top edges")
            << "640x480+-30+-4" << one << "640x480+-30+-4";
        QTest::newRow("nominal: title bar partly above the screen")
            << "1200x800+-10+-20" << one << "1200x800+-10+-20";
        QTest::newRow("nominal: beyond the right and bottom edges")
            << "800x600+1500+900" << one << "800x600+1500+900";
        QTest::newRow("nominal: one pixel of title bar in the corner")
            << "800x600+-799+999" << one << "800x600+-799+999";
        // At x -799 one column of the 800-wide window reaches x 0; at -800 none does, so it moves
        // to x 0 and to y 400, which is 1000 minus 600.
        QTest::newRow("fitted: title bar just left of the screen")
            << "800x600+-800+999" << one << "800x600+0+400";
        QTest::newRow("fitted: title bar just below the screen")
            << "800x600+100+1000" << one << "800x600+100+400";
        // y -23 is kept and -24 is moved, so the top 24 rows count as the title bar: rows -23 to 0
        // touch the screen, rows -24 to -1 do not.
        QTest::newRow("fitted: title bar above the screen, the rest on it")
            << "800x600+100+-24" << one << "800x600+100+0";
        QTest::newRow("nominal: title bar one pixel down into the screen")
            << "800x600+100+-23" << one << "800x600+100+-23";
        // x goes to 800, which is 1600 minus 800, the right edge; y 5 is kept.
        QTest::newRow("fitted: far outside every screen")
            << "800x600+90000+5" << one << "800x600+800+5";
        QTest::newRow("fitted: far before every screen")
            << "800x600+-90000+-90000" << one << "800x600+0+0";

        // The available area starts at y 30; a title bar at 0 to 23 misses it, but one at 10 to 33
        // reaches it.
        QTest::newRow("fitted: title bar under the panel")
            << "800x600+100+0" << two << "800x600+100+30";
        QTest::newRow("nominal: title bar partly under the panel")
            << "800x600+100+10" << two << "800x600+100+10";
        QTest::newRow("nominal: on the second screen")
            << "800x600+2000+100" << two << "800x600+2000+100";
        QTest::newRow("nominal: across both screens")
            << "800x600+1800+100" << two << "800x600+1800+100";
        QTest::newRow("nominal: title bar on the second screen, the rest below it")
            << "800x600+2000+1000" << two << "800x600+2000+1000";
        QTest::newRow("fitted: title bar above the second screen")
            << "800x600+2000+-100" << two << "800x600+2000+0";
        // Moved onto the primary at 1120 (1920 minus 800) and 600 (30 plus 1170 minus 600).
        QTest::newRow("fitted: below the second screen, onto the primary")
            << "800x600+2400+1024" << two << "800x600+1120+600";
        QTest::newRow("fitted: larger than the second screen")
            << "32767x32767+2000+10" << two << "1280x1024+1920+0";
        // It overlaps the second screen by 1480 columns and the primary by only 420, so it is
        // fitted to the second.
        QTest::newRow("fitted: larger than the screen it overlaps most")
            << "1900x1100+1500+100" << two << "1280x1024+1920+0";
        QTest::newRow("fitted: outside both, onto the primary")
            << "800x600+-5000+100" << two << "800x600+0+100";
        // A size alone is fitted to the primary's 1920x1170.
        QTest::newRow("fitted: size alone goes by the primary screen")
            << "3000x3000" << two << "1920x1170";
        // With no screens, the geometry comes back unchanged.
        QTest::newRow("robustness: no screen known")
            << "32767x32767+-5+0" << QList<QRect>() << "32767x32767+-5+0";
    }
    void fit()
    {
        QFETCH(QString, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QString, fitted);
        const std::optional<WindowGeometry> g = parse_geometry(stored);
        QVERIFY(g);
        QCOMPARE(format_geometry(fit_to_screens(*g, screens)), fitted);
    }
};

// No widget is created, so a core application is enough.
QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
