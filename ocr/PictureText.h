#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <variant>

// Reads the text in a picture with Tesseract, in Vietnamese and English (Vietnamese first: with
// English first its accents are lost). A read blocks: it is
// meant for a worker thread, and stops at its deadline or when asked to.
class PictureText final {
public:
    // A read longer than this is stopped: the picture holds more than is worth waiting for.
    static constexpr std::chrono::milliseconds defaultDeadline{20'000};
    // The languages read, as Tesseract names its data.
    static constexpr const char* languages = "vie+eng";

    enum class Failure {
        noLanguageData, // Tesseract or its language data is not installed
        timedOut,
        stopped,
        emptyPicture,
    };
    // The text found (empty when there is none), or why there is none.
    using Result = std::variant<QString, Failure>;

    explicit PictureText(std::chrono::milliseconds deadline = defaultDeadline)
        : m_deadline(deadline) {}

    // Reads `picture`, every pixel of it, on the calling thread.
    [[nodiscard]] Result read(const QImage& picture);
    // Asks a read under way on another thread to stop.
    void stop() { m_stopping = true; }

private:
    std::chrono::milliseconds m_deadline;
    std::atomic<bool> m_stopping = false;
};
