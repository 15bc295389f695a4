#include "app/builder.h"

#include "app/prompter.h"
#include "preview/element_map.h"
#include "preview/live_preview.h"
#include "preview/update_plan.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace pagewright {

namespace {

const QString shown_key = QStringLiteral("live_preview/shown");
const QString split_key = QStringLiteral("live_preview/splitter");
const QString module_name = QStringLiteral("libpagewright-preview.so");

// Kept apart from config.txt, whose one line is the window's geometry:
// $XDG_CONFIG_HOME/pagewright/pagewright.ini.
QSettings preview_settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pagewright"),
        QStringLiteral("pagewright"));
}

// The engine's module: beside the program in the build folder, under the
// library folder once installed.
CreateLivePreview load_module(QString &error)
{
    static QLibrary module;
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList places = { here + u'/' + module_name,
        QDir::cleanPath(here + QStringLiteral("/" PAGEWRIGHT_PREVIEW_MODULE_FOLDER "/"))
            + u'/' + module_name };
    for (const QString &path : places) {
        if (!QFileInfo::exists(path))
            continue;
        module.setFileName(path);
        if (auto create = reinterpret_cast<CreateLivePreview>(
                module.resolve(create_live_preview_symbol)))
            return create;
        error = module.errorString();
        return nullptr;
    }
    error = QStringLiteral("%1 is not in %2").arg(module_name, places.join(QStringLiteral(" or ")));
    return nullptr;
}

} // namespace

void ProfessionalHTMLBuilder::restore_live_preview()
{
    if (preview_settings().value(shown_key, false).toBool())
        toggle_live_preview();
}

bool ProfessionalHTMLBuilder::load_live_preview()
{
    QString error;
    const CreateLivePreview create = load_module(error);
    if (!create) {
        prompter().warn_in_passing(QStringLiteral("Live preview"),
            QStringLiteral("The live preview cannot be shown: %1").arg(error));
        return false;
    }

    // The editor's cell gets a splitter: the code on the left, the page on the right.
    auto *cell = text_area->parentWidget();
    auto *column = static_cast<QVBoxLayout *>(cell->layout());
    preview_split_ = new QSplitter(Qt::Horizontal, cell);
    preview_split_->setChildrenCollapsible(false);
    column->replaceWidget(text_area, preview_split_);
    preview_split_->addWidget(text_area);
    // Shown now rather than by the layout later, so the focus can come back at once.
    preview_split_->show();
    text_area->show();
    live_preview_ = create(preview_split_);
    preview_split_->addWidget(live_preview_->widget());
    preview_split_->setStretchFactor(0, 1);
    preview_split_->setStretchFactor(1, 1);
    const QByteArray split = preview_settings().value(split_key).toByteArray();
    if (split.isEmpty() || !preview_split_->restoreState(split)) {
        const int half = std::max(1, cell->width() / 2);
        preview_split_->setSizes({ half, half });
    }

    live_preview_->on_element_clicked
        = [this](const std::vector<ElementRef> &chain) { go_to_element(chain); };
    live_preview_->on_link = [this](const QString &address) { prompter().open_browser(address); };

    // Sent once the event loop is free, after the keystroke's own paint: the
    // code is drawn first, the page follows.
    preview_send_ = new QTimer(this);
    preview_send_->setSingleShot(true);
    preview_send_->setInterval(0);
    connect(preview_send_, &QTimer::timeout, this, &ProfessionalHTMLBuilder::send_to_preview);
    text_area->document().watch(WatchOrder::listener, preview_send_, [this](const TextChange &) {
        if (preview_shown_)
            preview_send_->start();
    });
    // The caret's element is looked up once the caret rests a moment, so
    // that typing on a large page does not pay for it at every key.
    preview_point_ = new QTimer(this);
    preview_point_->setSingleShot(true);
    preview_point_->setInterval(30);
    connect(preview_point_, &QTimer::timeout, this,
        &ProfessionalHTMLBuilder::point_preview_at_cursor);
    connect(text_area, &EditorPane::cursor_moved, preview_point_, [this] {
        if (preview_shown_)
            preview_point_->start();
    });
    connect(preview_split_, &QSplitter::splitterMoved, this,
        [this] { preview_settings().setValue(split_key, preview_split_->saveState()); });
    return true;
}

void ProfessionalHTMLBuilder::toggle_live_preview()
{
    // The pane takes the keyboard only when the user clicks into it.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (!live_preview_) {
        if (!load_live_preview())
            return;
        // The engine draws through OpenGL, for which the window is made
        // afresh once the page is first drawn; the new window is made
        // active again if the old one was (see eventFilter).
        reactivate_on_new_window_ = root->isActiveWindow();
    }
    preview_shown_ = !preview_shown_;
    live_preview_->widget()->setVisible(preview_shown_);
    if (focus && focus->isVisible())
        focus->setFocus();
    else if (!preview_shown_)
        text_area->setFocus();
    if (preview_shown_) {
        send_to_preview();
        point_preview_at_cursor();
    }
    remember_live_preview();
}

void ProfessionalHTMLBuilder::remember_live_preview() const
{
    QSettings settings = preview_settings();
    settings.setValue(shown_key, preview_shown_);
    if (preview_split_)
        settings.setValue(split_key, preview_split_->saveState());
}

void ProfessionalHTMLBuilder::send_to_preview()
{
    if (!preview_shown_)
        return;
    live_preview_->show_text(
        text_area->whole_text(), preview_base_folder(current_page(), QDir::currentPath()));
}

const ElementMap &ProfessionalHTMLBuilder::element_map()
{
    if (!element_map_ || element_map_edit_ != text_area->edit_count()) {
        element_map_ = std::make_unique<ElementMap>(text_area->whole_text());
        element_map_edit_ = text_area->edit_count();
    }
    return *element_map_;
}

void ProfessionalHTMLBuilder::point_preview_at_cursor()
{
    if (!preview_shown_)
        return;
    live_preview_->point_at(
        element_map().element_at(text_area->cursor_position()).value_or(ElementRef {}));
}

void ProfessionalHTMLBuilder::go_to_element(const std::vector<ElementRef> &chain)
{
    for (const ElementRef &element : chain) {
        if (const std::optional<qsizetype> start = element_map().start_of(element)) {
            text_area->set_selection(*start, *start);
            text_area->viewport()->update();
            return;
        }
    }
}

} // namespace pagewright
