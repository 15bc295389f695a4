#pragma once

// The rendered page, drawn by Qt WebEngine. Each new text is handed to a
// script in a world of its own beside the page's, which parses it as the
// browser parses pages and changes the live page to match; only a change the
// live page cannot take (a script's) loads the page afresh. One text is in
// flight at a time and the newest waits in its place: nothing queues, and the
// caller never waits.

#include "preview/live_preview.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace pagewright {

class PreviewPage;

class WebPreview : public QWidget, public LivePreview
{
    Q_OBJECT

public:
    explicit WebPreview(QWidget *parent);
    ~WebPreview() override;

    QWidget *widget() override { return this; }
    void show_text(const QString &text, const QString &base_folder) override;
    void point_at(const ElementRef &element) override;

private:
    // Sends the newest text or, failing that, the element to point at, when
    // nothing is in flight.
    void pump();
    void load_afresh();
    void loaded(int generation, bool ok);
    void morphed(int generation, bool ok);
    void send_point();
    void start_waiting();
    void not_answering();
    void renderer_gone(const QString &what);
    void heard(const QString &message);
    void tell(const QString &message);
    void end_renderer();

    QWebEngineProfile *profile_ = nullptr;
    PreviewPage *page_ = nullptr;
    QWebEngineView *view_ = nullptr;
    QLabel *notice_ = nullptr;
    QString tag_; // what our world's messages begin with: a secret of this run

    QString latest_; // the newest text given
    QUrl latest_base_;
    std::optional<QString> shown_; // the text the page shows; none before a load
    QUrl shown_base_;
    QString in_flight_;
    bool busy_ = false;
    bool world_has_text_ = false; // our world holds the text shown, for changes to apply to
    int generation_ = 0; // answers from an earlier load or morph are stale
    // The text whose page stopped answering, not tried again until it changes.
    std::optional<QString> stuck_on_;
    bool ending_renderer_ = false;
    int failed_loads_ = 0; // in a row // its end is ours, not a crash
    std::optional<ElementRef> point_;
    QPointF scroll_; // put back after a fresh load

    QTimer pause_; // a script's change loads afresh once typing pauses
    QTimer watchdog_; // a page that does not answer in time is stopped
    QTimer pump_soon_;
};

} // namespace pagewright
