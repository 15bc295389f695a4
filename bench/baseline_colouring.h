#pragma once

class QTextDocument;

namespace pagewright::bench {

// Colouring done the straightforward way, to measure against: the patterns
// through QRegularExpression, then every block given its formats again and
// laid out again, as a QSyntaxHighlighter would do.
void recolour_straightforwardly(QTextDocument *document);

} // namespace pagewright::bench
