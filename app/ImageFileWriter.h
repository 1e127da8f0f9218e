#pragma once

#include "base/Image.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Decodes a new image pin's picture and writes its PNG file away from the UI thread, so even a
// large picture's window shows at once. The file appears whole (temporary + rename) or not at
// all.
class ImageFileWriter final {
public:
    class Pending;
    // Receives the decoded pixels, or nothing when the picture cannot be decoded. Called on a
    // worker thread.
    using Delivery = std::function<void(std::optional<QImage>)>;

    // Decodes `source`, hands the pixels to `deliver`, then stores them at `path`: the source's
    // own PNG bytes when it has them, else the pixels encoded. Nothing is written when decoding
    // fails.
    static std::shared_ptr<Pending> start(Image source, QString path, Delivery deliver);
    // Decodes `source` and hands the pixels to `deliver`; writes nothing.
    static void decode(Image source, Delivery deliver);
    // Waits until every started task has finished.
    static void waitForAll();
};

class ImageFileWriter::Pending final {
public:
    // After this returns the file will not be written by this task; removes what it wrote.
    void cancelAndRemove();
    bool finished() const;
    // Why the file could not be written, once the task has finished.
    std::optional<QString> error() const;

private:
    friend class ImageFileWriter;
    void run(const Image& source, const Delivery& deliver);
    void write(const QByteArray& png);

    mutable std::mutex m_lock;
    QString m_path;
    bool m_cancelled = false;
    std::optional<QString> m_error;
    bool m_finished = false;
};
