// Calibration window: the pages of a certificate. Its content is a column of
// blocks (headings, paragraphs, label and value rows, tables, drawings) laid
// out on pages first, so that every page can say "Page n of m", then drawn.
// A table that runs on to another page repeats its heading row there; a
// heading stays with what follows it. Everything is drawn as text and lines,
// in black on white.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPagedPaintDevice;
class QPainter;

class CertificatePages {
public:
    // Lays out for Device, whose page layout (paper and margins) is set.
    explicit CertificatePages(QPagedPaintDevice& device);

    // Device units per point (1/72 inch).
    double pt(double points) const { return points * m_unit; }
    // The width of the area between the margins, in device units.
    double width() const { return m_width; }
    // The certificate's font at Size points.
    QFont font(double size, bool bold = false) const;

    // The height in device units that Text takes in Font wrapped at Width.
    double textHeight(const QString& text, const QFont& font, double width) const;

    // A drawing of Height at the left margin, given the painter and its top;
    // KeepWithNext keeps it on the page of the block after it.
    using Draw = std::function<void(QPainter&, double top)>;
    void add(double height, Draw draw, bool keepWithNext = false);

    void title(const QString& text);
    void heading(const QString& text);
    // KeepWithNext: it introduces the block after it (a table, a plot).
    void paragraph(const QString& text, bool bold = false, bool keepWithNext = false);
    // Rows of a label and its value, the labels in a column of their own.
    void fields(const QVector<QPair<QString, QString>>& rows);
    void space(double points);

    struct Column {
        QString title;
        double share; // of the page's width; the table is as wide as their sum
        bool right;   // numbers align right
    };
    // A table: its heading row, then Rows (one text a column). A row in bold
    // when its index is in BoldRows.
    void table(const QVector<Column>& columns, const QVector<QStringList>& rows,
               const QVector<int>& boldRows = {});

    // The pages the blocks take (at least 1).
    int layout();
    // Draws every page on the device; Frame draws what every page has (its
    // header and footer) given the page (from 1) and the number of pages.
    // Throws FileError when the device cannot be painted on or a page cannot
    // be added.
    void draw(const std::function<void(QPainter&, int page, int pages)>& frame);

    // The area the blocks fill on every page: below Top and above Bottom
    // (device units from the top of the area between the margins), left for
    // the frame's header and footer.
    void setBody(double top, double bottom);

private:
    struct Block {
        double height;
        Draw draw;
        bool keepWithNext;
        int table; // the table whose row this is, or -1
    };
    struct Placed {
        int page;
        double top;
        int block; // an index into m_blocks, or -1 - table for a repeated heading
    };
    void tableRow(const QVector<Column>& columns, const QStringList& cells, bool heading, bool bold,
                  int table);

    QPagedPaintDevice& m_device;
    double m_unit = 1.0;
    double m_width = 0.0;
    double m_top = 0.0;
    double m_bottom = 0.0;
    QVector<Block> m_blocks;
    QVector<int> m_tableHeadings; // the heading block of each table
    QVector<Placed> m_placed;
    int m_pages = 0;
};
