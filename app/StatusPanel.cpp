/*
 * Colours the channel's idle and busy lamps, lays a red lamp over them for a lost port, and keeps
 * the label in step with the instrument. showLink reads the instrument's lost reason. A non-empty
 * reason shows the red lamp and "Closed". Otherwise the label shows "Online", unless the "Busy" of
 * a refused send is still within its 3 s. showSendRefused sets "Busy", shows the reason beside the
 * label and starts m_busyShown, whose timeout calls showLink again.
 */
#include "StatusPanel.h"

#include "Instrument.h"

#include <QLabel>
#include <QPainter>
#include <QToolTip>

namespace {
// A 12 x 12 disc on white corners, centred in a 17 x 17 image.
QPixmap disc(const QColor& colour)
{
    // The image is transparent outside the white square at 2..13. The disc's rectangle starts on a
    // half pixel, so the antialiased one-pixel outline falls on whole pixels.
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(2, 2, 12, 12), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return pixmap;
}
} // namespace

StatusPanel::StatusPanel(const Instrument& instrument, QLabel* label, QLabel* idle, QLabel* busy,
                         QObject* parent)
    : QObject(parent), m_instrument(instrument), m_label(label),
      m_offline(new QLabel(busy->parentWidget()))
{
    idle->setPixmap(disc(QColor(0, 200, 0)));
    busy->setPixmap(disc(QColor(160, 160, 160)));
    // Busy is stacked over idle here; showLink raises the red lamp over both when the port is
    // lost.
    busy->raise();
    // A red lamp in the same place: the port closed by itself.
    m_offline->setObjectName(QStringLiteral("iOffline"));
    m_offline->setGeometry(busy->geometry());
    m_offline->setPixmap(disc(QColor(220, 0, 0)));
    m_offline->setAccessibleName(QStringLiteral("Port closed"));
    m_offline->setAccessibleDescription(QStringLiteral("Status lamp"));
    m_offline->hide();
    m_busyShown.setSingleShot(true);
    m_busyShown.setInterval(3000);
    connect(&m_busyShown, &QTimer::timeout, this, &StatusPanel::showLink);
}

void StatusPanel::showLink()
{
    const bool lost = !m_instrument.lostReason().isEmpty();
    m_offline->setVisible(lost);
    if (lost) {
        m_label->setText(QStringLiteral("Closed"));
        m_label->setToolTip(
            QStringLiteral("Port %1 closed at %2: %3. Trying to open it again every few seconds.")
                .arg(m_instrument.port().CommPort(),
                     m_instrument.lostAt().toString(QStringLiteral("HH:mm:ss")),
                     m_instrument.lostReason()));
        m_offline->setToolTip(m_label->toolTip());
        m_offline->raise();
    } else if (!m_busyShown.isActive()) {
        m_label->setText(QStringLiteral("Online"));
        m_label->setToolTip(QString());
    }
}

void StatusPanel::showSendRefused(const QString& command, const QString& reason)
{
    // While the port is lost, "Closed" and its tooltip stay; a refused send does not cover them.
    if (!m_instrument.lostReason().isEmpty())
        return;
    const QString text = QStringLiteral("\"%1\" was not sent: %2.").arg(command, reason);
    m_label->setText(QStringLiteral("Busy"));
    m_label->setToolTip(text);
    // Said at once where the user looks: beside the status panel.
    QToolTip::showText(m_label->mapToGlobal(QPoint(0, m_label->height())), text, m_label, QRect(),
                       3000);
    m_busyShown.start();
}
