#pragma once
// Reading rendered files back: pictures, poppler-utils' view of PDFs, colour counts.
#include "corvex/figure/figure.h"
#include "figures/gui_application.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvex::figure::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output of a poppler-utils program; fails the test when it does not run cleanly.
inline std::string poppler(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Pixels within `area` whose colour is within `tolerance` of `color` on every channel.
inline int count_color(const QImage& image, const QColor& color, QRect area = {},
                       int tolerance = 40) {
    if (area.isNull())
        area = image.rect();
    area = area.intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - color.red()) <= tolerance &&
                 std::abs(c.green() - color.green()) <= tolerance &&
                 std::abs(c.blue() - color.blue()) <= tolerance;
        }
    return n;
}

// A line trace of the first cell.
inline Scatter trace(std::string name, std::vector<double> x, std::vector<double> y) {
    Scatter s;
    s.name = std::move(name);
    s.x = std::move(x);
    s.y = std::move(y);
    return s;
}

// "Key: value" of pdfinfo's output, the value trimmed.
inline std::string pdf_field(const std::string& info, const std::string& key) {
    const auto at = info.find("\n" + key + ":");
    if (at == std::string::npos)
        return {};
    const auto start = info.find_first_not_of(' ', at + key.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
}

// With SELKORA_KEEP_FIGURES set, the files stay for a look (their folder is printed).
class RenderTest : public ::testing::Test {
protected:
    RenderTest() {
        if (!qEnvironmentVariableIsEmpty("SELKORA_KEEP_FIGURES")) {
            dir_.setAutoRemove(false);
            std::printf("figures in %s\n", qPrintable(dir_.path()));
        }
    }
    static void SetUpTestSuite() { ensure_gui_application(); }
    std::filesystem::path path(const std::string& name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    QTemporaryDir dir_;
};

} // namespace corvex::figure::testing
