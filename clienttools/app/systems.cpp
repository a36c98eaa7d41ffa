/*
 * Copies the short keys and the display names of kImagingSystems into two lists, so index i of one
 * matches index i of the other.
 */
#include "app/systems.h"

namespace clienttools {

QStringList imagingShortNames() {
    QStringList names;
    for (const auto& system : kImagingSystems)
        names.append(QString::fromUtf16(system.shortKey));
    return names;
}

QStringList imagingLongNames() {
    QStringList names;
    for (const auto& system : kImagingSystems)
        names.append(QString::fromUtf16(system.longName));
    return names;
}

} // namespace clienttools
