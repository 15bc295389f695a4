#pragma once

#include <QString>

namespace pagewright::bench {

// A deterministic page of about `size` characters: the page template with
// its content area filled by snippets of every kind, in turn, until the page
// reaches that size.
QString generated_page(qsizetype size);

} // namespace pagewright::bench
