#include "store/PinWriter.h"
#include "files/FileSystem.h"
#include "store/PinStore.h"
#include "tests/TestStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

const QString idA = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");
const QString idB = QStringLiteral("1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9");

PinRecord note(const QString& text, const QString& id = idA) {
    return PinRecord{id, Kind::note, QRectF(1, 2, 300, 200), 1, text};
}

PinRecord image(const QString& id) {
    return PinRecord{id, Kind::image, QRectF(5, 6, 120, 80), 1, std::nullopt};
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the writer reported, as the UI thread receives it.
struct Reports {
    QObject context;
    QStringList failures;
    int recoveries = 0;

    explicit Reports(PinWriter& writer) {
        QObject::connect(&writer, &PinWriter::failed, &context,
                         [this](const QString& error) { failures << error; });
        QObject::connect(&writer, &PinWriter::recovered, &context, [this] { ++recoveries; });
    }
};

class PinWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileSystem::setWriteFailureForTesting(0);
        clearStoreFolder();
        PinStore::load(); // forget any rejected index of an earlier test
    }
    void TearDown() override { FileSystem::setWriteFailureForTesting(0); }
};

TEST_F(PinWriterTest, TheNewestStateIsWrittenWhateverCameBetween) {
    PinWriter writer;
    for (int i = 0; i < 300; ++i)
        writer.setRecords({note(QString::number(i))});
    ASSERT_TRUE(writer.waitUntilWritten(10s));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("299")});
    EXPECT_EQ(writer.backlog(), PinWriter::Backlog{});
    EXPECT_EQ(writer.error(), std::nullopt);
    EXPECT_EQ(QDir(PinStore::folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"pins.json"})
        << "no temporary file is left";
}

TEST_F(PinWriterTest, PicturesAreWrittenDeletedAndWrittenAgain) {
    PinWriter writer;
    writer.addPicture(idA, "png A");
    writer.addPicture("abc", "never"); // no path is formed from an identifier that is not a UUID
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idA)), QByteArray("png A"));
    EXPECT_FALSE(QFile::exists(PinStore::folder() + "/abc.png"));
    EXPECT_FALSE(QFile::exists(PinStore::indexPath())) << "no records were handed over";

    writer.removePicture(idA);
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(idA)));
    writer.removePicture(idA);
    EXPECT_TRUE(writer.waitUntilWritten(5s)) << "a file already gone is no failure";

    // Each picture written is reported once; one taken back before it was written is not.
    std::vector<QString> reported;
    QObject::connect(
        &writer, &PinWriter::pictureWritten, &writer,
        [&reported](const QString& id) { reported.push_back(id); }, Qt::DirectConnection);
    writer.addPicture(idA, "png A");
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(reported, std::vector<QString>{idA});
    writer.removePicture(idA);
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(reported, std::vector<QString>{idA});

    // Closed and reopened before the deletion ran: the picture stays.
    writer.addPicture(idB, "png B");
    writer.removePicture(idB);
    writer.addPicture(idB, "png B again");
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idB)), QByteArray("png B again"));
}

TEST_F(PinWriterTest, FailedWritesStayInMemoryAreToldOnceAndRetriedUntilTheyWork) {
    PinWriter writer;
    writer.setRetryInterval(20ms);
    Reports reports(writer);
    FileSystem::setWriteFailureForTesting(ENOSPC);
    writer.setRecords({note("first")});
    writer.addPicture(idB, "png");
    EXPECT_FALSE(writer.waitUntilWritten(5s)) << "answers once the newest state has failed";
    EXPECT_EQ(writer.error(), reason(ENOSPC));
    EXPECT_EQ(writer.backlog(), (PinWriter::Backlog{true, 1}));

    // Retries fail every 20 ms meanwhile: the failure is told once. A retry makes the folder
    // again when it has gone, which shows each of a few retries happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.failures.isEmpty(); }));
    writer.setRecords({note("second")});
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    for (int retry = 0; retry < 3; ++retry) {
        ASSERT_TRUE(QTest::qWaitFor([] { return QDir(PinStore::folder()).removeRecursively(); }));
        ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo::exists(PinStore::folder()); }))
            << "retry " << retry;
    }
    EXPECT_EQ(reports.failures, QStringList{reason(ENOSPC)});
    EXPECT_EQ(reports.recoveries, 0);
    EXPECT_FALSE(QFile::exists(PinStore::indexPath()));
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(idB)));

    // The timer alone brings everything to disk once writes work.
    FileSystem::setWriteFailureForTesting(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.recoveries == 1; }));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("second")});
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idB)), QByteArray("png"));
    EXPECT_EQ(writer.backlog(), PinWriter::Backlog{});
    EXPECT_EQ(writer.error(), std::nullopt);

    // A later failure is a new episode; the next change writes without waiting for the timer.
    writer.setRetryInterval(1h);
    FileSystem::setWriteFailureForTesting(EROFS);
    writer.setRecords({note("third")});
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.failures.size() == 2; }));
    EXPECT_EQ(reports.failures[1], reason(EROFS));
    FileSystem::setWriteFailureForTesting(0);
    writer.setRecords({note("third"), note("fourth", idB)});
    EXPECT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(PinStore::load(), (std::vector<PinRecord>{note("third"), note("fourth", idB)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.recoveries == 2; }));
}

TEST_F(PinWriterTest, AFolderInPlaceOfTheIndexFailsUntilItIsGone) {
    ASSERT_TRUE(QDir().mkdir(PinStore::indexPath()));
    PinWriter writer;
    writer.setRetryInterval(1h);
    writer.setRecords({note("kept")});
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    EXPECT_EQ(writer.error(), reason(EISDIR));
    ASSERT_TRUE(QDir().rmdir(PinStore::indexPath()));
    writer.retryNow();
    EXPECT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("kept")});
}

TEST_F(PinWriterTest, APictureTakenBackWhileFailingEndsTheEpisode) {
    PinWriter writer;
    writer.setRetryInterval(1h);
    Reports reports(writer);
    FileSystem::setWriteFailureForTesting(ENOSPC);
    writer.addPicture(idA, "png");
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    writer.removePicture(idA);
    EXPECT_TRUE(writer.waitUntilWritten(5s)) << "nothing is left to write";
    EXPECT_EQ(writer.error(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.recoveries == 1; }));
}

TEST_F(PinWriterTest, AnIndexNeverNamesAPictureWhoseFileIsNotOnDisk) {
    PinWriter writer;
    writer.setRetryInterval(1h);
    // Pinned: the picture is still being encoded when its record is handed over.
    writer.expectPicture(idA);
    writer.setRecords({note("b", idB), image(idA)});
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("b", idB)});
    EXPECT_EQ(writer.backlog(), (PinWriter::Backlog{true, 0})) << "the record still waits";

    // Its file cannot be written: the index still leaves it out.
    FileSystem::setWriteFailureForTesting(ENOSPC);
    writer.addPicture(idA, "png A");
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("b", idB)});
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(idA)));

    // Once the file is written the index names it, without a change of the records.
    FileSystem::setWriteFailureForTesting(0);
    writer.retryNow();
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idA)), QByteArray("png A"));
    EXPECT_EQ(PinStore::load(), (std::vector<PinRecord>{note("b", idB), image(idA)}));
    EXPECT_EQ(writer.backlog(), PinWriter::Backlog{});

    // Closed: the file goes only once an index without it is on disk.
    FileSystem::setWriteFailureForTesting(ENOSPC);
    writer.removePicture(idA);
    writer.setRecords({note("b", idB)});
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    EXPECT_TRUE(QFile::exists(PinStore::imagePath(idA))) << "the index on disk still names it";
    FileSystem::setWriteFailureForTesting(0);
    writer.retryNow();
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note("b", idB)});
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(idA)));

    // A picture that never comes (its pin closed first) holds nothing back.
    writer.expectPicture(idA);
    writer.setRecords({note("b", idB), image(idA)});
    writer.removePicture(idA);
    writer.setRecords({note("b", idB)});
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(writer.backlog(), PinWriter::Backlog{});
}

TEST_F(PinWriterTest, AMarkedPictureKeepsItsOriginalBesideItUntilTheMarksGo) {
    PinWriter writer;
    writer.setRetryInterval(1h);
    writer.addPicture(idA, "plain");
    writer.setRecords({image(idA)});
    ASSERT_TRUE(writer.waitUntilWritten(5s));

    // Marked: the picture before the marks is written beside the marked one, and the index
    // keeps naming the pin while the new picture is written.
    writer.keepOriginal(idA, "plain");
    writer.replacePicture(idA, "marked");
    writer.setRecords({image(idA)});
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idA)), QByteArray("marked"));
    EXPECT_EQ(FileSystem::readAll(PinStore::originalPath(idA)), QByteArray("plain"));
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{image(idA)});

    // The marks taken off while writing fails: the original stays until the picture it gave
    // back is on disk.
    FileSystem::setWriteFailureForTesting(ENOSPC);
    writer.replacePicture(idA, "plain");
    writer.dropOriginal(idA);
    EXPECT_FALSE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idA)), QByteArray("marked"));
    EXPECT_EQ(FileSystem::readAll(PinStore::originalPath(idA)), QByteArray("plain"));
    EXPECT_EQ(writer.backlog(), (PinWriter::Backlog{false, 1}));
    FileSystem::setWriteFailureForTesting(0);
    writer.retryNow();
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_EQ(FileSystem::readAll(PinStore::imagePath(idA)), QByteArray("plain"));
    EXPECT_FALSE(QFile::exists(PinStore::originalPath(idA)));

    // Closed: both files go.
    writer.keepOriginal(idA, "plain");
    writer.replacePicture(idA, "marked");
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    writer.removePicture(idA);
    writer.setRecords({});
    ASSERT_TRUE(writer.waitUntilWritten(5s));
    EXPECT_FALSE(QFile::exists(PinStore::imagePath(idA)));
    EXPECT_FALSE(QFile::exists(PinStore::originalPath(idA)));
}

} // namespace
