// The help the pane gives while HTML is typed, through real key events: the
// text and caret after the keys, what one undo leaves, and the completion
// list shown. In the texts, "|" marks the caret and "[" "]" a selection; in
// the keys, {Name} is a key (Return, C-/ for Ctrl+/, S-Return, C-Space,
// C-S-M, Esc, Down, Tab; {Right*3} is Right three times) and anything else
// is typed.

#include "view/completion_popup.h"
#include "view/editor_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <memory>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

QString shown(const EditorPane &pane)
{
    // The pane's whole text ends with one extra character, the line feed it adds, which the
    // notation leaves out, so it is dropped before the marks go in.
    QString text = pane.whole_text().chopped(1);
    if (pane.has_selection()) {
        // The "]" goes in before the "[" so that the start index still points at the same
        // character; putting "[" in first would shift the end by one. For "abcd" with the
        // selection 1 to 3 this gives "a[bc]d".
        text.insert(pane.selection_end(), u']');
        text.insert(pane.selection_start(), u'[');
    } else {
        text.insert(pane.cursor_position(), u'|');
    }
    return text;
}

// Reads the notation back. The text is taken to hold either one "[" with a "]" after it, or one
// "|".
void set_shown(EditorPane &pane, QString text)
{
    const qsizetype open = text.indexOf(u'[');
    if (open >= 0) {
        const qsizetype close = text.indexOf(u']');
        // The "]" is removed before the "[" so that the index of "[" stays right, and the
        // selection ends at close - 1 because removing "[" moves every later character one place
        // left. For "a[bc]d", open is 1 and close is 4, which gives the text "abcd" with the
        // selection 1 to 3.
        text.remove(close, 1);
        text.remove(open, 1);
        pane.set_text(text);
        pane.set_selection(open, close - 1);
        return;
    }
    const qsizetype caret = text.indexOf(u'|');
    text.remove(caret, 1);
    pane.set_text(text);
    pane.set_selection(caret, caret);
}

// Sends the key notation to the pane as real key clicks: names between braces are looked up in the
// table, and every other character is sent as a typed key.
void press(QWidget *pane, const QString &keys)
{
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named {
        { u"Return"_s, { Qt::Key_Return, Qt::NoModifier } },
        { u"S-Return"_s, { Qt::Key_Return, Qt::ShiftModifier } },
        { u"C-/"_s, { Qt::Key_Slash, Qt::ControlModifier } },
        { u"C-Space"_s, { Qt::Key_Space, Qt::ControlModifier } },
        { u"C-S-M"_s, { Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier } },
        { u"C-Z"_s, { Qt::Key_Z, Qt::ControlModifier } },
        { u"Esc"_s, { Qt::Key_Escape, Qt::NoModifier } },
        { u"Down"_s, { Qt::Key_Down, Qt::NoModifier } },
        { u"Right"_s, { Qt::Key_Right, Qt::NoModifier } },
        { u"Tab"_s, { Qt::Key_Tab, Qt::NoModifier } },
    };
    // The index is moved by hand, past a whole "{...}" group or past one character.
    for (qsizetype i = 0; i < keys.size();) {
        if (keys[i] == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            QString name = keys.sliced(i + 1, end - i - 1);
            int times = 1;
            // A "*n" suffix repeats the key. "{Right*20}" gives the name "Right" and twenty
            // clicks.
            if (const qsizetype star = name.indexOf(u'*'); star >= 0) {
                times = name.sliced(star + 1).toInt();
                name.truncate(star);
            }
            // A name missing from the table stops a debug build here rather than sending some
            // other key.
            Q_ASSERT(named.contains(name));
            const auto [key, modifiers] = named[name];
            for (int n = 0; n < times; ++n)
                QTest::keyClick(pane, key, modifiers);
            i = end + 1;
        } else {
            // Each character is its own key click, so the pane's help runs after every key as it
            // would for a user typing.
            QTest::keyClicks(pane, keys.sliced(i, 1));
            ++i;
        }
    }
}

} // namespace

class MarkupAidsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keys_data();
    void keys();
    void commands_and_pastes_get_no_aid();
    void tag_pair_is_marked();
    void pair_follows_keys_in_its_tag_data();
    void pair_follows_keys_in_its_tag();
    void list_is_told_to_screen_readers();

private:
    // A new pane is made for every test function, so no text, undo history or open list carries
    // over from one row to the next.
    std::unique_ptr<EditorPane> pane_;
};

void MarkupAidsTest::init()
{
    // The pane must be shown, exposed and focused before key events and grabs reach it.
    pane_ = std::make_unique<EditorPane>();
    pane_->resize(600, 400);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    pane_->setFocus();
}

void MarkupAidsTest::keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    // An empty value means the popup is hidden after the keys, because a hidden popup is compared
    // as an empty string.
    QTest::addColumn<QString>("list"); // the names shown after the keys
    // An empty value skips the undo check. The partner and plain-text rows use this, since their
    // keys make no edit.
    QTest::addColumn<QString>("undone"); // after one Ctrl+Z more

    // The classes hero, help and plain-col that the class rows below expect in the list come from
    // this style sheet.
    const QString sheet = u"<style>.hero{} .help{} .plain-col{}</style>\n"_s;

    // One Return adds a line feed and one more level of indentation, here 4 + 4 spaces. One undo
    // takes back only the indentation and leaves the bare line feed.
    QTest::newRow("return: a level more after a start tag")
        << "    <div>|" << "{Return}" << "    <div>\n        |" << "" << "    <div>\n|";
    QTest::newRow("return: the line's indentation")
        << "    <p>a</p>|" << "{Return}" << "    <p>a</p>\n    |" << "" << "    <p>a</p>\n|";
    // The second line is indented two spaces under the first, and the expected text indents the
    // new line two more: 2 + 2 = 4 spaces.
    QTest::newRow("return: the page's unit, two spaces")
        << "<ul>\n  <li>|" << "{Return}" << "<ul>\n  <li>\n    |" << "" << "<ul>\n  <li>\n|";
    QTest::newRow("return: tabs") << "\t<ul>|" << "{Return}" << "\t<ul>\n\t\t|" << ""
                                  << "\t<ul>\n|";
    QTest::newRow("return: Shift+Return alike")
        << "  <div>|" << "{S-Return}" << "  <div>\n      |" << "" << "  <div>\n|";
    // With the caret inside the leading white space, the new line gets only the white space
    // already before the caret, with no extra level.
    QTest::newRow("return: in the leading white space, nothing more")
        << "    |    <b>" << "{Return}" << "    \n    |    <b>" << "" << "    \n|    <b>";
    QTest::newRow("return: at column 0") << "a\n|  <b>" << "{Return}" << "a\n\n|  <b>" << ""
                                         << "a\n|  <b>";
    QTest::newRow("return: typing after it") << "  <p>|" << "{Return}x"
                                             << "  <p>\n      x|" << "" << "  <p>\n      |";
    // Typing "</" finishes the end tag of the innermost open element. The finishing is its own
    // undo step, so one undo leaves the "</" that was typed.
    QTest::newRow("end tag: the innermost open element")
        << "<div>\n  <p>a|" << "</" << "<div>\n  <p>a</p>|" << "" << "<div>\n  <p>a</|";
    QTest::newRow("end tag: the inner one closed")
        << "<ul><li>x</li>|" << "</" << "<ul><li>x</li></ul>|" << "" << "<ul><li>x</li></|";
    QTest::newRow("end tag: typed on, by hand")
        << "<p>a|" << "</p> b" << "<p>a</p> b|" << "" << "<p>a</p>|";
    // When the typed characters differ from the name that was offered, only the typed text stays,
    // and one undo takes back the last character typed.
    QTest::newRow("end tag: typed on, part of the name")
        << "<div>|" << "</dv" << "<div></dv|" << "" << "<div></d|";
    QTest::newRow("end tag: typed on, another name")
        << "<p>a|" << "</b" << "<p>a</b|" << "" << "<p>a</|";
    QTest::newRow("end tag: nothing open") << "<p>a</p>|" << "</" << "<p>a</p></|" << ""
                                           << "<p>a</p>|";
    // Inside an open comment, "</" adds nothing.
    QTest::newRow("end tag: in a comment") << "<p><!-- |" << "</" << "<p><!-- </|" << ""
                                           << "<p><!-- |";
    QTest::newRow("end tag: '>' of a start tag adds nothing")
        << "<div|" << ">" << "<div>|" << "" << "<div|";
    // Ctrl+/ wraps the caret's line, after its indentation, in an HTML comment. One undo leaves
    // the caret at the end of the restored tag.
    QTest::newRow("comment: the caret's line")
        << "<div>\n  <p>a|</p>\n</div>" << "{C-/}" << "<div>\n  <!-- <p>a|</p> -->\n</div>"
        << "" << "<div>\n  <p>a</p>|\n</div>";
    QTest::newRow("comment: out and back in")
        << "  <p>a|</p>" << "{C-/}{C-/}" << "  <p>a|</p>" << "" << "  <!-- <p>a</p> -->|";
    QTest::newRow("comment: selected lines")
        << "<ul>\n  [<li>a</li>\n  <li>b</li>]\n</ul>" << "{C-/}"
        << "<ul>\n[  <!-- <li>a</li>\n  <li>b</li> -->]\n</ul>" << ""
        << "<ul>\n  <li>a</li>\n  <li>b</li>|\n</ul>";
    QTest::newRow("comment: in a style element")
        << "<style>\n  .a {}|\n</style>" << "{C-/}" << "<style>\n  /* .a {} */|\n</style>" << ""
        << "<style>\n  .a {}|\n</style>";
    QTest::newRow("comment: in a script") << "<script>\n  f();|\n</script>" << "{C-/}"
                                          << "<script>\n  // f();|\n</script>" << ""
                                          << "<script>\n  f();|\n</script>";
    // Ctrl+Shift+M moves the caret to the start of the partner tag, and pressing it again brings
    // the caret back to the tag it started from.
    QTest::newRow("partner: to the end tag")
        << "<div>|\n  <div></div>\n</div>" << "{C-S-M}" << "<div>\n  <div></div>\n|</div>" << ""
        << "";
    QTest::newRow("partner: and back")
        << "<div>|\n  <div></div>\n</div>" << "{C-S-M}{C-S-M}" << "|<div>\n  <div></div>\n</div>"
        << "" << "";
    QTest::newRow("partner: none in plain text")
        << "<b>a|b</b>" << "{C-S-M}" << "<b>a|b</b>" << "" << "";
    // The list is filtered by the prefix typed so far, "h", so plain-col is left out.
    QTest::newRow("class: opens as typed, filtered")
        << sheet + "<div |" << "class=\"h" << sheet + "<div class=\"h|" << "hero help"
        << sheet + "<div |";
    QTest::newRow("class: Return takes the first")
        << sheet + "<div |" << "class=\"h{Return}" << sheet + "<div class=\"hero|" << ""
        << sheet + "<div class=\"h|";
    QTest::newRow("class: Down, Tab takes the second")
        << sheet + "<div |" << "class=\"h{Down}{Tab}" << sheet + "<div class=\"help|" << ""
        << sheet + "<div class=\"h|";
    QTest::newRow("class: Escape closes, typing goes on")
        << sheet + "<div |" << "class=\"h{Esc}e\"" << sheet + "<div class=\"he\"|" << ""
        << sheet + "<div |";
    QTest::newRow("class: closed, stays closed while the name goes on")
        << sheet + "<div class=\"|" << "h{Esc}e" << sheet + "<div class=\"he|" << ""
        << sheet + "<div class=\"|";
    QTest::newRow("class: after a space")
        << sheet + "<div class=\"hero|" << " p" << sheet + "<div class=\"hero p|" << "plain-col"
        << sheet + "<div class=\"hero|";
    QTest::newRow("class: nothing matches, no list")
        << sheet + "<div class=\"|" << "z" << sheet + "<div class=\"z|" << ""
        << sheet + "<div class=\"|";
    // After ", .new" is typed, twenty presses of Right cross "{}</style><p class=\"" and stop
    // between the quotes. Ctrl+Space there offers the class that was just written into the sheet.
    QTest::newRow("class: a class just added to the sheet")
        << "<style>.a|{}</style><p class=\"\">" << ", .new{Right*20}{C-Space}"
        << "<style>.a, .new{}</style><p class=\"|\">" << "a new"
        << "<style>.a|{}</style><p class=\"\">";
    QTest::newRow("element: Ctrl+Space after < and letters")
        << "<body>|" << "<di{C-Space}" << "<body><di|" << "dialog div" << "<body>|";
    QTest::newRow("element: taken") << "<body>|" << "<di{C-Space}{Down}{Return}"
                                    << "<body><div|" << "" << "<body><di|";
    QTest::newRow("attribute: of the element")
        << "<img |" << "sr{C-Space}" << "<img sr|" << "src srcset" << "<img |";
    QTest::newRow("attribute: none in plain text")
        << "<p>a |" << "{C-Space}" << "<p>a |" << "" << "";
}

void MarkupAidsTest::keys()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(QString, list);
    QFETCH(QString, undone);
    set_shown(*pane_, before);
    press(pane_.get(), keys);
    QCOMPARE(shown(*pane_), after);
    // The popup is expected to exist as a child of the pane even when it is hidden, so it is found
    // once here and its visibility is checked after.
    const CompletionPopup *popup = pane_->findChild<CompletionPopup *>();
    QVERIFY(popup);
    QCOMPARE(popup->isVisible() ? popup->names().join(u' ') : QString(), list);
    if (!undone.isEmpty()) {
        // Esc comes first to close any list left open, then Ctrl+Z undoes one step.
        press(pane_.get(), u"{Esc}{C-Z}"_s);
        QCOMPARE(shown(*pane_), undone);
    }
}

// A snippet, a menu command, a paste, undo and redo put in exactly their text.
void MarkupAidsTest::commands_and_pastes_get_no_aid()
{
    // Text put in by a command gets no indentation and no finished end tag; "\n" and "</" arrive
    // exactly as given.
    set_shown(*pane_, u"    <div>|"_s);
    pane_->insert_at_cursor(u"\n"_s);
    QCOMPARE(shown(*pane_), u"    <div>\n|"_s);
    pane_->insert_at_cursor(u"</"_s);
    QCOMPARE(shown(*pane_), u"    <div>\n</|"_s);
    pane_->replace_selection(u"\n"_s);
    QCOMPARE(shown(*pane_), u"    <div>\n</\n|"_s);

    set_shown(*pane_, u"    <div>|"_s);
    QApplication::clipboard()->setText(u"\n</"_s);
    QTest::keyClick(pane_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(shown(*pane_), u"    <div>\n</|"_s);
    // Ctrl+Z then Ctrl+Shift+Z must bring back the pasted text exactly, with nothing added to it.
    QTest::keyClick(pane_.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shown(*pane_), u"    <div>\n</|"_s);
}

// Both tags of the pair at the caret get the find marks' background, and
// nothing does with the caret in plain text.
void MarkupAidsTest::tag_pair_is_marked()
{
    // The text has ten characters. The tags "<b>" at 0 to 2 and "</b>" at 4 to 7 are the pair; "
    // y" at 8 and 9 is plain text.
    const QString text = u"<b>x</b> y"_s;
    const QColor mark(0x61, 0x32, 0x14);
    struct Case
    {
        int caret;
        QString marked; // one letter a character: m marked, - not
    };
    // Carets 0, 3, 6 and 8 stand at or inside a tag, or at its edge, and mark both tags; caret 9
    // in " y" marks nothing. The last case moves back to 0 to check that the marks return after
    // they were cleared.
    const Case cases[] = { { 0, u"mmm-mmmm--"_s }, { 6, u"mmm-mmmm--"_s }, { 8, u"mmm-mmmm--"_s },
        { 3, u"mmm-mmmm--"_s }, { 9, u"----------"_s }, { 0, u"mmm-mmmm--"_s } };
    pane_->set_text(text);
    for (const Case &c : cases) {
        pane_->set_selection(c.caret, c.caret);
        // Pending paint events are handled before the grab so that the picture shows the new
        // caret's marks.
        QCoreApplication::processEvents();
        const QImage image = pane_->viewport()->grab().toImage();
        QString marked;
        for (int i = 0; i < text.size(); ++i) {
            // The box between cursor positions i and i + 1 is character i. One pixel near its top,
            // at its centre, is read against the mark colour.
            const QRect box = pane_->cursor_rect(i).united(pane_->cursor_rect(i + 1));
            marked += image.pixelColor(box.center().x(), box.top() + 1) == mark ? u'm' : u'-';
        }
        QVERIFY2(marked == c.marked, qPrintable(u"caret %1: %2"_s.arg(c.caret).arg(marked)));
    }
}

// Keys typed inside a tag: the marks follow what the tag has become, though
// the pane looks for a partner again only when the tag may have one.
void MarkupAidsTest::pair_follows_keys_in_its_tag_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys"); // typed, "\b" a Backspace
    QTest::addColumn<QString>("marked"); // of the text after: m marked, - not

    // "<b x>" is still a start tag named b, so its five characters and "</b>" are marked, and only
    // "y" is not.
    QTest::newRow("an attribute typed: the pair holds")
        << "<b |>y</b>" << "x" << "mmmmm-mmmm";
    // The name becomes "bu", and its partner is now the end tag "</bu>".
    QTest::newRow("the name changed: the new name's partner")
        << "<b|>y</bu>" << "u" << "mmmm-mmmmm";
    // Backspace turns "</b>" into "<b>", a start tag that pairs with the later "</b>".
    QTest::newRow("a stray end tag loses its '/'")
        << "</|b>y</b>" << "\b" << "mmm-mmmm";
    QTest::newRow("\"/>\" loses its '/'") << "<b/|>y</b>" << "\b" << "mmm-mmmm";
    // "<bi>y" has no end tag, so none of its five characters is marked.
    QTest::newRow("no partner, typing on") << "<b|>y" << "i" << "-----";
}

void MarkupAidsTest::pair_follows_keys_in_its_tag()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, marked);
    const QColor mark(0x61, 0x32, 0x14);
    set_shown(*pane_, before);
    QCoreApplication::processEvents();
    // A "\b" in the keys is sent as the Backspace key, and every other character is typed as it
    // stands.
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(pane_.get(), Qt::Key_Backspace);
        else
            QTest::keyClicks(pane_.get(), QString(key));
    }
    QCoreApplication::processEvents();
    const QString text = pane_->whole_text().chopped(1);
    const QImage image = pane_->viewport()->grab().toImage();
    QString seen;
    for (int i = 0; i < text.size(); ++i) {
        const QRect box = pane_->cursor_rect(i).united(pane_->cursor_rect(i + 1));
        seen += image.pixelColor(box.center().x(), box.top() + 1) == mark ? u'm' : u'-';
    }
    QCOMPARE(seen, marked);
}

// The list keeps the focus in the editor, and screen readers meet it as a
// list named "Completions" whose items are the names, the chosen one
// selected. (Its events for the choice need a platform's accessibility,
// which the offscreen one has not: the end-to-end test reads the real tree.)
void MarkupAidsTest::list_is_told_to_screen_readers()
{
    // "h" opens the list with hero and help, and Down chooses the second, so only "help" should be
    // reported as selected.
    set_shown(*pane_, u"<style>.hero{} .help{}</style><p class=\"|"_s);
    press(pane_.get(), u"h{Down}"_s);
    auto *popup = pane_->findChild<CompletionPopup *>();
    QVERIFY(popup && popup->isVisible());
    QVERIFY(pane_->hasFocus());
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(popup);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), u"Completions"_s);
    QCOMPARE(list->role(), QAccessible::List);
    QStringList names;
    QStringList selected;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *item = list->child(i);
        // Only children with the list item role are counted; any other children the list reports
        // are skipped.
        if (item->role() != QAccessible::ListItem)
            continue;
        names << item->text(QAccessible::Name);
        if (item->state().selected)
            selected << item->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList { u"hero"_s, u"help"_s }));
    QCOMPARE(selected, QStringList { u"help"_s });
}

QTEST_MAIN(MarkupAidsTest)
#include "tst_markup_aids.moc"
