/*
 * Moves the window's direct children onto a canvas inside a scroll area that fills the window, and
 * lays them out again whenever the canvas is resized. The canvas follows the scroll area but never
 * drops below the design size, so a smaller window scrolls. layOut gives the extra size dw, dh to
 * the pages, moves Side right and makes it taller, and moves the other children down. Then each
 * recorded PageStretch spreads the same extra size inside its page.
 */
#include "WindowCanvas.h"

#include <QEvent>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

WindowCanvas::WindowCanvas(QWidget* window, QWidget* pages, QWidget* side)
    : QObject(window), m_window(window), m_pages(pages), m_side(side),
      m_scroll(new QScrollArea(window)), m_designSize(window->size())
{
    m_scroll->setObjectName(QStringLiteral("windowScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("windowCanvas"));
    canvas->setMinimumSize(m_designSize);
    // The scroll area is already a child of the window, so it is skipped rather than moved into
    // its own canvas.
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == m_scroll)
            continue;
        const QRect place = child->geometry();
        child->setParent(canvas);
        child->setGeometry(place);
        // setParent hides a widget, so each child is shown again at its old place.
        child->show();
        m_designPlaces.insert(child, place);
    }
    m_scroll->setWidget(canvas);
    m_scroll->setGeometry(window->rect());
    canvas->installEventFilter(this);
    window->installEventFilter(this);
}

void WindowCanvas::stretch(QWidget* page, const char* control)
{
    if (auto* w = page->findChild<QWidget*>(QString::fromLatin1(control)))
        m_pageStretches.emplace_back(page, w);
}

bool WindowCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_window)
            m_scroll->setGeometry(m_window->rect());
        else if (watched == m_scroll->widget())
            layOut();
    }
    return QObject::eventFilter(watched, event);
}

void WindowCanvas::layOut()
{
    const QSize canvas = m_scroll->widget()->size();
    // Example: design 800x600 and canvas 1000x600 give dw 200 and dh 0; the clamp keeps shifts
    // from going negative.
    const int dw = std::max(0, canvas.width() - m_designSize.width());
    const int dh = std::max(0, canvas.height() - m_designSize.height());
    for (auto it = m_designPlaces.cbegin(); it != m_designPlaces.cend(); ++it) {
        QWidget* w = it.key();
        const QRect& r = it.value();
        if (w == m_pages)
            w->setGeometry(r.adjusted(0, 0, dw, dh)); // the pages take the room
        else if (w == m_side)
            w->setGeometry(r.translated(dw, 0).adjusted(0, 0, 0, dh));
        else
            w->setGeometry(r.translated(0, dh)); // the status panel, Exit, the status line
    }
    for (PageStretch& page : m_pageStretches)
        page.apply(dw, dh);
}
