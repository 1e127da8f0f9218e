#include "app/ImageFileWriter.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

std::shared_ptr<ImageFileWriter::Pending> ImageFileWriter::start(Image source, Store store,
                                                                 Delivery deliver) {
    auto pending = std::make_shared<Pending>();
    pending->m_store = std::move(store);
    QThreadPool::globalInstance()->start(
        [pending, source = std::move(source), deliver = std::move(deliver)] {
            pending->run(source, deliver);
        });
    return pending;
}

namespace {

// Restoring decodes many pictures at once: while the windows are being opened, one core stays
// free for them.
QThreadPool& decodePool() {
    static QThreadPool pool;
    return pool;
}

} // namespace

void ImageFileWriter::decode(Image source, QSize size, Delivery deliver) {
    decodePool().start([source = std::move(source), size, deliver = std::move(deliver)] {
        deliver(source.decode(size));
    });
}

void ImageFileWriter::leaveACoreFree(bool leave) {
    const int cores = std::max(1, QThread::idealThreadCount());
    decodePool().setMaxThreadCount(leave ? std::max(1, cores - 1) : cores);
}

bool ImageFileWriter::waitForAll(QDeadlineTimer deadline) {
    // remainingTime() is -1 for a deadline that never comes, as waitForDone wants it.
    return decodePool().waitForDone(static_cast<int>(deadline.remainingTime())) &&
           QThreadPool::globalInstance()->waitForDone(static_cast<int>(deadline.remainingTime()));
}

void ImageFileWriter::Pending::run(const Image& source, const Delivery& deliver) {
    const std::optional<QImage> pixels = source.decode();
    // The picture is shown before it is encoded: encoding a large one takes longer.
    if (deliver)
        deliver(pixels);
    std::optional<QByteArray> png;
    if (pixels) {
        png = source.pngData();
        if (!png)
            png = Image::encodePng(*pixels);
    }
    finish(png.value_or(QByteArray()));
}

void ImageFileWriter::Pending::finish(const QByteArray& png) {
    std::lock_guard guard(m_lock);
    // Storing under the lock: a cancel either comes before and nothing is stored, or after,
    // when its caller can take back what was stored.
    if (png.isEmpty())
        m_error = QStringLiteral("the picture could not be encoded");
    else if (!m_cancelled && m_store)
        m_store(png);
    m_store = nullptr;
    m_finished = true;
}

void ImageFileWriter::Pending::cancel() {
    std::lock_guard guard(m_lock);
    m_cancelled = true;
}

std::optional<QString> ImageFileWriter::Pending::error() const {
    std::lock_guard guard(m_lock);
    return m_error;
}

bool ImageFileWriter::Pending::finished() const {
    std::lock_guard guard(m_lock);
    return m_finished;
}
