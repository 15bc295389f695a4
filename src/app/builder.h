#pragma once

// The application: the main window's regions, its commands and keys, and
// the wiring of the editor, the files and the snippets.

#include "files/recovery_keeper.h"
#include "text/text_store.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>
#include <optional>
#include <vector>

class QEvent;
class QMimeData;
class QSettings;
class QMenu;
class QMouseEvent;
class QSplitter;
class QTimer;
class QWidget;

namespace pagewright {

class EditorPane;
class ElementMap;
struct ElementRef;
class FindBar;
class LivePreview;
class LineGutter;
class Highlighter;
class PageOnDisk;
class Prompter;
class RecoveryKeeper;
struct AbandonedCopy;
struct DiskLook;
struct PageRead;
struct WriteTarget;

// The application object: owns the main window's contents and holds every
// command as an operation. It wires widgets to commands; the HTML it inserts
// comes from the plain functions in content/, the colouring from editor/.
class ProfessionalHTMLBuilder : public QObject
{
    Q_OBJECT

public:
    using Action = void (ProfessionalHTMLBuilder::*)();

    // `prompter` answers every modal question and starts the browser; without
    // one the real Qt dialogs and the desktop's browser are used.
    explicit ProfessionalHTMLBuilder(QWidget *root, Prompter *prompter = nullptr);
    ~ProfessionalHTMLBuilder() override;

    // A command could not be done for lack of memory: the user is told, and
    // typing goes on.
    void lacked_memory();

    QWidget *root = nullptr;
    QString config_file;
    QString template_; // `template` is a C++ keyword
    EditorPane *text_area = nullptr;
    QMenu *menu = nullptr;
    // Find and replace, along the bottom of the editor pane's cell.
    FindBar *find_bar = nullptr;

    // Start-up and close.
    void load_settings();
    // Writes the settings file and lets the recovery copy go: the window closes.
    void on_closing();
    void setup_ui();

    // Unsaved text: the editor text differs from the text last opened or
    // saved, or, before any open or save, from the page template.
    bool has_unsaved_text() const;
    // Offers, in one question, the copies of unsaved text that programs
    // which stopped without closing left behind.
    void offer_recovery_copies();

    // Tool palette.
    void cat(QWidget *container, const QString &text);
    void btn(QWidget *container, const QString &text, Action action,
        const QString &colour = QStringLiteral("#3e3e42"));

    // Edit commands.
    void inject(const QString &snippet);
    void undo_action();
    void redo_action();
    void reset_code();

    // Colouring.
    void highlight_syntax();

    // Selection context menu.
    void create_context_menu();
    void show_menu(QMouseEvent *event);
    void format_text(const QString &opening, const QString &closing);
    void add_line_break();

    // Fixed snippets.
    void add_form();
    void add_p();
    void add_list();
    void add_radio();
    void add_check();
    void add_hero();

    // Prompted snippets.
    void add_h1();
    void add_h2();
    void add_h3();
    void add_nav();
    void add_img_local();
    void add_footer();
    void add_custom_button();

    // Generated layouts.
    void add_dynamic_pricing();
    void add_table();
    void add_columns();
    void add_plain_columns();
    void add_columns_with_divider();

    // Files and browser.
    void open_file();
    // Opens the page at `path` as open_file() does once the dialog has
    // answered: a file dropped onto the window comes here.
    void open_page(const QString &path);
    void save();
    void preview();
    void open_resource();

    // Keys. The current page is the page whose text the editor shows: the
    // page opened or saved that the text comes from, as undo and redo move
    // across opens and resets. Ctrl+S saves to it without asking, or asks as
    // save() does when there is none.
    void save_to_current_page();
    void go_to_line();
    void zoom_in();
    void zoom_out();
    void zoom_reset();
    // Ctrl+Alt+P: shows or hides the rendered page beside the code.
    void toggle_live_preview();
    // The rendered page, once it has been shown; null before.
    LivePreview *live_preview() const { return live_preview_; }
    // F11: hides or shows the line numbers; the choice is kept for the next
    // start, in the user's settings (not in config.txt).
    void toggle_line_numbers();
    LineGutter *line_numbers = nullptr;
    // The path of the current page, or an empty text when there is none.
    const QString &current_page() const { return page_record().path; }
    // The current page's file or its folder changed on disk: a page whose
    // text here is unchanged is loaded again; otherwise the user is told or
    // asked.
    void page_touched();
    PageOnDisk &page_on_disk() const { return *page_on_disk_; }

    Prompter &prompter() const { return *prompter_; }
    Highlighter &highlighter() const { return *highlighter_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_palette();
    void setup_editor();
    void setup_find();
    void setup_controls();
    void setup_keys();
    // Shows the live preview at start-up when it was shown when the window last closed.
    void restore_live_preview();
    bool load_live_preview();
    void remember_live_preview() const;
    void send_to_preview();
    void point_preview_at_cursor();
    void go_to_element(const std::vector<ElementRef> &chain);
    const ElementMap &element_map();
    // The tooltip of `action`'s button, naming its keys; empty when it has none.
    static QString key_hint(Action action);

    // The editor text read whole when it is unsaved.
    std::optional<QString> unsaved_text() const;
    // The same, read by the recovery copy's thread rather than this one.
    std::optional<RecoveryKeeper::TextTaker> unsaved_text_taker() const;
    bool differs_from_saved(const QString &text) const;
    // The editor text is now what was last opened or saved.
    void mark_saved();
    // Asks about unsaved text before the window closes; true when it may close.
    bool may_close();
    // The save command; true once the page is on disk.
    bool save_page();
    // Ctrl+S; true once the page is on disk.
    bool save_current_page();
    // Writes the editor text to `path`, asking first when it is the current
    // page and its file changed on disk; true once it is on disk.
    bool write_page(const QString &path);
    bool write_text(const QString &path, WriteTarget &target);
    // Tells of or asks about a change on disk to the current page; true when
    // the text is to be written there, as `target` then says. `saving` when
    // a save asks.
    bool settle_change_on_disk(DiskLook &look, bool saving, WriteTarget &target);
    // Puts the page as it reads on disk in place of the text, as one step
    // that undo takes back, keeping the caret and the view where it can.
    void reload_page(PageRead &page);
    // The text just put in by a whole replacement belongs to a page of its
    // own, on disk at `path` (none when empty), saved as `saved` and
    // written with `line_end`.
    void start_page(const QString &path, const QString &line_end, const TextPrint &saved);
    // The title and the file followed on disk follow the current page and
    // whether its text is saved.
    void show_page();
    void restore(AbandonedCopy &found);
    // Tells once per run that copies of the unsaved text cannot be kept.
    void warn_copies_not_kept(const QString &reason);

    std::unique_ptr<Prompter> own_prompter_;
    Prompter *prompter_ = nullptr;
    std::unique_ptr<Highlighter> highlighter_;
    // What the undo history's page numbers stand for: the page at start is
    // 0, each open and reset adds one. A page saved under another name
    // keeps its number, so its earlier texts are saved there too.
    struct PageRecord
    {
        QString path; // none at start and after a reset
        QString line_end; // what saves and previews write
        TextPrint saved; // the text last opened or saved there
    };
    std::vector<PageRecord> pages_;
    const PageRecord &page_record() const;
    PageRecord &page_record();
    QString shown_title_;
    std::unique_ptr<RecoveryKeeper> recovery_;
    std::unique_ptr<PageOnDisk> page_on_disk_;
    bool asking_about_disk_ = false;
    bool asking_to_close_ = false;
    QString dragged_page_; // the page a drag over the window offers
    bool copy_warning_given_ = false;

    LivePreview *live_preview_ = nullptr; // a widget of the window's
    QSplitter *preview_split_ = nullptr;
    bool preview_shown_ = false;
    bool reactivate_on_new_window_ = false;
    QTimer *preview_send_ = nullptr;
    QTimer *preview_point_ = nullptr;
    std::unique_ptr<ElementMap> element_map_;
    qint64 element_map_edit_ = -1; // the edit count the map was built at
};

// The user's choices about the view that outlive a run (the line numbers
// shown or not), in the user's configuration folder; config.txt keeps the
// window's geometry alone.
QSettings view_settings();

// The page that a drop of `data` opens: its first local file, or an empty
// text when it offers none.
QString dropped_page(const QMimeData &data);

// The main window's title with `page`, the current page's path, or with none
// when it is empty, and a mark when its text is not saved.
QString main_window_title(const QString &page, bool unsaved = false);

} // namespace pagewright
