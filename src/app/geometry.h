#pragma once

// The window's size and place as the settings file writes them.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringView>

#include <optional>

namespace pagewright {

// A window geometry in the settings file's form, "WIDTHxHEIGHT+X+Y" or
// "WIDTHxHEIGHT": the size is the content area's, the position the outer
// frame's.
struct WindowGeometry
{
    int width = 0;
    int height = 0;
    bool has_position = false;
    int x = 0;
    int y = 0;

    friend bool operator==(const WindowGeometry &a, const WindowGeometry &b)
    {
        return a.width == b.width && a.height == b.height && a.has_position == b.has_position
            && (!a.has_position || (a.x == b.x && a.y == b.y));
    }
};

inline constexpr WindowGeometry default_geometry { 1450, 950, false, 0, 0 };

// Parses the text with white space around it ignored. Nothing for anything
// that is not one of the two forms, or whose numbers no window could have.
std::optional<WindowGeometry> parse_geometry(QStringView text);

// "1450x950+120+40"; a negative coordinate is written "+-10".
QString format_geometry(const WindowGeometry &geometry);

// Fits `geometry` to the screens, given as their available areas with the
// primary screen's first, where the user could not otherwise reach or see
// the window: a window larger than its screen, or one whose title bar lies on
// no screen, is made no larger than the screen it overlaps most (else the
// primary one) and moved only as far as it must to lie wholly on it. Any
// other window, partly off the screens or not, keeps its geometry. A size
// alone is capped by the primary screen and keeps having no position.
WindowGeometry fit_to_screens(const WindowGeometry &geometry, const QList<QRect> &areas);

} // namespace pagewright
