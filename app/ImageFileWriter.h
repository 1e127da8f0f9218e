#pragma once

#include "base/Image.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Decodes a new image pin's picture and encodes its PNG away from the UI thread, so even a
// large picture's window shows at once. The PNG goes to a store (the pin writer), which puts
// it on disk.
class ImageFileWriter final {
public:
    class Pending;
    // Receives the decoded pixels, or nothing when the picture cannot be decoded. Called on a
    // worker thread.
    using Delivery = std::function<void(std::optional<QImage>)>;
    // Receives the PNG bytes to keep. Called on a worker thread.
    using Store = std::function<void(QByteArray)>;

    // Decodes `source`, hands the pixels to `deliver`, then hands PNG bytes to `store`: the
    // source's own PNG bytes when it has them, else the pixels encoded. Nothing is stored when
    // decoding fails.
    static std::shared_ptr<Pending> start(Image source, Store store, Delivery deliver);
    // Decodes `source`, scaled to `size` device pixels unless that is empty, and hands the
    // pixels to `deliver`; stores nothing.
    static void decode(Image source, QSize size, Delivery deliver);
    // Whether decoding leaves one core to the UI thread (while windows are being opened) or
    // takes them all.
    static void leaveACoreFree(bool leave);
    // Waits until every started task has finished or the deadline has passed; true when all
    // have finished.
    static bool waitForAll(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
};

class ImageFileWriter::Pending final {
public:
    // After this returns the task hands nothing more to its store.
    void cancel();
    bool finished() const;
    // Why no PNG came out, once the task has finished.
    std::optional<QString> error() const;

private:
    friend class ImageFileWriter;
    void run(const Image& source, const Delivery& deliver);
    void finish(const QByteArray& png);

    mutable std::mutex m_lock;
    Store m_store;
    bool m_cancelled = false;
    std::optional<QString> m_error;
    bool m_finished = false;
};
