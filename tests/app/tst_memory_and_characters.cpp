// The whole program where memory runs short or a character cannot be
// written: an allocation that fails ends the command, not the program, the
// text stays as it was and typing goes on; a lone surrogate is never saved.

#include "app/application.h"
#include "file_faults.h"
#include "file_helpers.h"
#include "fixture.h"

#include <QClipboard>
#include <QFile>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

using namespace pagewright;
using namespace Qt::StringLiterals;
using pagewright::testing::AddressSpaceLimit;
using pagewright::testing::App;

// Two tests run against the whole program: one shows that a save holding a lone surrogate is
// refused, and one shows that running out of memory ends a single command. For the surrogate, the
// file on disk stays as it was, one warning names the line and column, the bad unit is selected,
// and the save succeeds once that unit is replaced. For memory, a paste or open done under an
// address-space limit gives exactly one warning mentioning memory, leaves the text unchanged, and
// typing still works afterwards. Each test takes its rows from its matching data function through
// QFETCH.
class MemoryAndCharactersTest : public QObject
{
    Q_OBJECT

private slots:
    void a_lone_surrogate_is_never_saved_data();
    void a_lone_surrogate_is_never_saved();
    void running_out_of_memory_ends_the_command_only_data();
    void running_out_of_memory_ends_the_command_only();
};

// Columns count characters, with a whole pair counting as one: "<b>" plus the half gives column 4,
// and the emoji followed by the low half gives column 2.
void MemoryAndCharactersTest::a_lone_surrogate_is_never_saved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where");
    QTest::newRow("a high half, on the second line")
        << (u"<p>\n<b>"_s + QChar(0xD83D) + u"</b>"_s) << u"Line 2, column 4"_s;
    QTest::newRow("a low half after a whole pair")
        << (u"😀"_s + QChar(0xDE00)) << u"Line 1, column 2"_s;
}

// The file keeps what it held; the save names the place and selects it.
void MemoryAndCharactersTest::a_lone_surrogate_is_never_saved()
{
    QFETCH(QString, text);
    QFETCH(QString, where);
    App app;
    const QString path = app.path(u"page.html"_s);
    QVERIFY(testing::write_file(path, "before"));
    app.pane().replace_all(text);
    app.prompts.save_names.push_back(path);
    app.builder->save();
    // The refused save must not touch the file, so it still reads "before".
    QCOMPARE(testing::read_file(path), QByteArray("before"));
    QCOMPARE(app.prompts.warnings.size(), 1);
    QVERIFY2(app.prompts.warnings.first().startsWith(u"Save HTML: "_s + where),
        qPrintable(app.prompts.warnings.first()));
    // The selection spans exactly the one offending unit.
    QCOMPARE(app.pane().selection_end() - app.pane().selection_start(), 1);
    QVERIFY(app.pane().selected_text().at(0).isSurrogate());
    // Mended, it saves.
    app.pane().replace_selection(u"?"_s);
    app.prompts.save_names.push_back(path);
    app.builder->save();
    // The count is still one, so the mended save raised no new warning.
    QCOMPARE(app.prompts.warnings.size(), 1);
    QVERIFY(testing::read_file(path).contains("?"));
}

void MemoryAndCharactersTest::running_out_of_memory_ends_the_command_only_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("pasting more than there is room for") << u"paste"_s;
    QTest::newRow("opening a page bigger than the room left") << u"open"_s;
}

void MemoryAndCharactersTest::running_out_of_memory_ends_the_command_only()
{
#if defined(__SANITIZE_ADDRESS__)
    // The limit cannot be applied meaningfully under AddressSanitizer, so the test is skipped.
    QSKIP("AddressSanitizer reserves more address space than any limit would leave");
#endif
    QFETCH(QString, command);
    App app;
    QVERIFY(app.show());
    auto *application = static_cast<Application *>(QCoreApplication::instance());
    application->on_lack_of_memory([&] { app.builder->lacked_memory(); });
    const QString before = app.text();
    // That is 12 units × 8,388,608, about 100 million units, which is more than the 160 MiB limit
    // can hold as a second copy.
    const QString huge = u"<p>page</p>\n"_s.repeated(8 << 20); // 192 MB of units
    const QString path = app.path(u"huge.html"_s);
    if (command == u"paste"_s) {
        QGuiApplication::clipboard()->setText(huge);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(huge.toUtf8()) > 0);
        file.close();
        app.prompts.open_names.push_back(path);
    }
    app.pane().setFocus();
    ::malloc_trim(0);
    {
        // The limit holds only inside this block, and is lifted before the checks below allocate
        // anything.
        AddressSpaceLimit limit(rlim_t(160) << 20);
        QVERIFY(limit.active());
        if (command == u"paste"_s)
            QTest::keyClick(&app.pane(), Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClick(&app.pane(), Qt::Key_O, Qt::ControlModifier);
        // QTRY waits for the events to be processed, and it accepts either kind of warning.
        QTRY_COMPARE(app.prompts.warnings_in_passing.size() + app.prompts.warnings.size(), 1);
    }
    const QString said = (app.prompts.warnings_in_passing + app.prompts.warnings).first();
    QVERIFY2(said.contains(u"memory"_s), qPrintable(said));
    QCOMPARE(app.text(), before);
    QTest::keyClicks(&app.pane(), u"typed"_s);
    QVERIFY(app.text().contains(u"typed"_s));
}

int main(int argc, char *argv[])
{
    // The program's own application, which catches what a command fails to allocate.
    Application application(argc, argv);
    MemoryAndCharactersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memory_and_characters.moc"
