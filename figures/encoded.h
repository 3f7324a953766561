#pragma once
// Pictures and PDF documents encoded in memory, so that files are written whole or not at all.
#include <QImage>
#include <QPdfWriter>

#include <functional>
#include <string>

class QCPPainter;

namespace corvex::figure {

// The picture in a Qt image format ("PNG", "JPEG", "WEBP"); IoError when the format's plugin
// is missing or fails.
std::string encode_image(const QImage& image, const char* format, int quality = -1);

// A PDF document: `setup` sizes the writer's page, `paint` draws on it.
std::string encode_pdf(const std::function<void(QPdfWriter&)>& setup,
                       const std::function<void(QCPPainter&)>& paint);

} // namespace corvex::figure
