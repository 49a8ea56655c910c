// App: the main window's controls on a canvas in a scroll area. The canvas is
// at least the design size (a smaller window scrolls it); a larger window
// gives the room to the pages (their grid, memo or trace) and to the reply
// list's height, and moves the status panel, Exit and the status line down.
#pragma once

#include "PageStretch.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QScrollArea;
class QWidget;

class WindowCanvas : public QObject {
public:
    // Puts Window's controls, as they stand, on the canvas. Pages take the
    // extra room; Side (at the right) takes the extra height.
    WindowCanvas(QWidget* window, QWidget* pages, QWidget* side);
    // On Page, Control takes the extra room.
    void stretch(QWidget* page, const char* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    QWidget* m_window;
    QWidget* m_pages;
    QWidget* m_side;
    QScrollArea* m_scroll;
    QSize m_designSize;
    QHash<QWidget*, QRect> m_designPlaces;
    std::vector<PageStretch> m_pageStretches;
};
