// pagewright-ranges FILE: prints the colour ranges of FILE's text, one
// "CLASS START END" a line, offsets in Unicode code points.

#include "syntax/ranges_listing.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: pagewright-ranges FILE\n", stderr);
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "pagewright-ranges: %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    const std::optional<QByteArray> listing = pagewright::ranges_listing(file.readAll());
    if (!listing) {
        std::fprintf(stderr, "pagewright-ranges: %s: not valid UTF-8\n", argv[1]);
        return 1;
    }
    std::fwrite(listing->constData(), 1, static_cast<size_t>(listing->size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
