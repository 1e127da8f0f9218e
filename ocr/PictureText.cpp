#include "ocr/PictureText.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>

namespace {

// What Tesseract's cancel callback looks at between words.
struct Watch {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stopping;
    bool timedOut = false;
    bool stopped = false;
};

bool shouldCancel(void* data, int) {
    auto* watch = static_cast<Watch*>(data);
    if (*watch->stopping)
        watch->stopped = true;
    else if (std::chrono::steady_clock::now() >= watch->deadline)
        watch->timedOut = true;
    return watch->stopped || watch->timedOut;
}

} // namespace

PictureText::Result PictureText::read(const QImage& picture) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return Failure::emptyPicture;
    tesseract::TessBaseAPI api;
    // The installed data's own folder; the picture's layout is found as the command finds it.
    if (api.Init(nullptr, languages, tesseract::OEM_DEFAULT) != 0)
        return Failure::noLanguageData;
    // Its notes on the picture (the resolution it estimates) are no news to the user.
    api.SetVariable("debug_file", "/dev/null");
    // Transparent parts read as white, as they show on a light page.
    QImage rgb(picture.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, picture);
    }
    api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3,
                 static_cast<int>(rgb.bytesPerLine()));
    // Tesseract asks between words; the deadline counts from here, where the reading begins.
    Watch watch{std::chrono::steady_clock::now() + m_deadline, &m_stopping};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &shouldCancel;
    monitor.cancel_this = &watch;
    const int failed = api.Recognize(&monitor);
    if (watch.stopped)
        return Failure::stopped;
    if (watch.timedOut)
        return Failure::timedOut;
    if (failed != 0)
        return QString();
    const std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.End();
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}
