// App: the keyboard's way through the window. Tab visits the controls of a
// page in reading order: rows from top to bottom (controls whose tops lie
// within a few pixels share a row), left to right within a row, and the
// controls inside a box before what follows the box.
#pragma once

#include <QList>

class QTabWidget;
class QWidget;

// The controls below Container that Tab stops at, in reading order.
QList<QWidget*> readingOrder(QWidget* container);
// Makes Tab go from After through Container's controls in reading order;
// returns the last control (After when there is none).
QWidget* chainInReadingOrder(QWidget* after, QWidget* container);
// Ctrl+Tab and Ctrl+Shift+Tab on Window change the page of Pages (to the next
// visible and enabled one) from any control, the grids too (which keep Tab
// for their cells); as the user's change of page, they run its handler.
void addPageShortcuts(QWidget* window, QTabWidget* pages);
