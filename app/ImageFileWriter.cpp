#include "app/ImageFileWriter.h"

#include "platform/FileSystem.h"
#include "platform/Image.h"

#include <QThreadPool>

std::shared_ptr<ImageFileWriter::Pending> ImageFileWriter::start(QImage pixels, QString path) {
    auto pending = std::make_shared<Pending>();
    pending->m_path = std::move(path);
    QThreadPool::globalInstance()->start(
        [pending, pixels = std::move(pixels)] { pending->run(pixels); });
    return pending;
}

void ImageFileWriter::waitForAll() {
    QThreadPool::globalInstance()->waitForDone();
}

void ImageFileWriter::Pending::run(const QImage& pixels) {
    const std::optional<QByteArray> png = Image::encodePng(pixels);
    std::lock_guard guard(m_lock);
    // Writing under the lock: a cancel either comes before and nothing is written, or after
    // and it finds the whole file to remove.
    if (png && !m_cancelled)
        FileSystem::writeAtomically(m_path, *png);
    m_finished = true;
}

void ImageFileWriter::Pending::cancelAndRemove() {
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    FileSystem::removeItem(m_path);
}

bool ImageFileWriter::Pending::finished() const {
    std::lock_guard guard(m_lock);
    return m_finished;
}
