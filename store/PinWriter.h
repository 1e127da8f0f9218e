#pragma once

#include "store/PinRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// Puts the pins on disk away from the UI thread: the index and the PNG file of each image pin.
// Every change is handed over at once and one writer thread always writes the newest state;
// states overtaken while a write was in flight are never written. The index is written as a
// whole (temporary file, fsync, rename) and then the folder is flushed, so a new name survives
// a power cut. Whatever fails stays in memory and is written again at the next change and on a
// timer until it succeeds.
class PinWriter final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRetryInterval{5000};

    // What has been handed over but is not on disk yet.
    struct Backlog {
        bool index = false;
        int pictures = 0;
        friend bool operator==(const Backlog&, const Backlog&) = default;
    };

    explicit PinWriter(QObject* parent = nullptr);
    // Lets the write in flight end, then stops; what was never written is dropped.
    ~PinWriter() override;

    // Any thread may hand over changes.
    void setRecords(std::vector<PinRecord> records);
    // The picture of a new image pin is on its way: until its file is written, no index names it.
    void expectPicture(const QString& id);
    // The picture of an image pin, kept here until its file is written.
    void addPicture(const QString& id, QByteArray png);
    // New bytes for the picture of a pin whose file an index may already name (a turned or
    // marked picture): the index keeps naming it while they are written.
    void replacePicture(const QString& id, QByteArray png);
    // The picture of a pin before its marks, written (as PinStore::originalPath) before any
    // picture handed over with it or later.
    void keepOriginal(const QString& id, QByteArray png);
    // Deletes the picture before the marks once the pictures handed over are written.
    void dropOriginal(const QString& id);
    // Drops a picture not yet written or still expected and deletes its file, and the picture
    // before its marks.
    void removePicture(const QString& id);
    // Writes again at once whatever failed, without waiting for the timer.
    void retryNow();

    // Blocks until everything handed over before the call is on disk (true), or until that state
    // has been tried and failed, or the time is up (false).
    [[nodiscard]] bool waitUntilWritten(std::chrono::milliseconds timeout);
    Backlog backlog() const;
    // What has been handed over and is not on disk: the newest records when the index on disk is
    // not theirs, and the pictures whose files are not written.
    struct Unwritten {
        std::optional<std::vector<PinRecord>> records;
        std::map<QString, QByteArray> pictures;
    };
    Unwritten unwritten() const;
    // Why the last write failed, while writing keeps failing.
    std::optional<QString> error() const;
    // How many attempts to write have ended, failed or not.
    quint64 attempts() const;

    void setRetryInterval(std::chrono::milliseconds interval);

signals:
    // Writing started to fail: the first failure after a success. Delivered on the writer's
    // owning thread.
    void failed(const QString& error);
    // A write succeeded again after failures.
    void recovered();
    // The file of a picture handed over is written, and nothing newer for it waits.
    void pictureWritten(const QString& id);

private:
    struct Picture {
        QByteArray png;
        quint64 serial = 0; // tells a picture handed over again from the one being written
    };
    struct Batch {
        std::optional<std::vector<PinRecord>> records;
        std::map<QString, Picture> pictures;
        std::set<QString> removals;
        std::map<QString, Picture> originals;
        std::set<QString> originalRemovals;
        // Pictures whose files are not on disk yet: their records stay out of the index.
        std::set<QString> unwritten;
        quint64 generation = 0;
    };
    struct Outcome {
        std::optional<QString> error;
        bool indexWritten = false;
        // The index written left out records whose pictures were not on disk yet.
        bool recordsLeftOut = false;
        bool removalsDone = false;
        bool originalRemovalsDone = false;
        std::vector<std::pair<QString, quint64>> picturesWritten;
        std::vector<std::pair<QString, quint64>> originalsWritten;
    };

    void run();
    bool hasWork() const;
    void handedOver();
    static Outcome write(const Batch& batch, bool createFolder);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;    // the thread: work arrived or it must stop
    std::condition_variable m_settled; // waiters: an attempt has ended
    std::optional<std::vector<PinRecord>> m_records;
    std::map<QString, Picture> m_pictures;
    std::set<QString> m_removals;
    std::map<QString, Picture> m_originals;
    std::set<QString> m_originalRemovals;
    // Expected or handed over, and not written yet.
    std::set<QString> m_unwritten;
    // The newest records, of which the index on disk lacks those whose pictures are unwritten:
    // written again once a picture is.
    std::optional<std::vector<PinRecord>> m_heldBack;
    quint64 m_nextSerial = 1;
    quint64 m_handed = 0;    // changes handed over
    quint64 m_attempted = 0; // changes covered by the last finished attempt
    quint64 m_attempts = 0;
    bool m_busy = false;
    bool m_nudged = false; // a change or a retry request since the last attempt began
    std::optional<QString> m_error;
    std::chrono::milliseconds m_retryInterval = defaultRetryInterval;
    bool m_stopping = false;
    std::thread m_thread;
};
