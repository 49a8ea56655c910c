// App: the keyboard's way through the window. Tab visits the controls of a
// page in reading order: rows from top to bottom (controls whose tops lie
// within a few pixels share a row), left to right within a row, and the
// controls inside a box before what follows the box.
#pragma once

#include <QList>

class QWidget;

// The controls below Container that Tab stops at, in reading order.
QList<QWidget*> readingOrder(QWidget* container);
// Makes Tab go from After through Container's controls in reading order;
// returns the last control (After when there is none).
QWidget* chainInReadingOrder(QWidget* after, QWidget* container);
