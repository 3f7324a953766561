/*
 * Encodes figures into in-memory byte strings: raster images through Qt's image writers, or a PDF
 * through a QPdfWriter.
 */
#include "figures/encoded.h"

#include "common/errors.h"

#include <qcustomplot.h>

#include <QBuffer>

namespace corvex::figure {

std::string encode_image(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        throw selkora::IoError(std::string("Unable to encode the figure as ") + format +
                               " (is the Qt image format plugin installed?)");
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

std::string encode_pdf(const std::function<void(QPdfWriter&)>& setup,
                       const std::function<void(QCPPainter&)>& paint) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator("Selkora");
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        setup(writer);
        QCPPainter painter(&writer);
        paint(painter);
        painter.end();
    }
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

} // namespace corvex::figure
