#include "app/ImageFileWriter.h"

#include "platform/FileSystem.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

std::shared_ptr<ImageFileWriter::Pending> ImageFileWriter::start(Image source, QString path,
                                                                 Delivery deliver) {
    auto pending = std::make_shared<Pending>();
    pending->m_path = std::move(path);
    QThreadPool::globalInstance()->start(
        [pending, source = std::move(source), deliver = std::move(deliver)] {
            pending->run(source, deliver);
        });
    return pending;
}

namespace {

// Restoring decodes many pictures at once: one core stays free for the windows to appear.
QThreadPool& decodePool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

void ImageFileWriter::decode(Image source, Delivery deliver) {
    decodePool().start(
        [source = std::move(source), deliver = std::move(deliver)] { deliver(source.decode()); });
}

void ImageFileWriter::waitForAll() {
    decodePool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

void ImageFileWriter::Pending::run(const Image& source, const Delivery& deliver) {
    const std::optional<QImage> pixels = source.decode();
    // The picture is shown before the file is written: encoding a large one takes longer.
    if (deliver)
        deliver(pixels);
    std::optional<QByteArray> png;
    if (pixels) {
        png = source.pngData();
        if (!png)
            png = Image::encodePng(*pixels);
    }
    write(png.value_or(QByteArray()));
}

void ImageFileWriter::Pending::write(const QByteArray& png) {
    std::lock_guard guard(m_lock);
    // Writing under the lock: a cancel either comes before and nothing is written, or after
    // and it finds the whole file to remove.
    if (png.isEmpty())
        m_error = QStringLiteral("the picture could not be encoded");
    else if (!m_cancelled)
        m_error = FileSystem::writeAtomically(m_path, png);
    m_finished = true;
}

void ImageFileWriter::Pending::cancelAndRemove() {
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    // A leftover picture of a closed pin only takes room; nothing the user keeps is lost.
    static_cast<void>(FileSystem::removeItem(m_path));
}

std::optional<QString> ImageFileWriter::Pending::error() const {
    std::lock_guard guard(m_lock);
    return m_error;
}

bool ImageFileWriter::Pending::finished() const {
    std::lock_guard guard(m_lock);
    return m_finished;
}
