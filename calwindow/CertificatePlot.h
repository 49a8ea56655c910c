// Calibration window: the certificate's plot of the points' residuals and
// the fitted curve's expanded uncertainty U(t) against temperature, drawn as
// lines, markers and text (no picture), readable in black and white.
#pragma once

#include <QRectF>
#include <QVector>

class QPainter;
class CertificatePages;

struct CertificatePlot {
    struct Point {
        double celsius = 0.0;
        double residualMk = 0.0;
        double uMk = -1.0; // the point's U (k = 2) in mK; negative: none
        bool fitted = true;
    };
    QVector<Point> points;
    // U(t) (k = 2) in mK over the validity range, coldest first.
    QVector<QPair<double, double>> curve;

    // The height it takes in Pages' units with its legend.
    static double height(const CertificatePages& pages);
    // Draws it at Top across the width of Pages.
    void draw(QPainter& painter, const CertificatePages& pages, double top) const;
};
