// App: how a page of fixed design grows with the window. One control of the
// page (a grid, a memo, the trace) takes the extra room; the controls right
// of it move right and those below it move down by as much. At the design
// size nothing moves.
#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>

class QWidget;

class PageStretch {
public:
    // Records where Page's controls stand now (the design).
    PageStretch(QWidget* page, QWidget* stretch);
    // The window is Dw wider and Dh higher than its design size (>= 0).
    void apply(int dw, int dh);

private:
    QPointer<QWidget> m_stretch;
    QRect m_stretchDesign;
    QHash<QWidget*, QRect> m_design;
};
