#pragma once

class QTextDocument;

namespace pagewright {

// Applies the colouring of the whole text to a document's layout. Colouring
// is never an edit: it leaves the undo history, the cursor and the view alone.
class Highlighter
{
public:
    explicit Highlighter(QTextDocument *document);

    void recolour();

private:
    QTextDocument *document_;
};

} // namespace pagewright
