/*
 * Looks up a reply field by index, throwing ConversionError when it is out of range.
 */
#include "Errors.h"

#include <QStringList>

QString fieldAt(const QStringList& fields, int index)
{
    if (index < 0 || index >= fields.size())
        throw ConversionError(
            QStringLiteral("Reply field %1 missing (%2 fields)").arg(index).arg(fields.size()));
    return fields.at(index);
}
