/*
 * Writes counts with comma grouping in US English, whatever the system locale.
 */
#include "find/count_text.h"

#include <QLocale>

namespace pagewright {

QString grouped_count(qsizetype count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(count));
}

} // namespace pagewright
