// The shape of one line, without a window: a line cut into pieces stands
// where the same line laid out whole would stand, in either direction, and
// an edit inside it leaves the shape a fresh build gives.

#include "view/layout_cache.h"
#include "view/line_shape.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

#include <cmath>

using namespace pagewright;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Qt::LayoutDirection)

namespace {

// The line laid out whole, as one QTextLayout in `direction`, from x 0.
struct WholeLine
{
    WholeLine(const QString &text, const QFont &font, Qt::LayoutDirection direction)
        : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine().setLineWidth(1e9);
        layout.endLayout();
    }
    qreal x_of(int column) const { return layout.lineAt(0).cursorToX(column); }
    qreal width() const { return layout.lineAt(0).horizontalAdvance(); }

    QTextLayout layout;
};

QFont sans()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(14);
    return font;
}

} // namespace

class LineShapeTest : public QObject
{
    Q_OBJECT

private slots:
    void stands_as_the_whole_line_data();
    void stands_as_the_whole_line();
    void edit_gives_a_fresh_shape_data();
    void edit_gives_a_fresh_shape();
    void line_break_splits_the_kept_shape_data();
    void line_break_splits_the_kept_shape();
};

void LineShapeTest::stands_as_the_whole_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("a long Hebrew line")
        << u"שלום עולם ומה שלומך היום "_s.repeated(30).left(700).trimmed() << Qt::RightToLeft;
    // Arabic letters join within a word: a piece that ended inside a word
    // would give its letters other forms and other widths.
    QTest::newRow("a long Arabic line")
        << u"مرحبا بالعالم كيف حالك اليوم "_s.repeated(30).left(700).trimmed() << Qt::RightToLeft;
    QTest::newRow("a long line of accented letters")
        << u"déjà vu à Zürich "_s.repeated(50) << Qt::LeftToRight;
}

void LineShapeTest::stands_as_the_whole_line()
{
    QFETCH(QString, line);
    QFETCH(Qt::LayoutDirection, direction);
    const ShapeFont font(sans());
    const WholeLine whole(line, font.font(), direction);
    LineShape shape;
    shape.build(TextView(line), 0, line.size(), font);
    QVERIFY2(std::abs(shape.width() - whole.width()) < 1,
        qPrintable(u"width %1, laid out whole %2"_s.arg(shape.width()).arg(whole.width())));
    // Between characters; the ends of a line whose direction is not the
    // pane's are where the pane puts them.
    for (int column = 1; column < line.size(); ++column) {
        const qreal x = shape.x_of(TextView(line), 0, column, font);
        QVERIFY2(std::abs(x - whole.x_of(column)) < 1,
            qPrintable(u"before column %1: x %2, laid out whole %3"_s.arg(column).arg(x).arg(
                whole.x_of(column))));
    }
}

void LineShapeTest::edit_gives_a_fresh_shape_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString hebrew = u"שלום עולם ומה שלומך היום "_s.repeated(30).left(700);
    const QString mixed = u"<p title=\"שלום\">abc אבג 123 def</p>\t"_s.repeated(40);
    QTest::newRow("a letter into a long Hebrew line") << hebrew << 300 << 0 << u"ש"_s;
    QTest::newRow("a Latin letter splits a Hebrew stretch") << hebrew << 300 << 0 << u"x"_s;
    QTest::newRow("a Hebrew letter into Latin text") << mixed << 500 << 0 << u"א"_s;
    QTest::newRow("two stretches joined") << mixed << 20 << 5 << QString();
    QTest::newRow("a line separator typed") << mixed << 400 << 0 << u"\u2028"_s;
    QTest::newRow("a stretch removed whole") << mixed << 10 << 20 << u"q"_s;
}

void LineShapeTest::edit_gives_a_fresh_shape()
{
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const ShapeFont font(sans());
    LineShape edited;
    edited.build(TextView(line), 0, line.size(), font);
    line.replace(column, removed, inserted);
    edited.edit(TextView(line), 0, line.size(), column, removed, inserted.size(), font);
    LineShape fresh;
    fresh.build(TextView(line), 0, line.size(), font);
    QCOMPARE(edited.width(), fresh.width());
    for (int c = 0; c <= line.size(); ++c)
        QCOMPARE(edited.x_of(TextView(line), 0, c, font), fresh.x_of(TextView(line), 0, c, font));
}

void LineShapeTest::line_break_splits_the_kept_shape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("inserted");
    const QString line = u"<p title=\"x\">déjà vu 日本 </p>"_s.repeated(60);
    QTest::newRow("Return in a long line") << u"first\n"_s + line + u"\nlast"_s << 700 << u"\n"_s;
    QTest::newRow("lines pasted into a long line")
        << u"first\n"_s + line + u"\nlast"_s << 900 << u"ab\ncd\n\nef"_s;
    QTest::newRow("Return at a line's start") << line + u"\nlast"_s << 0 << u"\n"_s;
    QTest::newRow("Return at a line's end") << line << int(line.size()) << u"\n"_s;
    QTest::newRow("Return inside a right-to-left stretch")
        << u"first\nabc "_s + u"שלום עולם "_s.repeated(60) + u"xyz\nlast"_s << 340 << u"\n"_s;
}

// A line feed typed into a line whose shape is kept splits that shape: the
// lines on either side stand as freshly built ones, and the lines after
// them keep their shapes under their new numbers.
void LineShapeTest::line_break_splits_the_kept_shape()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, inserted);
    const ShapeFont font(sans());
    TextStore store;
    store.assign(text);
    LayoutCache cache;
    for (qsizetype line = 0; line < store.line_count(); ++line)
        cache.shape(store, line, font);
    const qsizetype lines = store.line_count();
    const qsizetype line = store.line_of(at);
    store.replace(at, 0, inserted);
    cache.follow(store, { at, 0, inserted.size(), line, false }, font);
    QCOMPARE(store.line_count(), lines + inserted.count(u'\n'));
    for (qsizetype n = 0; n < store.line_count(); ++n) {
        LineShape fresh;
        const qsizetype start = store.line_start(n);
        fresh.build(store.view(), start, store.line_length(n), font);
        LineShape &kept = cache.shape(store, n, font);
        QCOMPARE(kept.width(), fresh.width());
        for (qsizetype c = 0; c <= store.line_length(n); c += 7)
            QCOMPARE(
                kept.x_of(store.view(), start, c, font), fresh.x_of(store.view(), start, c, font));
    }
}

QTEST_MAIN(LineShapeTest)
#include "tst_line_shape.moc"
