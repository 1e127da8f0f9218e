#include "platform/Clipboard.h"

#include "tests/TestImages.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Another program holding the clipboard; it goes with the case.
class Owner final {
public:
    Owner(const QString& program, const QStringList& arguments) {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Owner() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// The bytes xclip serves from its input as `type`.
std::unique_ptr<Owner> xclip(const QByteArray& type, const QByteArray& bytes) {
    auto owner = std::make_unique<Owner>(
        "xclip", QStringList{"-quiet", "-selection", "clipboard", "-t", QString::fromLatin1(type)});
    owner->process().write(bytes);
    owner->process().closeWriteChannel();
    return owner;
}

Clipboard::Contents contentsOf(const Clipboard::Reading& reading) {
    const auto* contents = std::get_if<Clipboard::Contents>(&reading);
    return contents ? *contents : Clipboard::Contents{};
}

QImage noise(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | random->bounded(0x1000000u);
    }
    return image;
}

// Copies by other programs are read over X11 as Qt would have read them: a picture (a large one
// comes in pieces), files and text.
TEST(ClipboardDesktop, CopiesOfOtherProgramsAreRead) {
    const QImage small = pattern(QSize(30, 20));
    // Several megabytes: more than one request can carry, so it comes in pieces.
    const QImage large = noise(QSize(1600, 1200));
    struct Case {
        const char* name;
        QByteArray type;
        QByteArray bytes;
        QSize imageSize;
        QList<QUrl> urls;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"a picture", "image/png", pngBytes(small), small.size(), {}, std::nullopt},
        {"a large picture", "image/png", pngBytes(large), large.size(), {}, std::nullopt},
        {"files",
         "text/uri-list",
         "file:///tmp/a.png\r\n# comment\r\nfile:///tmp/b%20c.png\r\n",
         {},
         {QUrl("file:///tmp/a.png"), QUrl("file:///tmp/b c.png")},
         std::nullopt},
        {"text", "UTF8_STRING", "Chào thế giới", {}, {}, QString("Chào thế giới")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 0);
        const auto owner = xclip(c.type, c.bytes);
        Clipboard::Contents contents;
        // xclip takes the clipboard a moment after it started.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            contents = contentsOf(Clipboard::read(5s));
            return contents.image || !contents.urls.isEmpty() || contents.text;
        }));
        EXPECT_EQ(contents.image ? contents.image->pixelSize() : QSize(), c.imageSize);
        if (contents.image) {
            const std::optional<QImage> pixels = contents.image->decode();
            ASSERT_TRUE(pixels);
            EXPECT_EQ(pixels->convertToFormat(QImage::Format_RGB32),
                      (c.imageSize == small.size() ? small : large)
                          .convertToFormat(QImage::Format_RGB32));
        }
        EXPECT_EQ(contents.urls, c.urls);
        EXPECT_EQ(contents.text, c.text);
    }
}

// A program that took the clipboard and then hung: it is asked once, within one deadline, and
// the reading says it did not answer.
TEST(ClipboardDesktop, AnOwnerThatNeverAnswersIsAskedOnce) {
    struct Case {
        const char* mode;
        QStringList asked; // in order, each once
    };
    const Case cases[] = {
        {"silent", {"TARGETS"}},
        {"lists-images", {"TARGETS", "image/png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Owner owner(TAVRIN_SILENT_CLIPBOARD_OWNER, {c.mode});
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.process().canReadLine(); }));
        ASSERT_EQ(owner.process().readLine(), "owned\n");
        const Clipboard::Reading reading = Clipboard::read(300ms);
        EXPECT_TRUE(std::holds_alternative<Clipboard::Unanswered>(reading));
        // Every request has reached the owner once it answers a later one: the server keeps
        // the order. Closing its input makes it end after what it has read.
        owner.process().closeWriteChannel();
        ASSERT_TRUE(owner.process().waitForFinished(5000));
        QStringList asked;
        for (const QByteArray& line : owner.process().readAllStandardOutput().split('\n')) {
            if (line.startsWith("asked "))
                asked << QString::fromLatin1(line.mid(6));
        }
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace
