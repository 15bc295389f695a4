#include "text/text_store.h"
#include "text/undo_history.h"
#include "text_history_model.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <optional>

using namespace pagewright;
using pagewright::testing::HistoryModel;
using namespace Qt::StringLiterals;

class TextStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void random_edits_data();
    void random_edits();
    void steps_data();
    void steps();
    void pages_follow_undo_and_redo_data();
    void pages_follow_undo_and_redo();
    void takes_text_over();
    void print_tells_texts_apart_wherever_the_gap_stands();
    void gate_copies_the_text_until_an_edit_comes_between();
    void a_copy_following_edits_ends_on_the_text_as_it_is_data();
    void a_copy_following_edits_ends_on_the_text_as_it_is();
};

void TextStoreTest::random_edits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("line_length");
    for (quint32 seed = 1; seed <= 4; ++seed) {
        QTest::addRow("empty, seed %u", seed) << seed << 0 << 0;
        // Edits far apart move the line index's step both ways.
        QTest::addRow("400 lines, seed %u", seed) << seed << 400 << 12;
        QTest::addRow("one long line, seed %u", seed) << seed << 1 << 4000;
    }
}

// Thousands of random edits, undos, redos and clean marks, each followed by
// a comparison of everything the store and the history say with the model,
// which holds the text and what any grouping of steps must keep.
void TextStoreTest::random_edits()
{
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QFETCH(int, line_length);
    QRandomGenerator random(seed);
    auto pick = [&random](qsizetype bound) { return qsizetype(random.bounded(quint32(bound))); };

    QStringList start;
    for (int i = 0; i < lines; ++i)
        start << QString(1 + random.bounded(line_length), QChar(u'a' + i % 26));
    HistoryModel model;
    model.start(start.join(u'\n'));
    QCOMPARE(model.check(), QString());

    for (int i = 0; i < 3000; ++i) {
        const QString failure = model.act(pick);
        const QString mismatch = failure.isEmpty() ? model.check() : failure;
        if (!mismatch.isEmpty())
            QFAIL(qPrintable(u"action %1 (%2): %3"_s.arg(i).arg(model.action, mismatch)));
    }
    QCOMPARE(model.round_trip(), QString());
}

// How edits group into undo steps, and where undo and redo leave the
// cursor, as QPlainTextEdit does it. A script drives an editor's cursor:
// "type:" types its characters one by one (over the selection, if any),
// "paste:" types them at once, "bs" and "del" delete one character or the
// selection, "move:N" moves the cursor, "select:A:B" selects from A to B,
// "reset:" replaces the whole text, "begin" and "end" bracket one step.
// Then undo runs to the start and redo to the end, each giving "text|cursor".
void TextStoreTest::steps_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("undos");
    QTest::addColumn<QStringList>("redos");

    QTest::newRow("typing") << QString() << 0 << QStringList { u"type:abc"_s }
                            << QStringList { u"|0"_s } << QStringList { u"abc|3"_s };
    QTest::newRow("cursor away and back")
        << QString() << 0 << QStringList { u"type:ab"_s, u"move:1"_s, u"move:2"_s, u"type:c"_s }
        << QStringList { u"|0"_s } << QStringList { u"abc|3"_s };
    QTest::newRow("typing elsewhere")
        << QString() << 0 << QStringList { u"type:ab"_s, u"move:1"_s, u"type:x"_s }
        << QStringList { u"ab|1"_s, u"|0"_s } << QStringList { u"ab|2"_s, u"axb|2"_s };
    QTest::newRow("line feed") << QString() << 0
                               << QStringList { u"type:ab"_s, u"type:\n"_s, u"type:cd"_s }
                               << QStringList { u"ab\n|3"_s, u"ab|2"_s, u"|0"_s }
                               << QStringList { u"ab|2"_s, u"ab\n|3"_s, u"ab\ncd|5"_s };
    QTest::newRow("spaces and tabs") << QString() << 0 << QStringList { u"type:ab cd\te"_s }
                                     << QStringList { u"|0"_s } << QStringList { u"ab cd\te|7"_s };
    QTest::newRow("backspaces") << u"abcdef"_s << 6 << QStringList { u"bs"_s, u"bs"_s, u"bs"_s }
                                << QStringList { u"abcdef|6"_s } << QStringList { u"abc|3"_s };
    QTest::newRow("deletes") << u"abcdef"_s << 1 << QStringList { u"del"_s, u"del"_s, u"del"_s }
                             << QStringList { u"abcdef|4"_s } << QStringList { u"aef|1"_s };
    QTest::newRow("backspaces then deletes")
        << u"abcdef"_s << 3 << QStringList { u"bs"_s, u"bs"_s, u"del"_s, u"del"_s }
        << QStringList { u"abcdef|5"_s } << QStringList { u"af|1"_s };
    QTest::newRow("typing then backspaces")
        << QString() << 0 << QStringList { u"type:abc"_s, u"bs"_s, u"bs"_s }
        << QStringList { u"abc|3"_s, u"|0"_s } << QStringList { u"abc|3"_s, u"a|1"_s };
    QTest::newRow("backspace then typing")
        << QString() << 0 << QStringList { u"type:abc"_s, u"bs"_s, u"type:d"_s }
        << QStringList { u"ab|2"_s, u"abc|3"_s, u"|0"_s }
        << QStringList { u"abc|3"_s, u"ab|2"_s, u"abd|3"_s };
    QTest::newRow("backspaces over a line feed")
        << u"ab\ncd"_s << 5 << QStringList { u"bs"_s, u"bs"_s, u"bs"_s, u"bs"_s }
        << QStringList { u"ab|2"_s, u"ab\n|3"_s, u"ab\ncd|5"_s }
        << QStringList { u"ab\n|3"_s, u"ab|2"_s, u"a|1"_s };
    QTest::newRow("deletes over a line feed")
        << u"ab\ncd"_s << 0 << QStringList { u"del"_s, u"del"_s, u"del"_s, u"del"_s }
        << QStringList { u"cd|1"_s, u"\ncd|1"_s, u"ab\ncd|2"_s }
        << QStringList { u"\ncd|0"_s, u"cd|0"_s, u"d|0"_s };
    QTest::newRow("delete after moving")
        << QString() << 0 << QStringList { u"type:abc"_s, u"move:1"_s, u"del"_s }
        << QStringList { u"abc|2"_s, u"|0"_s } << QStringList { u"abc|3"_s, u"ac|1"_s };
    QTest::newRow("marked clean") << QString() << 0
                                  << QStringList { u"type:ab"_s, u"clean"_s, u"type:c"_s }
                                  << QStringList { u"ab|2"_s, u"|0"_s }
                                  << QStringList { u"ab|2"_s, u"abc|3"_s };
    QTest::newRow("typing over a selection")
        << u"abcdef"_s << 2 << QStringList { u"select:2:4"_s, u"type:xy"_s }
        << QStringList { u"abcdef|4"_s } << QStringList { u"abxyef|4"_s };
    QTest::newRow("typing over a line feed")
        << u"ab\ncd"_s << 1 << QStringList { u"select:1:4"_s, u"type:xy"_s }
        << QStringList { u"ab\ncd|4"_s } << QStringList { u"axyd|3"_s };
    QTest::newRow("selection deleted")
        << u"abcdef"_s << 2 << QStringList { u"select:2:4"_s, u"bs"_s, u"bs"_s }
        << QStringList { u"abef|2"_s, u"abcdef|4"_s } << QStringList { u"abef|2"_s, u"aef|1"_s };
    QTest::newRow("paste joins typing")
        << QString() << 0 << QStringList { u"paste:xyz"_s, u"type:q"_s } << QStringList { u"|0"_s }
        << QStringList { u"xyzq|4"_s };
    QTest::newRow("paste with a line feed")
        << QString() << 0 << QStringList { u"paste:x\nyz"_s, u"type:q"_s }
        << QStringList { u"x\nyz|4"_s, u"|0"_s } << QStringList { u"x\nyz|4"_s, u"x\nyzq|5"_s };
    QTest::newRow("reset") << u"old\ntext"_s << 8 << QStringList { u"reset:new\nt"_s, u"type:q"_s }
                           << QStringList { u"new\nt|5"_s, u"old\ntext|8"_s }
                           << QStringList { u"new\nt|5"_s, u"new\ntq|6"_s };
    QTest::newRow("one step of several edits")
        << u"x"_s << 1
        << QStringList { u"begin"_s, u"paste:]"_s, u"move:0"_s, u"paste:["_s, u"end"_s }
        << QStringList { u"x|1"_s } << QStringList { u"[x]|1"_s };
    QTest::newRow("undo ends the step")
        << QString() << 0 << QStringList { u"type:ab"_s, u"type:\n"_s, u"undo"_s, u"type:c"_s }
        << QStringList { u"ab|2"_s, u"|0"_s } << QStringList { u"ab|2"_s, u"abc|3"_s };
    // Qt would join "c" to "ab" here.
    QTest::newRow("redo ends the step")
        << QString() << 0 << QStringList { u"type:ab"_s, u"undo"_s, u"redo"_s, u"type:c"_s }
        << QStringList { u"ab|2"_s, u"|0"_s } << QStringList { u"ab|2"_s, u"abc|3"_s };
}

void TextStoreTest::steps()
{
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QStringList, script);
    QFETCH(QStringList, undos);
    QFETCH(QStringList, redos);

    TextStore store;
    store.assign(initial);
    UndoHistory history(store);
    qsizetype at = cursor;
    std::optional<qsizetype> anchor;
    const auto type = [&](const QString &text) {
        const qsizetype from = anchor ? std::min(*anchor, at) : at;
        const qsizetype removed = anchor ? std::abs(*anchor - at) : 0;
        history.edit(from, removed, text, EditKind::typing);
        at = from + text.size();
        anchor.reset();
    };
    const auto erase = [&](bool backspace) {
        if (anchor) {
            const qsizetype from = std::min(*anchor, at);
            history.edit(from, std::abs(*anchor - at), {});
            at = from;
            anchor.reset();
        } else if (backspace && at > 0) {
            history.edit(--at, 1, {}, EditKind::erasing);
        } else if (!backspace && at < store.size()) {
            history.edit(at, 1, {}, EditKind::erasing);
        }
    };
    for (const QString &action : script) {
        const QString argument = action.section(u':', 1);
        if (action.startsWith(u"type:")) {
            for (const QChar c : argument)
                type(c);
        } else if (action.startsWith(u"paste:")) {
            type(argument);
        } else if (action == u"bs" || action == u"del") {
            erase(action == u"bs");
        } else if (action.startsWith(u"move:")) {
            at = argument.toInt();
            anchor.reset();
        } else if (action.startsWith(u"select:")) {
            anchor = action.section(u':', 1, 1).toInt();
            at = action.section(u':', 2, 2).toInt();
        } else if (action == u"undo" || action == u"redo") {
            const auto change = action == u"undo" ? history.undo() : history.redo();
            QVERIFY(change);
            at = change->cursor;
        } else if (action == u"clean") {
            history.mark_clean();
        } else if (action.startsWith(u"reset:")) {
            history.replace_all(argument);
            at = argument.size();
        } else if (action == u"begin") {
            history.begin_step();
        } else if (action == u"end") {
            history.end_step();
        } else {
            QFAIL(qPrintable(action));
        }
    }

    QStringList undone;
    while (const auto change = history.undo())
        undone << store.text() + u'|' + QString::number(change->cursor);
    QCOMPARE(undone, undos);
    QStringList redone;
    while (const auto change = history.redo())
        redone << store.text() + u'|' + QString::number(change->cursor);
    QCOMPARE(redone, redos);
}

void TextStoreTest::pages_follow_undo_and_redo_data()
{
    // Actions: "open:N:TEXT" (the whole text replaced, then page N named),
    // "type:TEXT", "clean", "undo", "redo", "forget:N". After each, the
    // page of the text and whether it is clean, as "N" or "N clean"; a new
    // history starts clean, its text of page 0.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("nominal: undo across an open brings back the page before")
        << QStringList { u"type:a"_s, u"open:1:b"_s, u"undo"_s, u"redo"_s }
        << QStringList { u"0"_s, u"1"_s, u"0"_s, u"1"_s };
    QTest::newRow("nominal: typing after an open belongs to the page opened") << QStringList {
        u"open:1:b"_s, u"type:x"_s, u"open:2:c"_s, u"undo"_s, u"undo"_s, u"undo"_s
    } << QStringList { u"1"_s, u"1"_s, u"2"_s, u"1"_s, u"1"_s, u"0 clean"_s };
    QTest::newRow("nominal: each page keeps its own clean text")
        << QStringList { u"clean"_s, u"open:1:b"_s, u"clean"_s, u"type:x"_s, u"undo"_s, u"undo"_s,
               u"redo"_s }
        << QStringList { u"0 clean"_s, u"1"_s, u"1 clean"_s, u"1"_s, u"1 clean"_s, u"0 clean"_s,
               u"1 clean"_s };
    QTest::newRow("nominal: an edit after undo drops the pages it could redo")
        << QStringList { u"open:1:b"_s, u"clean"_s, u"undo"_s, u"type:x"_s, u"undo"_s }
        << QStringList { u"1"_s, u"1 clean"_s, u"0 clean"_s, u"0"_s, u"0 clean"_s };
    QTest::newRow("robustness: a forgotten clean text is not clean") << QStringList { u"open:1:b"_s,
        u"clean"_s, u"forget:1"_s } << QStringList { u"1"_s, u"1 clean"_s, u"1"_s };
    QTest::newRow("robustness: an empty page opened over an empty text")
        << QStringList { u"open:1:"_s, u"type:x"_s, u"undo"_s }
        << QStringList { u"1"_s, u"1"_s, u"1"_s };
}

// Each text the history reaches belongs to the page named when it was
// reached, and undo and redo bring that page back with the text.
void TextStoreTest::pages_follow_undo_and_redo()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, after);
    TextStore store;
    UndoHistory history(store);
    QStringList seen;
    for (const QString &action : script) {
        const QString argument = action.section(u':', 1);
        if (action.startsWith(u"open:")) {
            history.replace_all(action.section(u':', 2));
            history.set_page(action.section(u':', 1, 1).toInt());
        } else if (action.startsWith(u"type:")) {
            history.edit(store.size(), 0, argument, EditKind::typing);
        } else if (action == u"clean") {
            history.mark_clean();
        } else if (action == u"undo") {
            QVERIFY(history.undo());
        } else if (action == u"redo") {
            QVERIFY(history.redo());
        } else if (action.startsWith(u"forget:")) {
            history.forget_clean(argument.toInt());
        } else {
            QFAIL(qPrintable(action));
        }
        seen << QString::number(history.page()) + (history.is_clean() ? u" clean"_s : QString());
    }
    QCOMPARE(seen, after);
}

// A big page is kept where it was read, not copied: by the store, and by the
// history when it replaces the whole text.
void TextStoreTest::takes_text_over()
{
    QString page(1 << 20, u'x');
    page[1000] = u'\n';
    const auto *data = reinterpret_cast<const char16_t *>(page.utf16());
    TextStore store;
    store.assign(std::move(page));
    QCOMPARE(store.view().head, data);
    QCOMPARE(store.line_count(), 2);

    QString next(1 << 20, u'y');
    data = reinterpret_cast<const char16_t *>(next.utf16());
    UndoHistory history(store);
    history.replace_all(std::move(next));
    QCOMPARE(store.view().head, data);
    QCOMPARE(store.line_count(), 1);
    QVERIFY(history.undo());
    QCOMPARE(store.line_count(), 2);
    QCOMPARE(store.at(1000), u'\n');
}

// The print stands in for the saved text when the program asks whether
// anything is unsaved: equal texts give equal prints however the store holds
// them, and a text one unit away gives another.
void TextStoreTest::print_tells_texts_apart_wherever_the_gap_stands()
{
    const QString text = u"<p class=\"a\">\u00e9\U0001F600\n</p>"_s.repeated(40);
    const TextPrint flat = print_of(TextView(text));
    TextStore store;
    store.assign(text);
    for (qsizetype at : { qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(5), text.size() / 2,
             text.size() - 1 }) {
        // An edit that changes nothing leaves the gap at `at`.
        const QString same = store.text(at, 1);
        store.replace(at, 1, same);
        QVERIFY2(print_of(store.view()) == flat, qPrintable(u"gap at %1"_s.arg(at)));
    }
    const QList<QString> others
        = { text.chopped(1), text + u' ', QString(text).replace(7, 1, u"b"_s),
              QString(text).replace(0, 1, u">"_s), QString(), QString(text.size(), u'\0') };
    for (const QString &other : others)
        QVERIFY(!(print_of(TextView(other)) == flat));
    QVERIFY(print_of(TextView(QString())) == print_of(TextView(QStringView())));
}

// A worker copies the page through the gate while the window's thread keeps
// the store: the copy is the text whole, across slices and the gap, and is
// refused once the store was edited or has gone.
void TextStoreTest::gate_copies_the_text_until_an_edit_comes_between()
{
    const QString text = u"ab\u00e9\U0001F600\n"_s.repeated(300000); // past one slice
    auto store = std::make_unique<TextStore>();
    store->assign(text);
    store->replace(text.size() / 3, 0, u"x"_s); // the gap in the middle
    QString expected = text;
    expected.insert(text.size() / 3, u'x');
    const std::shared_ptr<TextGate> gate = store->gate();
    const quint64 edits = gate->edits();
    QString copy;
    QVERIFY(gate->copy(edits, copy));
    QVERIFY(copy == expected);
    // The flat view moves the gap, not the text: the same copy is given.
    QVERIFY(store->flat_view() == expected);
    QVERIFY(gate->copy(edits, copy));
    QVERIFY(copy == expected);

    store->replace(0, 1, u"y"_s);
    QVERIFY(!gate->copy(edits, copy));
    QVERIFY(gate->copy(gate->edits(), copy));
    QCOMPARE(copy.front(), u'y');
    const std::atomic<bool> stop { true };
    QVERIFY(!gate->copy(gate->edits(), copy, &stop));
    const quint64 last = gate->edits();
    store.reset();
    QVERIFY(!gate->copy(last, copy));
}

void TextStoreTest::a_copy_following_edits_ends_on_the_text_as_it_is_data()
{
    QTest::addColumn<int>("where"); // of the edits: 0 near the start, 1 far on, 2 anywhere
    QTest::addColumn<bool>("erase");
    QTest::newRow("typing behind the copy") << 0 << false;
    QTest::newRow("erasing behind the copy") << 0 << true;
    QTest::newRow("typing ahead of the copy") << 1 << false;
    QTest::newRow("edits anywhere, line feeds among them") << 2 << false;
}

// Edits made between the slices of a copy, behind it or ahead of it, end in a
// copy of the text as it stands, not of a mix of the texts it went through.
void TextStoreTest::a_copy_following_edits_ends_on_the_text_as_it_is()
{
    QFETCH(int, where);
    QFETCH(bool, erase);
    auto store = std::make_unique<TextStore>();
    store->assign(u"<p>line of a page</p>\n"_s.repeated(250000)); // 6 slices
    const std::shared_ptr<TextGate> gate = store->gate();
    QRandomGenerator random(7);
    int slices = 0;
    QString copy;
    QVERIFY(gate->copy_following(copy, 1, nullptr, [&] {
        ++slices;
        const qsizetype size = store->size();
        const qsizetype at = where == 0 ? 100 * slices
            : where == 1                ? size - 100 * slices
                                        : random.bounded(size);
        store->replace(at, erase ? 3 : 0, erase ? QString() : (slices % 2 ? u"\n"_s : u"ab"_s));
    }));
    QVERIFY(slices >= 5);
    QVERIFY(copy == store->text());
    QVERIFY(copy.capacity() >= copy.size() + 1);
    store.reset();
    QVERIFY(!gate->copy_following(copy));
}

QTEST_GUILESS_MAIN(TextStoreTest)
#include "tst_text_store.moc"
