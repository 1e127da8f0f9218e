#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Encodes and writes an image pin's PNG file away from the UI thread, so a large picture shows
// at once. The file appears whole (temporary + rename) or not at all.
class ImageFileWriter final {
public:
    class Pending;

    static std::shared_ptr<Pending> start(QImage pixels, QString path);
    // Waits until every started write has finished.
    static void waitForAll();
};

class ImageFileWriter::Pending final {
public:
    // After this returns the file will not be written by this task; removes what it wrote.
    void cancelAndRemove();
    bool finished() const;

private:
    friend class ImageFileWriter;
    void run(const QImage& pixels);

    mutable std::mutex m_lock;
    QString m_path;
    bool m_cancelled = false;
    bool m_finished = false;
};
