#include "KeyboardOrder.h"

#include <QShortcut>
#include <QTabWidget>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWidget>

#include <algorithm>

namespace {
// Tops closer than this share a row.
constexpr int RowTolerance = 10;

// A control whose own children are parts of it (its edit field, scroll bars).
bool isWhole(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w);
}

void collect(QWidget* container, QList<QWidget*>& out)
{
    QList<QWidget*> children;
    for (QObject* object : container->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (w && !w->isWindow())
            children << w;
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    for (qsizetype i = 0; i < children.size();) {
        qsizetype end = i + 1;
        while (end < children.size() && children.at(end)->y() - children.at(i)->y() <= RowTolerance)
            ++end;
        std::stable_sort(children.begin() + i, children.begin() + end,
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        i = end;
    }
    for (QWidget* w : children) {
        if (w->focusPolicy() & Qt::TabFocus)
            out << w;
        if (!isWhole(w))
            collect(w, out);
    }
}
} // namespace

QList<QWidget*> readingOrder(QWidget* container)
{
    QList<QWidget*> out;
    collect(container, out);
    return out;
}

QWidget* chainInReadingOrder(QWidget* after, QWidget* container)
{
    QWidget* last = after;
    for (QWidget* w : readingOrder(container)) {
        QWidget::setTabOrder(last, w);
        last = w;
    }
    return last;
}

void addPageShortcuts(QWidget* window, QTabWidget* pages)
{
    auto step = [pages](int by) {
        for (int n = 1; n < pages->count(); ++n) {
            const int index = (pages->currentIndex() + by * n + pages->count()) % pages->count();
            if (pages->isTabVisible(index) && pages->isTabEnabled(index)) {
                pages->setCurrentIndex(index);
                return;
            }
        }
    };
    // One shortcut per key: X11 reports Ctrl+Shift+Tab as that and as
    // Ctrl+Backtab at once, and a press that matches two shortcuts is
    // ambiguous to Qt, which then runs neither. Where the key arrives as
    // Ctrl+Shift+Backtab alone, Qt tries it as Ctrl+Shift+Tab.
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), window),
                     &QShortcut::activated, pages, [step] { step(1); });
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), window),
                     &QShortcut::activated, pages, [step] { step(-1); });
}
