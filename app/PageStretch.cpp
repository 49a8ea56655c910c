/*
 * Records the design places of a page's direct children and moves them when the window grows. The
 * stretch control grows by the extra width and height; another child moves right or down when it
 * starts at or beyond the stretch control's right or bottom edge.
 */
#include "PageStretch.h"

#include <QWidget>

PageStretch::PageStretch(QWidget* page, QWidget* stretch)
    : m_stretch(stretch), m_stretchDesign(stretch->geometry())
{
    for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != stretch)
            m_design.insert(child, child->geometry());
    }
}

void PageStretch::apply(int dw, int dh)
{
    if (!m_stretch)
        return;
    m_stretch->setGeometry(m_stretchDesign.adjusted(0, 0, dw, dh));
    for (auto it = m_design.cbegin(); it != m_design.cend(); ++it) {
        const QRect& r = it.value();
        // Example: the stretch control spans x 10..400 and dw is 50, so a child at left 410 moves
        // to 460 and a child at left 100 stays.
        const int right = r.left() >= m_stretchDesign.right() ? dw : 0;
        const int down = r.top() >= m_stretchDesign.bottom() ? dh : 0;
        it.key()->setGeometry(r.translated(right, down));
    }
}
