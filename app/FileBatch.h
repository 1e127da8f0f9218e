#pragma once

#include "base/Image.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class PinPicture;

// Pins the pictures among many files a few each turn of the event loop, so the tray, the open
// pins and the requests from outside keep answering, and only a few new pictures are being
// decoded at any time. One request pins at most `maxFiles` files; the user can stop it.
class FileBatch final : public QObject {
    Q_OBJECT

public:
    // More files than this from one request are confirmed first and pinned in the background.
    static constexpr qsizetype askAbove = 10;
    // No request opens more pins than this: each is a window on screen with its picture in
    // memory.
    static constexpr qsizetype maxFiles = 100;

    // What became of one request's files.
    struct Outcome {
        qsizetype pinned = 0;
        qsizetype tooLarge = 0;   // pictures over the pixel limit
        qsizetype unreadable = 0; // files that hold no picture Tavrin can read
        qsizetype beyondLimit = 0;
        qsizetype stopped = 0; // files left when the user stopped
    };

    // Opens a pin for a picture within the pixel limit and hands back its picture.
    using Pin = std::function<PinPicture*(const Image&)>;

    FileBatch(Pin pin, std::function<void()> save);
    ~FileBatch() override;

    // Starts pinning the first `maxFiles` of `files` on a later turn.
    void start(const QStringList& files);
    // Leaves the files not pinned yet alone.
    void stop();
    // Files still to look at.
    qsizetype left() const { return m_files.size() - m_next; }
    bool isRunning() const { return left() > 0; }

    // The question asked before pinning `count` files, and its detail.
    static QString question(qsizetype count);
    static QString questionDetail(qsizetype count);
    // What the user is told once a request is done: nothing when every file was pinned or the
    // user stopped it with nothing else to say.
    [[nodiscard]] static std::optional<QString> report(const Outcome& outcome);

signals:
    // A few more files were looked at, or the batch was stopped.
    void progressed();
    void finished(const FileBatch::Outcome& outcome);

private:
    void step();
    // Pictures pinned by this batch that are still being decoded and made into their files.
    qsizetype inFlight();
    void finish();

    Pin m_pin;
    std::function<void()> m_save;
    QStringList m_files;
    qsizetype m_next = 0;
    Outcome m_outcome;
    std::vector<QPointer<PinPicture>> m_working;
    QTimer m_turn;
};
