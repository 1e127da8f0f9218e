#include "base/Image.h"
#include "pins/PackedImage.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Larger pictures only make each run slow: the limit of what is pinned is not what is tested.
constexpr qint64 maxPixels = 2048 * 2048;

// Painting needs the application's GUI part, without any screen.
void startGui() {
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
        return true;
    }();
    static_cast<void>(started);
}

} // namespace

// Whatever the header admits decodes, whole and scaled, into pixels that pack, unpack and paint.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    startGui();
    if (size < 2)
        return 0;
    // The first two bytes choose the size to scale to.
    const QSize scaled(1 + data[0] % 97, 1 + data[1] % 61);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 2),
                                                     static_cast<qsizetype>(size - 2));
    const std::optional<Image> image = Image::fromData(bytes);
    if (!image || !image->isValid())
        return 0;
    const QSize pixels = image->pixelSize();
    if (qint64(pixels.width()) * pixels.height() > maxPixels)
        return 0;
    for (const QSize target : {QSize(), scaled}) {
        const std::optional<QImage> decoded = image->decode(target);
        if (!decoded)
            continue;
        if (decoded->format() != QImage::Format_RGB32 &&
            decoded->format() != QImage::Format_ARGB32_Premultiplied)
            std::abort(); // everything shown is in a format painted as it is
        const QImage back = PackedImage::pack(*decoded).unpack();
        if (back != *decoded)
            std::abort();
        QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(1.5);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0.5, 0.5, 40.3, 30.7), back);
    }
    return 0;
}
