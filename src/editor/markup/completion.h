#pragma once

// What may be completed at the caret, and the names to offer: the class names
// that a page's own style elements define, HTML's element names, and the
// attribute names of an element.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pagewright::markup {

enum class CompletionKind {
    none,
    class_name, // in the value of a class attribute
    element_name, // just after "<", in the name of a start tag
    attribute_name // in a start tag, where an attribute name goes
};

struct Completion
{
    CompletionKind kind = CompletionKind::none;
    qsizetype prefix_start = 0; // the typed part of the name runs from here to the caret
    QString element; // the start tag's element, for attribute names
};

// What the caret completes in `text`, a stretch that starts in plain text
// (see Tokenizer) and that holds what stands before the caret.
Completion completion_at(QStringView text, qsizetype caret);

// The classes that the selectors of the style elements in `text` name, each
// once, in order; comments, declarations and at-rule preludes are skipped.
QStringList style_classes(QStringView text);

// HTML's element names, in order.
const QStringList &element_names();
// The attributes that `element` may carry, its own and the global ones, in order.
QStringList attribute_names(QStringView element);

// The names that start with `prefix` (ASCII case ignored), in their order.
QStringList names_starting(const QStringList &names, QStringView prefix);

} // namespace pagewright::markup
