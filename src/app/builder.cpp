#include "app/builder.h"

#include "app/geometry.h"
#include "app/highlight_colours.h"
#include "app/prompter.h"
#include "content/page_template.h"
#include "files/file_io.h"
#include "files/page_file.h"
#include "files/page_on_disk.h"
#include "files/recovery_copy.h"
#include "files/recovery_keeper.h"
#include "preview/element_map.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"
#include "view/line_gutter.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace pagewright {

namespace {

const QString window_title = QStringLiteral("Pagewright 1.00 - https://pagewright.example");

// Fitted to the screens first: a stored size larger than the screen would
// cost the machine a window it cannot show, and a title bar on no screen
// would leave a window that nobody can see or move. A window the user left
// partly off the screen is kept where it was.
void apply_geometry(QWidget *window, const WindowGeometry &stored)
{
    QList<QRect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    const WindowGeometry g = fit_to_screens(stored, areas);
    window->resize(g.width, g.height);
    if (g.has_position)
        window->move(g.x, g.y);
}

} // namespace

QSettings view_settings()
{
    // Named each time: the folder follows XDG_CONFIG_HOME as it is now.
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/pagewright/view.conf"),
        QSettings::IniFormat);
}

QString dropped_page(const QMimeData &data)
{
    if (!data.hasUrls())
        return QString();
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

QString main_window_title(const QString &page, bool unsaved)
{
    QString title = window_title;
    if (!page.isEmpty())
        title += QStringLiteral(" — ") + QFileInfo(page).fileName();
    if (unsaved)
        title += QStringLiteral(" *");
    return title;
}

ProfessionalHTMLBuilder::ProfessionalHTMLBuilder(QWidget *root_window, Prompter *prompter)
    : root(root_window)
{
    if (!prompter) {
        own_prompter_ = std::make_unique<QtPrompter>(root);
        prompter = own_prompter_.get();
    }
    prompter_ = prompter;

    root->setWindowTitle(main_window_title(QString()));
    config_file = QStringLiteral("config.txt");
    pages_.push_back(PageRecord { QString(), native_line_end(), TextPrint {} });
    // Applied before any region exists, so a stored size wins over what the
    // regions ask for.
    load_settings();

    auto *grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    // The window may be made as small as the user likes; the regions are then
    // cut off rather than the window held at their smallest size.
    grid->setSizeConstraint(QLayout::SetNoConstraint);

    root->installEventFilter(this);
    // A file dragged from a file manager onto the window opens as Ctrl+O does.
    root->setAcceptDrops(true);
    template_ = page_template();
    setup_ui();
    create_context_menu();
    highlight_syntax();
    setup_keys();
    restore_live_preview();
    // Typing goes into the page from the start; the buttons never take the
    // focus from it.
    text_area->setFocus();

    page_on_disk_ = std::make_unique<PageOnDisk>();
    connect(
        page_on_disk_.get(), &PageOnDisk::touched, this, &ProfessionalHTMLBuilder::page_touched);
    mark_saved();
    text_area->document().watch_steps(this, [this] { show_page(); });
    recovery_
        = std::make_unique<RecoveryKeeper>(recovery_folder(), [this] { return unsaved_text_taker(); });
    text_area->document().watch(
        WatchOrder::listener, recovery_.get(), [this](const TextChange &) { recovery_->edited(); });
    connect(recovery_.get(), &RecoveryKeeper::failed, this,
        &ProfessionalHTMLBuilder::warn_copies_not_kept);
    // Runs once the event loop does, after the entry point has shown the
    // window, so that the question stands over it.
    QTimer::singleShot(0, this, &ProfessionalHTMLBuilder::offer_recovery_copies);
}

ProfessionalHTMLBuilder::~ProfessionalHTMLBuilder() = default;

void ProfessionalHTMLBuilder::load_settings()
{
    QFileInfo info(config_file);
    if (!info.exists()) {
        apply_geometry(root, default_geometry);
        return;
    }
    // Never a pipe or a device: the window must open whatever took the name.
    // The geometry takes one short line; a file far longer than that, or one
    // that changes while it is read, is not a settings file.
    const std::optional<QByteArray> bytes = read_regular_file(config_file, 64 * 1024).bytes;
    if (!bytes) {
        apply_geometry(root, default_geometry);
        return;
    }
    const QString text = QString::fromLocal8Bit(*bytes).trimmed();
    if (text.isEmpty())
        return; // the window takes the size its regions ask for
    apply_geometry(root, parse_geometry(text).value_or(default_geometry));
}

void ProfessionalHTMLBuilder::on_closing()
{
    WindowGeometry g;
    g.width = root->width();
    g.height = root->height();
    g.has_position = true;
    g.x = root->frameGeometry().x();
    g.y = root->frameGeometry().y();

    // The outcome is not examined: a settings file that cannot be written must
    // not keep the window open. Nor does the close wait for the disk: a
    // geometry lost in a power failure costs nothing.
    write_whole_file(config_file, format_geometry(g).toLatin1(), Flush::left_to_system);
    if (live_preview_)
        remember_live_preview();
    if (recovery_) {
        // With nothing unsaved, a copy on its way to the disk is no reason to
        // keep the window: it goes as soon as the worker is done with it.
        if (!has_unsaved_text())
            recovery_->forget();
        recovery_->finish();
    }
}

bool ProfessionalHTMLBuilder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == root && event->type() == QEvent::WinIdChange && reactivate_on_new_window_) {
        reactivate_on_new_window_ = false;
        QTimer::singleShot(0, root, [this] { root->activateWindow(); });
    }
    if (watched == root && event->type() == QEvent::Close) {
        // A second request while the question is up waits for its answer.
        if (asking_to_close_) {
            event->ignore();
            return true;
        }
        asking_to_close_ = true;
        const bool closing = may_close();
        asking_to_close_ = false;
        if (!closing) {
            event->ignore();
            return true;
        }
        on_closing();
        // The close goes ahead: the window hides and the event loop returns.
        return false;
    }
    if (watched == root
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        dragged_page_ = dropped_page(*drag->mimeData());
        if (!dragged_page_.isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (watched == root && event->type() == QEvent::DragLeave)
        dragged_page_.clear();
    if (watched == root && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        QString path = dropped_page(*drop->mimeData());
        // Over X11, Qt 6.4 may read nothing from another program's drop that
        // it read while the drag moved: the page seen then is the one dropped.
        if (path.isEmpty())
            path = std::exchange(dragged_page_, QString());
        if (path.isEmpty())
            return false;
        drop->acceptProposedAction();
        // Opened once the drop is over: its questions and warnings must not
        // hold up the program the file came from.
        QTimer::singleShot(0, this, [this, path] { open_page(path); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProfessionalHTMLBuilder::setup_ui()
{
    setup_palette();
    setup_editor();
    setup_find();
    setup_controls();
}

void ProfessionalHTMLBuilder::setup_editor()
{
    auto *grid = static_cast<QGridLayout *>(root->layout());
    text_area = new EditorPane(root);
    grid->addWidget(text_area, 0, 1);

    // An ordinary insertion, so that it is the first step of the undo history.
    text_area->insert_at_cursor(template_);

    connect(text_area, &EditorPane::menuRequested, this, &ProfessionalHTMLBuilder::show_menu);

    // The pane asks for the colours of what it paints.
    highlighter_ = std::make_unique<Highlighter>(text_area->document());
    connect(highlighter_.get(), &Highlighter::recoloured, text_area, &EditorPane::colours_changed);
    text_area->set_text_colours(highlight_colours(highlighter_.get()));

    line_numbers = new LineGutter(text_area);
}

} // namespace pagewright
