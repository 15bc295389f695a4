#pragma once

// Which element of the rendered page a place in the code belongs to, and the
// way back. The page's own DOM is never marked: an element is named by its
// tag name and its place among the elements of that name in document order,
// which the code's start tags and the parsed page both give.

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace pagewright {

// The `ordinal`-th element (from 0) named `name` (lower case) in document order.
struct ElementRef
{
    QString name;
    int ordinal = 0;
    bool operator==(const ElementRef &other) const
    {
        return name == other.name && ordinal == other.ordinal;
    }
};

class ElementMap
{
public:
    ElementMap() = default;
    explicit ElementMap(QStringView text);

    // The innermost element whose start tag or content holds `offset`; the
    // element of a start tag that begins at `offset` counts as holding it.
    std::optional<ElementRef> element_at(qsizetype offset) const;
    // Where the start tag of `element` begins in the code.
    std::optional<qsizetype> start_of(const ElementRef &element) const;

    qsizetype size() const { return qsizetype(elements_.size()); }

private:
    struct Element
    {
        qsizetype start; // the '<' of the start tag
        qsizetype end; // after the end tag, or where the element was closed
        QString name;
        int ordinal;
    };
    std::vector<Element> elements_; // in order of their start tags
};

} // namespace pagewright
