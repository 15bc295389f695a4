#include "editor/highlighter.h"

#include "app/builder.h"

namespace pagewright {

Highlighter::Highlighter(QTextDocument *document)
    : document_(document)
{
}

void Highlighter::recolour()
{
}

void ProfessionalHTMLBuilder::highlight_syntax()
{
    if (highlighter_)
        highlighter_->recolour();
}

} // namespace pagewright
