#include "engine/web_preview.h"

#include "preview/update_plan.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <csignal>
#include <unistd.h>

namespace pagewright {

namespace {

// How long the page may take to answer before it counts as stopped.
constexpr int answer_time_ms = 5000;
// A change inside a script loads the page afresh once typing pauses this long.
constexpr int typing_pause_ms = 600;

// `text` as a JavaScript string literal.
QString js_literal(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The page's scripts may not read the user's files: of the local files, only
// what a page shows (its style sheets, scripts, images, fonts and media)
// loads, never a fetch, an XMLHttpRequest, a frame or a worker.
class RequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme() != QLatin1String("file"))
            return;
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        case QWebEngineUrlRequestInfo::ResourceTypeScript:
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            return;
        default:
            info.block(true);
        }
    }
};

} // namespace

// Refuses everything a page might do beyond showing itself: leaving for
// another address, opening windows, dialogs that would stop the program.
class PreviewPage : public QWebEnginePage
{
public:
    PreviewPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
    }

    std::function<void(const QString &)> on_message;
    // The next main-frame navigation is the program's own load.
    void expect_load() { expecting_load_ = true; }

protected:
    bool acceptNavigationRequest(const QUrl &, NavigationType, bool main_frame) override
    {
        if (!main_frame)
            return true;
        const bool ours = expecting_load_;
        expecting_load_ = false;
        return ours;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override { }
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (on_message)
            on_message(message);
    }

private:
    bool expecting_load_ = false;
};

WebPreview::WebPreview(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Live preview"));
    tag_ = QUuid::createUuid().toString(QUuid::WithoutBraces) + u':';

    // Off the record: nothing of the page is kept on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setUrlRequestInterceptor(new RequestGuard(profile_));
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
        [](QWebEngineDownloadRequest *download) { download->cancel(); });
    QWebEngineSettings *settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // A fresh load must not take the keyboard from the code.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    page_ = new PreviewPage(profile_, this);
    page_->on_message = [this](const QString &message) { heard(message); };

    QFile source(QStringLiteral(":/pagewright/page_world.js"));
    source.open(QIODevice::ReadOnly);
    QWebEngineScript world;
    world.setName(QStringLiteral("pagewright"));
    world.setSourceCode(QString::fromUtf8(source.readAll())
                            .replace(QLatin1String("PAGEWRIGHT_TAG"), tag_));
    world.setInjectionPoint(QWebEngineScript::DocumentCreation);
    world.setWorldId(QWebEngineScript::ApplicationWorld);
    world.setRunsOnSubFrames(false);
    page_->scripts().insert(world);

    connect(page_, &QWebEnginePage::loadFinished, this,
        [this](bool ok) { loaded(generation_, ok); });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status == QWebEnginePage::NormalTerminationStatus)
                return;
            // Ended by not_answering(), which has said why: the page can be
            // loaded again now.
            if (ending_renderer_) {
                ending_renderer_ = false;
                pump();
                return;
            }
            renderer_gone(status == QWebEnginePage::KilledTerminationStatus
                    ? QStringLiteral("the page's renderer was ended")
                    : QStringLiteral("the page's renderer crashed"));
        });
    connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
        [this](const QUrl &origin, QWebEnginePage::Feature feature) {
            page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    connect(page_, &QWebEnginePage::fullScreenRequested, this,
        [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::fileSystemAccessRequested, this,
        [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::registerProtocolHandlerRequested, this,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });

    // Not a child of ours: a window made for the first time with it among
    // its descendants would be made for OpenGL too.
    host_ = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    host_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    // Made for OpenGL from the start, so that the engine's view does not
    // have the window made afresh.
    (new QOpenGLWidget(host_))->hide();
    view_ = new QWebEngineView(host_);
    view_->setPage(page_);
    auto *host_column = new QVBoxLayout(host_);
    host_column->setContentsMargins(0, 0, 0, 0);
    host_column->addWidget(view_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);

    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral(
        "QLabel { background: #fff3cd; color: #664d03; padding: 6px; border-bottom: 1px solid #e0c36a; }"));
    notice_->hide();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(notice_);
    host_->installEventFilter(this);
    embed_host();

    // The engine moves the keyboard to the page when it makes the page's
    // widget afresh (after a renderer ended); only a click gives it the page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!now || !host_->isAncestorOf(now) || !old || host_->isAncestorOf(old)
            || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        QTimer::singleShot(0, old, [old] { old->setFocus(Qt::OtherFocusReason); });
    });
    pause_.setSingleShot(true);
    pause_.setInterval(typing_pause_ms);
    connect(&pause_, &QTimer::timeout, this, [this] {
        if (!busy_)
            load_afresh();
    });
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(answer_time_ms);
    connect(&watchdog_, &QTimer::timeout, this, &WebPreview::not_answering);
    pump_soon_.setSingleShot(true);
    pump_soon_.setInterval(0);
    connect(&pump_soon_, &QTimer::timeout, this, &WebPreview::pump);
}

WebPreview::~WebPreview()
{
    // The window closes at once, whatever the page is doing.
    disconnect(page_, nullptr, this, nullptr);
    end_renderer();
    // The page goes before the profile it was made with.
    delete view_;
    delete page_;
    delete host_;
}

void WebPreview::embed_host()
{
    host_->winId();
    QWindow *window = host_->windowHandle();
    auto *container = QWidget::createWindowContainer(window, this);
    // The keyboard stays where the user put it; a click in the page is
    // carried back to the code without it.
    container->setFocusPolicy(Qt::NoFocus);
    if (container_) {
        column_->replaceWidget(container_, container);
        // The window it held is gone already.
        container_->deleteLater();
    } else {
        column_->addWidget(container, 1);
    }
    container_ = container;
    container_->installEventFilter(this);
    container_->show();
    host_->show();
}

bool WebPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The engine's view, added to the window, makes it afresh for OpenGL.
    if (watched == host_ && event->type() == QEvent::WinIdChange && container_
        && host_->internalWinId() != 0) {
        QTimer::singleShot(0, this, [this] {
            if (host_->internalWinId() != 0)
                embed_host();
        });
    }
    // The page's window follows the pane (the container moves the window,
    // not the widget it belongs to).
    if (watched == container_ && event->type() == QEvent::Resize)
        host_->setGeometry(QRect(QPoint(0, 0), container_->size()));
    return QWidget::eventFilter(watched, event);
}

void WebPreview::show_text(const QString &text, const QString &base_folder)
{
    latest_ = text;
    latest_base_ = QUrl::fromLocalFile(base_folder + u'/');
    pump();
}

void WebPreview::point_at(const ElementRef &element)
{
    point_ = element;
    pump_soon_.start();
}

void WebPreview::pump()
{
    // A page loaded before the stopped renderer is gone would be given to it.
    if (busy_ || ending_renderer_)
        return;
    if (stuck_on_) {
        if (latest_ == *stuck_on_)
            return;
        stuck_on_.reset();
        failed_loads_ = 0;
    }
    if (!shown_ || latest_base_ != shown_base_) {
        pause_.stop();
        load_afresh();
        return;
    }
    switch (plan_update(*shown_, latest_)) {
    case PreviewUpdate::none:
        send_point();
        return;
    case PreviewUpdate::reload:
        pause_.start();
        return;
    case PreviewUpdate::in_place:
        break;
    }
    pause_.stop();
    busy_ = true;
    in_flight_ = latest_;
    const int generation = ++generation_;
    // After the first change of a load, only the stretch that differs travels.
    QString call;
    if (world_has_text_) {
        const ChangedStretch change = changed_stretch(*shown_, in_flight_);
        call = QStringLiteral("window.pagewright.patch(%1, %2, %3, ")
                   .arg(shown_->size())
                   .arg(change.head)
                   .arg(change.tail)
            + js_literal(in_flight_.sliced(change.head, in_flight_.size() - change.tail - change.head))
            + u')';
    } else {
        call = QStringLiteral("window.pagewright.morph(") + js_literal(in_flight_) + u')';
    }
    if (point_) {
        call += QStringLiteral(", window.pagewright.point(%1, %2)")
                    .arg(js_literal(point_->name))
                    .arg(point_->ordinal);
        point_.reset();
    }
    call = u'(' + call + QStringLiteral(", true)");
    QPointer<WebPreview> self(this);
    page_->runJavaScript(call, QWebEngineScript::ApplicationWorld,
        [self, generation](const QVariant &result) {
            if (self)
                self->morphed(generation, result.toBool());
        });
    start_waiting();
}

void WebPreview::load_afresh()
{
    if (shown_)
        scroll_ = page_->scrollPosition();
    busy_ = true;
    world_has_text_ = false;
    in_flight_ = latest_;
    shown_base_ = latest_base_;
    ++generation_;
    page_->expect_load();
    page_->setHtml(in_flight_, latest_base_);
    start_waiting();
}

void WebPreview::loaded(int generation, bool ok)
{
    if (!busy_ || generation != generation_)
        return;
    if (!ok) {
        // A load stopped by a script that never ends also ends so: the page
        // is asked for an answer, which the watchdog waits for.
        QPointer<WebPreview> self(this);
        start_waiting();
        page_->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
            [self, generation](const QVariant &) {
                if (!self || generation != self->generation_)
                    return;
                self->watchdog_.stop();
                self->busy_ = false;
                // A load cut short by the engine is tried once more.
                if (self->failed_loads_++ == 0) {
                    self->load_afresh();
                    return;
                }
                self->tell(QStringLiteral("The page could not be shown."));
                self->stuck_on_ = self->in_flight_;
                self->shown_.reset();
                self->pump();
            });
        return;
    }
    watchdog_.stop();
    busy_ = false;
    failed_loads_ = 0;
    notice_->hide();
    shown_ = in_flight_;
    if (!scroll_.isNull()) {
        page_->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)")
                                 .arg(scroll_.x())
                                 .arg(scroll_.y()),
            QWebEngineScript::ApplicationWorld);
    }
    pump();
}

void WebPreview::morphed(int generation, bool ok)
{
    if (generation != generation_)
        return;
    watchdog_.stop();
    busy_ = false;
    notice_->hide();
    world_has_text_ = ok;
    if (ok)
        shown_ = in_flight_;
    else
        shown_.reset(); // our world is not there, or lost the text: start afresh
    pump();
}

void WebPreview::send_point()
{
    if (!point_)
        return;
    page_->runJavaScript(QStringLiteral("window.pagewright.point(%1, %2)")
                             .arg(js_literal(point_->name))
                             .arg(point_->ordinal),
        QWebEngineScript::ApplicationWorld);
    point_.reset();
}

void WebPreview::start_waiting() { watchdog_.start(); }

void WebPreview::not_answering()
{
    if (!busy_)
        return;
    stuck_on_ = in_flight_;
    tell(QStringLiteral("The page does not answer (a script that never ends?), so it was stopped. "
                        "The preview comes back with the next change."));
    busy_ = false;
    shown_.reset();
    ++generation_;
    ending_renderer_ = page_->renderProcessPid() > 0;
    end_renderer();
}

void WebPreview::renderer_gone(const QString &what)
{
    stuck_on_ = busy_ ? in_flight_ : shown_.value_or(latest_);
    watchdog_.stop();
    busy_ = false;
    shown_.reset();
    ++generation_;
    tell(QStringLiteral("The preview stopped: %1. It comes back with the next change.").arg(what));
}

void WebPreview::end_renderer()
{
    const qint64 pid = page_->renderProcessPid();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

void WebPreview::tell(const QString &message)
{
    notice_->setText(message);
    notice_->show();
}

void WebPreview::heard(const QString &message)
{
    if (!message.startsWith(tag_))
        return;
    const QJsonObject said = QJsonDocument::fromJson(message.mid(tag_.size()).toUtf8()).object();
    if (said.contains(QLatin1String("clicked"))) {
        std::vector<ElementRef> chain;
        for (const QJsonValue &step : said.value(QLatin1String("clicked")).toArray()) {
            const QJsonArray pair = step.toArray();
            chain.push_back({ pair.at(0).toString(), pair.at(1).toInt() });
        }
        if (on_element_clicked && !chain.empty())
            on_element_clicked(chain);
    }
    if (said.contains(QLatin1String("link")) && on_link)
        on_link(said.value(QLatin1String("link")).toString());
}

} // namespace pagewright

// The engine sets up the OpenGL context it shares with the window when it is
// linked into the program; loaded later, as here, it is asked to do so.
// Exported by QtWebEngineCore for that purpose, though not in its headers.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

extern "C" Q_DECL_EXPORT pagewright::LivePreview *pagewright_create_live_preview(QWidget *parent)
{
    static const bool initialized = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(initialized);
    // The engine refuses to start its sandbox for root (CI, containers).
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new pagewright::WebPreview(parent);
}
