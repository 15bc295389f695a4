#include "text/document.h"

#include <QTest>

#include <memory>

using namespace pagewright;

class DocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void watchers_hear_in_their_order_data();
    void watchers_hear_in_their_order();
    void watchers_come_and_go_between_changes();
};

Q_DECLARE_METATYPE(std::vector<int>)

void DocumentTest::watchers_hear_in_their_order_data()
{
    // Watchers by the order they began to watch in, each a WatchOrder; what
    // is heard is their places in that list, in the order they heard.
    QTest::addColumn<std::vector<int>>("orders");
    QTest::addColumn<std::vector<int>>("heard");
    const int state = int(WatchOrder::state);
    const int view = int(WatchOrder::view);
    const int listener = int(WatchOrder::listener);
    QTest::newRow("nominal: the view before the colours it paints")
        << std::vector<int> { view, state } << std::vector<int> { 1, 0 };
    QTest::newRow("nominal: a listener first in, last to hear")
        << std::vector<int> { listener, view, state } << std::vector<int> { 2, 1, 0 };
    QTest::newRow("nominal: one order keeps its own order") << std::vector<int> { state, listener,
        state, view, listener } << std::vector<int> { 0, 2, 3, 1, 4 };
}

void DocumentTest::watchers_hear_in_their_order()
{
    QFETCH(std::vector<int>, orders);
    QFETCH(std::vector<int>, heard);
    Document document;
    QObject context;
    std::vector<int> got;
    for (std::size_t i = 0; i < orders.size(); ++i)
        document.watch(WatchOrder(orders[i]), &context,
            [&got, i](const TextChange &) { got.push_back(int(i)); });
    // Each step of an undo is heard as its own change, by everyone, in order.
    document.edit(0, 0, u"ab", EditKind::command);
    QCOMPARE(got, heard);
    got.clear();
    document.undo();
    QCOMPARE(got, heard);
}

void DocumentTest::watchers_come_and_go_between_changes()
{
    Document document;
    int kept = 0;
    int gone = 0;
    int joined = 0;
    QObject stays;
    auto goes = std::make_unique<QObject>();
    QObject *const going = goes.get();
    // The first watcher takes the second away while the change is told, and
    // brings in a third, which hears from the next change on.
    document.watch(WatchOrder::state, &stays, [&](const TextChange &) {
        if (++kept == 1) {
            goes.reset();
            document.watch(WatchOrder::listener, &stays, [&](const TextChange &) { ++joined; });
        }
    });
    document.watch(WatchOrder::view, going, [&](const TextChange &) { ++gone; });
    document.edit(0, 0, u"a", EditKind::typing);
    QCOMPARE(joined, 0);
    document.edit(1, 0, u"b", EditKind::typing);
    QCOMPARE(kept, 2);
    QCOMPARE(gone, 0);
    QCOMPARE(joined, 1);
}

QTEST_GUILESS_MAIN(DocumentTest)
#include "tst_document.moc"
