#include "app/geometry.h"

#include <algorithm>

namespace pagewright {

namespace {

// Beyond these no window system places or sizes a window; a settings file
// holding such numbers is treated as unusable.
constexpr long long max_size = 32767;
constexpr long long max_coordinate = 1000000;

// The desktop's title bar is unknown until the window is shown; this is a
// slim one's height, measured down from the frame's top edge.
constexpr int title_bar_height = 24;

// Reads an optionally signed run of ASCII digits at `pos`, advancing it.
std::optional<long long> read_number(QStringView text, qsizetype &pos, bool allow_sign)
{
    bool negative = false;
    if (allow_sign && pos < text.size() && text[pos] == u'-') {
        negative = true;
        ++pos;
    }
    const qsizetype start = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        if (value > max_coordinate)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<WindowGeometry> parse_geometry(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const auto width = read_number(text, pos, false);
    if (!width || pos >= text.size() || text[pos] != u'x')
        return std::nullopt;
    ++pos;
    const auto height = read_number(text, pos, false);
    if (!height || *width < 1 || *height < 1 || *width > max_size || *height > max_size)
        return std::nullopt;

    WindowGeometry g;
    g.width = int(*width);
    g.height = int(*height);
    if (pos == text.size())
        return g;

    if (text[pos] != u'+')
        return std::nullopt;
    ++pos;
    const auto x = read_number(text, pos, true);
    if (!x || pos >= text.size() || text[pos] != u'+')
        return std::nullopt;
    ++pos;
    const auto y = read_number(text, pos, true);
    if (!y || pos != text.size())
        return std::nullopt;
    g.has_position = true;
    g.x = int(*x);
    g.y = int(*y);
    return g;
}

QString format_geometry(const WindowGeometry &g)
{
    QString text = QStringLiteral("%1x%2").arg(g.width).arg(g.height);
    if (g.has_position)
        text += QStringLiteral("+%1+%2").arg(g.x).arg(g.y);
    return text;
}

WindowGeometry fit_to_screens(const WindowGeometry &geometry, const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return geometry;
    QRect area = areas.first();
    // A window with no position is placed by the desktop, which keeps it reachable.
    bool reachable = !geometry.has_position;
    if (geometry.has_position) {
        const QRect window(geometry.x, geometry.y, geometry.width, geometry.height);
        const QRect title_bar(geometry.x, geometry.y, geometry.width, title_bar_height);
        qint64 most = 0;
        for (const QRect &candidate : areas) {
            reachable = reachable || candidate.intersects(title_bar);
            const QRect overlap = candidate.intersected(window);
            const qint64 size = qint64(overlap.width()) * overlap.height();
            if (size > most) {
                most = size;
                area = candidate;
            }
        }
    }
    const bool too_large = geometry.width > area.width() || geometry.height > area.height();
    if (reachable && !too_large)
        return geometry;

    WindowGeometry fitted = geometry;
    fitted.width = std::min(geometry.width, area.width());
    fitted.height = std::min(geometry.height, area.height());
    if (geometry.has_position) {
        fitted.x = std::clamp(geometry.x, area.left(), area.left() + area.width() - fitted.width);
        fitted.y = std::clamp(geometry.y, area.top(), area.top() + area.height() - fitted.height);
    }
    return fitted;
}

} // namespace pagewright
