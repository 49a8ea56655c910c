// What a screen reader hears of a widget: its accessible name and, after a
// bar, its accessible description ("K at 14:23:05 | Measured value's unit
// and time").
#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

inline QString heard(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("<not accessible>");
    return face->text(QAccessible::Name) + QStringLiteral(" | ") +
           face->text(QAccessible::Description);
}
