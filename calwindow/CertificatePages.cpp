/*
 * Collects a certificate's content as a list of blocks, each a height measured up front and a
 * closure that draws it at a given top, then places them on pages before anything is painted. The
 * builders (title, heading, paragraph, fields, space, table) measure wrapped text with the
 * device's own font metrics and append blocks. layout walks the blocks once and starts a new page
 * when a block and the chain of blocks kept with it would pass the body's bottom, putting a
 * table's heading row again at the top of a continuation page. draw replays those placements,
 * calling the frame once for each page before its blocks, so setBody and every builder call must
 * come before layout, and draw runs layout itself only while no page count exists.
 */
#include "CertificatePages.h"

#include "Errors.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// Point size of paragraphs, fields and table rows; a table's heading row uses half a point less.
constexpr double kBodySize = 9.0;
constexpr double kCellPadding = 3.0; // points, each side of a cell's text
constexpr double kRowPadding = 2.0;  // points, above and below a row's text
constexpr double kLabelShare = 0.3;  // of the width, for the labels of fields
// A table with at most this many data rows is chained by keepWithNext from its heading to its last
// row, so layout moves it whole to the next page when it fits on one.
constexpr int kShortTable = 16;      // rows a table keeps on one page

} // namespace

CertificatePages::CertificatePages(QPagedPaintDevice& device) : m_device(device)
{
    // Device units per point: at 1200 dpi this is 16.67, so pt(9) is 150 units.
    m_unit = device.logicalDpiY() / 72.0;
    // The body starts as the whole paintable height until setBody narrows it.
    m_width = device.width();
    m_top = 0.0;
    m_bottom = device.height();
}

QFont CertificatePages::font(double size, bool bold) const
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    // No ligatures: the certificate's words read back as they were written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

// The metrics are bound to the device, so heights come out in its units at its resolution. Empty
// text still takes one line's height, so an empty cell or value keeps its row open. The 1e9 height
// leaves only the width to limit the wrapping.
double CertificatePages::textHeight(const QString& text, const QFont& font, double width) const
{
    const QFontMetricsF metrics(font, &m_device);
    if (text.isEmpty())
        return metrics.height();
    return metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::AlignLeft | Qt::TextWordWrap, text)
        .height();
}

// Device units below the top of the paintable area; layout reads them, so this must be called
// before it.
void CertificatePages::setBody(double top, double bottom)
{
    m_top = top;
    m_bottom = bottom;
}

void CertificatePages::add(double height, Draw draw, bool keepWithNext)
{
    // A table index of -1 keeps layout from ever repeating a heading above this block.
    m_blocks.append({height, std::move(draw), keepWithNext, -1});
}

void CertificatePages::title(const QString& text)
{
    const QFont f = font(16, true);
    const double h = textHeight(text, f, m_width);
    // Six points of space below the title; it is not kept with what follows.
    add(h + pt(6), [this, f, text, h](QPainter& p, double top) {
        p.setFont(f);
        p.drawText(QRectF(0, top, m_width, h), Qt::AlignLeft | Qt::TextWordWrap, text);
    });
}

void CertificatePages::heading(const QString& text)
{
    const QFont f = font(11, true);
    const double h = textHeight(text, f, m_width);
    // Eight points above the text, matched by the text's offset in the closure, and three below;
    // kept with the next block so a heading never ends a page alone.
    add(
        pt(8) + h + pt(3),
        [this, f, text, h](QPainter& p, double top) {
            p.setFont(f);
            p.drawText(QRectF(0, top + pt(8), m_width, h), Qt::AlignLeft | Qt::TextWordWrap, text);
        },
        true);
}

void CertificatePages::paragraph(const QString& text, bool bold, bool keepWithNext)
{
    const QFont f = font(kBodySize, bold);
    const double h = textHeight(text, f, m_width);
    add(
        h + pt(3),
        [this, f, text, h](QPainter& p, double top) {
            p.setFont(f);
            p.drawText(QRectF(0, top, m_width, h), Qt::AlignLeft | Qt::TextWordWrap, text);
        },
        keepWithNext);
}

void CertificatePages::fields(const QVector<QPair<QString, QString>>& rows)
{
    const QFont label = font(kBodySize, true);
    const QFont value = font(kBodySize);
    // Labels take 30% of the width less one padding, so they never touch the values. At a width of
    // 10000 units, labels wrap at 3000 − pt(3) and values start at 3000 with 7000 units.
    const double labelWidth = m_width * kLabelShare - pt(kCellPadding);
    const double valueLeft = m_width * kLabelShare;
    const double valueWidth = m_width - valueLeft;
    // One block a row, so a long list of fields may break between any two rows.
    for (const auto& row : rows) {
        const double h = std::max(textHeight(row.first, label, labelWidth),
                                  textHeight(row.second, value, valueWidth));
        // The capture copies the row, fonts and geometry, since the closure runs long after this
        // loop.
        add(h + pt(2), [=](QPainter& p, double top) {
            p.setFont(label);
            p.drawText(QRectF(0, top, labelWidth, h), Qt::AlignLeft | Qt::TextWordWrap, row.first);
            p.setFont(value);
            p.drawText(QRectF(valueLeft, top, valueWidth, h), Qt::AlignLeft | Qt::TextWordWrap,
                       row.second);
        });
    }
}

void CertificatePages::space(double points)
{
    // Draws nothing; it only moves the next block down.
    add(pt(points), [](QPainter&, double) {});
}

void CertificatePages::tableRow(const QVector<Column>& columns, const QStringList& cells,
                                bool heading, bool bold, int table)
{
    const QFont f = font(heading ? kBodySize - 0.5 : kBodySize, heading || bold);
    QVector<double> lefts;
    QVector<double> widths;
    double left = 0.0;
    double textH = 0.0;
    // Each column starts where the shares before it end, its text inset by the padding on both
    // sides. With shares 0.5 and 0.5 at width 10000, text starts at pt(3) and 5000 + pt(3), each
    // pt(6) narrower than 5000. cells.value gives an empty text for a missing cell, measured as
    // one line.
    for (int c = 0; c < columns.size(); ++c) {
        const double w = columns[c].share * m_width;
        lefts << left + pt(kCellPadding);
        widths << w - 2 * pt(kCellPadding);
        left += w;
        textH = std::max(textH, textHeight(cells.value(c), f, widths.last()));
    }
    // The row is as tall as its tallest wrapped cell plus padding above and below.
    const double h = textH + 2 * pt(kRowPadding);
    // Appended directly rather than through add so that the block records its table and a heading
    // row is kept with the first data row.
    m_blocks.append({h,
                     [=](QPainter& p, double top) {
                         p.setFont(f);
                         for (int c = 0; c < columns.size(); ++c) {
                             // Heading texts sit on the rule below them; body cells hang from the
                             // top.
                             const Qt::Alignment a =
                                 (columns[c].right ? Qt::AlignRight : Qt::AlignLeft) |
                                 (heading ? Qt::AlignBottom : Qt::AlignTop);
                             p.drawText(QRectF(lefts[c], top + pt(kRowPadding), widths[c], textH),
                                        a | Qt::TextWordWrap, cells.value(c));
                         }
                         // The table's right edge is the sum of the shares times the width, so the
                         // rules span the table only.
                         const double right = left;
                         QPen pen(Qt::black);
                         // A heavier rule above the heading and a lighter one below; a data row
                         // gets a hairline below.
                         if (heading) {
                             pen.setWidthF(pt(0.8));
                             p.setPen(pen);
                             p.drawLine(QPointF(0, top), QPointF(right, top));
                             pen.setWidthF(pt(0.5));
                             p.setPen(pen);
                             p.drawLine(QPointF(0, top + h), QPointF(right, top + h));
                         } else {
                             pen.setWidthF(pt(0.25));
                             p.setPen(pen);
                             p.drawLine(QPointF(0, top + h), QPointF(right, top + h));
                         }
                         p.setPen(QPen(Qt::black));
                     },
                     heading, table});
}

void CertificatePages::table(const QVector<Column>& columns, const QVector<QStringList>& rows,
                             const QVector<int>& boldRows)
{
    // The table's id is its index in m_tableHeadings, which stores the index its heading block is
    // about to take.
    const int id = m_tableHeadings.size();
    m_tableHeadings << m_blocks.size();
    QStringList titles;
    for (const Column& c : columns)
        titles << c.title;
    tableRow(columns, titles, true, true, id);
    for (int r = 0; r < rows.size(); ++r) {
        tableRow(columns, rows[r], false, boldRows.contains(r), id);
        // A short table stays on one page.
        m_blocks.last().keepWithNext = rows.size() <= kShortTable && r + 1 < rows.size();
    }
    // The space after the table belongs to no table, so no heading repeats above it.
    space(4);
}

int CertificatePages::layout()
{
    m_placed.clear();
    int page = 0;
    double y = m_top;
    for (int i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        // This block and those kept with it must fit together.
        double need = b.height;
        // Sums the heights of the unbroken chain of kept blocks that starts here.
        for (int j = i; j + 1 < m_blocks.size() && m_blocks[j].keepWithNext; ++j)
            need += m_blocks[j + 1].height;
        // Blocks kept together that no page could hold break where they must.
        if (need > m_bottom - m_top)
            need = b.height;
        // A block is placed on any page it starts, even one taller than the body, so no page is
        // left empty.
        if (y > m_top && y + need > m_bottom) {
            ++page;
            y = m_top;
            // A page begun by a table row other than its heading gets the heading first, coded -1
            // - table (table 0 gives -1), and the row below it.
            if (b.table >= 0 && m_tableHeadings[b.table] != i) {
                m_placed.append({page, y, -1 - b.table});
                y += m_blocks[m_tableHeadings[b.table]].height;
            }
        }
        m_placed.append({page, y, i});
        y += b.height;
    }
    // An empty list of blocks still yields one page.
    m_pages = page + 1;
    return m_pages;
}

void CertificatePages::draw(const std::function<void(QPainter&, int, int)>& frame)
{
    // layout always sets at least one page, so a second draw reuses the first placements.
    if (m_pages == 0)
        layout();
    QPainter painter;
    if (!painter.begin(&m_device))
        throw FileError(QStringLiteral("The certificate cannot be drawn: the page cannot be "
                                       "painted on."));
    painter.setRenderHint(QPainter::Antialiasing);
    int page = 0;
    // Page 1's frame is drawn before any block, even when there are none.
    frame(painter, 1, m_pages);
    for (const Placed& placed : m_placed) {
        while (placed.page > page) {
            // The painter is ended before throwing so the device is not left mid-paint; page + 2
            // is the 1-based number of the page being added.
            if (!m_device.newPage()) {
                painter.end();
                throw FileError(QStringLiteral("The certificate cannot be drawn: page %1 "
                                               "cannot be added.")
                                    .arg(page + 2));
            }
            ++page;
            frame(painter, page + 1, m_pages);
        }
        // Decodes a repeated heading: -1 - block gives the table, whose heading block index is
        // stored.
        const int index = placed.block >= 0 ? placed.block : m_tableHeadings[-1 - placed.block];
        // Each block's font, pen and brush changes stay inside its own drawing.
        painter.save();
        m_blocks[index].draw(painter, placed.top);
        painter.restore();
    }
    painter.end();
}
