#pragma once

// The rendered page beside the code. The engine that renders it lives in a
// module of its own, loaded the first time the page is shown, so that a
// window that never shows it neither starts nor maps the engine. This is all
// the program sees of it.

#include "preview/element_map.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace pagewright {

class LivePreview
{
public:
    virtual ~LivePreview() = default;

    // The widget to place in the window; it belongs to the caller's parent.
    virtual QWidget *widget() = 0;

    // The code as it stands, and the folder its relative addresses resolve
    // against. Returns at once: the page follows when the engine is ready,
    // and a newer text given meanwhile replaces an older one not yet shown.
    virtual void show_text(const QString &text, const QString &base_folder) = 0;
    // Outlines `element` and scrolls it into view, once the page shows the
    // latest text; nothing for an empty name.
    virtual void point_at(const ElementRef &element) = 0;

    // A click on an element of the page: the element, then the elements
    // around it, innermost first (the page may hold elements the code has no
    // tag for, such as a table's implied body).
    std::function<void(const std::vector<ElementRef> &)> on_element_clicked;
    // A link followed in the page, to be shown in the desktop's browser.
    std::function<void(const QString &address)> on_link;
};

// The module's one entry point, resolved by name.
using CreateLivePreview = LivePreview *(*)(QWidget *parent);
inline constexpr const char create_live_preview_symbol[] = "pagewright_create_live_preview";

} // namespace pagewright
