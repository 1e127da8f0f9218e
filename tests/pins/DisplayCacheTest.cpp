/*
 * Exercises the on-disk cache of scaled pin pictures from outside: entries are written through
 * DisplayCache, then damaged, swapped or aged on disk, and judged by what a restored PinPicture
 * paints or by which files remain. The fixture keeps one PNG in the store and one size to show it
 * at. An all-magenta image goes into entries, so that a cache hit can be told from a fresh decode.
 * Keys are made from the PNG on disk, so the PNG has to be written before a key is asked for, and
 * a restore has to end its background work before the cache is looked at.
 */
#include "pins/DisplayCache.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "pins/PinPicture.h"
#include "store/PinStore.h"
#include "tests/TestImages.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

const QString id = QStringLiteral("3C0FFEE1-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString otherId = QStringLiteral("5EED5EED-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
// Half the sides of the 180 x 120 test picture, so what gets painted is a scaled picture and not
// the PNG's own pixels.
const QSize shown(90, 60);

// Offsets in an entry's header.
constexpr qint64 versionAt = 8;
constexpr qint64 widthAt = 16;
constexpr qint64 headerBytes = 128;

// Rewrites the entry's bytes with `change`.
void alter(const std::function<void(QByteArray&)>& change) {
    // A missing entry reads as empty bytes here, so an entry has to be written first: several
    // changes index a byte of it directly.
    QByteArray bytes = FileSystem::readAll(DisplayCache::pathOf(id)).value_or(QByteArray());
    change(bytes);
    // A failed ASSERT returns from this helper alone; the calling test goes on to compare what is
    // painted.
    ASSERT_EQ(FileSystem::writeAtomically(DisplayCache::pathOf(id), bytes), std::nullopt);
}

} // namespace

// The cases of a table spoil the entry through the fixture.
class DisplayCacheTest : public ::testing::Test {
public:
    // Also called by hand for each case of the table below, so it has to undo whatever a case left
    // behind: it rewrites the PNG and empties the cache folder.
    void SetUp() override {
        ASSERT_EQ(FileSystem::createDirectory(PinStore::folder(), 0700), std::nullopt);
        ASSERT_EQ(FileSystem::writeAtomically(png, pngBytes(picture)), std::nullopt);
        QDir(DisplayCache::folder()).removeRecursively();
    }
    void TearDown() override {
        static_cast<void>(FileSystem::removeItem(png));
        QDir(DisplayCache::folder()).removeRecursively();
    }

    // Calling value() throws if no key can be made, so the PNG must be on disk by now. The key
    // follows the PNG as it is at the moment of the call.
    DisplayCache::Key key(QSize at = shown) const {
        return DisplayCache::keyOf(id, png, at).value();
    }
    // What a launch paints for the stored picture at `shown`.
    QImage restored() const {
        const std::unique_ptr<PinPicture> restoredPicture =
            PinPicture::stored(*Image::fromFile(png), id, shown, nullptr);
        // The picture may arrive later through the event loop, which qWaitFor keeps running while
        // it polls.
        EXPECT_TRUE(QTest::qWaitFor([&] { return restoredPicture->hasPicture(); }));
        const QImage painted = restoredPicture->shownPicture();
        // The restore may still be writing its entry. Waiting here lets a caller read the cache at
        // once, and keeps late work from landing in the folder of the next case.
        EXPECT_TRUE(PinPicture::waitForWork(QDeadlineTimer(10s)));
        return painted;
    }
    // Goes straight to the PNG and past the cache: this is the expected picture whenever an entry
    // must be refused.
    QImage decoded() const { return Image::fromFile(png)->decode(shown).value(); }

    const QImage picture = pattern({180, 120});
    const QString png = PinStore::imagePath(id);
    // Unlike anything the PNG decodes to: painting it shows the entry was used.
    const QImage marked = [] {
        QImage image(shown, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }();
};

// Each case begins with a valid magenta entry, spoils it in one way and restores the pin. Magenta
// on screen means the entry was used, the decoded PNG means it was refused.
TEST_F(DisplayCacheTest, OnlyAnEntryMatchingThePngInFullIsPainted) {
    struct Case {
        const char* what;
        std::function<void(DisplayCacheTest&)> spoil;
        bool painted;
    };
    const Case cases[] = {
        {"intact", [](DisplayCacheTest&) {}, true},
        {"another version", [](DisplayCacheTest&) { alter([](QByteArray& b) { ++b[versionAt]; }); },
         false},
        {"another magic", [](DisplayCacheTest&) { alter([](QByteArray& b) { b[0] = 'X'; }); },
         false},
        {"a width changed", [](DisplayCacheTest&) { alter([](QByteArray& b) { ++b[widthAt]; }); },
         false},
        {"a pixel changed",
         [](DisplayCacheTest&) { alter([](QByteArray& b) { b[b.size() - 2] ^= 1; }); }, false},
        {"cut short by a byte", [](DisplayCacheTest&) { alter([](QByteArray& b) { b.chop(1); }); },
         false},
        {"longer by a byte",
         [](DisplayCacheTest&) { alter([](QByteArray& b) { b.append('\0'); }); }, false},
        {"the header alone",
         [](DisplayCacheTest&) { alter([](QByteArray& b) { b.truncate(headerBytes); }); }, false},
        {"half a header", [](DisplayCacheTest&) { alter([](QByteArray& b) { b.truncate(20); }); },
         false},
        {"empty", [](DisplayCacheTest&) { alter([](QByteArray& b) { b.clear(); }); }, false},
        {"made for another size",
         [](DisplayCacheTest& t) {
             // The path depends on the pin's id and not on the size, so this write replaces the
             // good entry with one that is sound in itself but 91 points wide instead of 90.
             const QSize other(91, 60);
             ASSERT_EQ(DisplayCache::write(t.key(other), t.marked.scaled(other)), std::nullopt);
         },
         false},
        {"made from the PNG before it was rewritten",
         [](DisplayCacheTest& t) {
             // Same size, same pixels count: only the bytes tell.
             ASSERT_EQ(FileSystem::writeAtomically(t.png, pngBytes(t.picture.mirrored())),
                       std::nullopt);
         },
         false},
        {"another pin's",
         [](DisplayCacheTest& t) {
             // A sound entry is written for the other pin and its bytes are copied to this pin's
             // path. The key differs in nothing but the id, so the id kept with the entry has to
             // give it away.
             DisplayCache::Key other = t.key();
             other.id = otherId;
             ASSERT_EQ(DisplayCache::write(other, t.marked), std::nullopt);
             ASSERT_EQ(FileSystem::writeAtomically(
                           DisplayCache::pathOf(id),
                           FileSystem::readAll(DisplayCache::pathOf(otherId)).value()),
                       std::nullopt);
         },
         false},
        {"a FIFO in its place",
         [](DisplayCacheTest&) {
             // mkfifo fails when the path exists, so the good entry has to go first. A plain open
             // of a FIFO for reading blocks until a writer comes, and none does here: the restore
             // has to get past it.
             ASSERT_EQ(FileSystem::removeItem(DisplayCache::pathOf(id)), std::nullopt);
             ASSERT_EQ(::mkfifo(QFile::encodeName(DisplayCache::pathOf(id)).constData(), 0600), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a case would start from the last one's leavings, such as a mirrored PNG or
        // a FIFO.
        SetUp();
        ASSERT_EQ(DisplayCache::write(key(), marked), std::nullopt);
        c.spoil(*this);
        const QImage painted = restored();
        // decoded() is called after the spoiling, so the rewritten PNG is compared with its new
        // pixels.
        EXPECT_EQ(painted, c.painted ? marked : decoded());
    }
}

TEST_F(DisplayCacheTest, ARestoreDecodesOnceAndPaintsTheSameFromTheCacheAfter) {
    const QImage cold = restored();
    ASSERT_EQ(cold, decoded());
    const std::optional<QImage> kept = DisplayCache::read(key());
    ASSERT_TRUE(kept) << "kept for the next launch";
    EXPECT_EQ(*kept, cold);
    // Comparing two QImages leaves out the device pixel ratio, so it is checked apart.
    EXPECT_EQ(kept->devicePixelRatio(), cold.devicePixelRatio());
    EXPECT_EQ(restored(), cold);
}

TEST_F(DisplayCacheTest, TheEntriesUsedLongestAgoGoBeyondTheLimit) {
    const QString ids[] = {QStringLiteral("0A000000-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
                           QStringLiteral("0B000000-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
                           QStringLiteral("0C000000-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
                           QStringLiteral("0D000000-4E5F-4A6B-8C7D-9E0F1A2B3C4D")};
    // Keys that differ in the id alone, for the same PNG and size, give entries of equal length.
    // The limit below counts on that.
    const auto keyFor = [&](const QString& pin) {
        DisplayCache::Key k = key();
        k.id = pin;
        return k;
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DisplayCache::write(keyFor(ids[i]), marked), std::nullopt);
        QFile entry(DisplayCache::pathOf(ids[i]));
        // Setting a file time needs an open file, and ReadWrite keeps the contents where WriteOnly
        // would empty them.
        ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
        // The entries are dated 100, 99 and 98 seconds back, a clear order that does not hang on
        // how fast the loop writes.
        ASSERT_TRUE(entry.setFileTime(now.addSecs(-100 + i), QFileDevice::FileModificationTime));
    }
    // The oldest written is the latest used.
    ASSERT_TRUE(DisplayCache::read(keyFor(ids[0])));
    const qint64 entryBytes = QFileInfo(DisplayCache::pathOf(ids[0])).size();
    // The limit holds exactly three entries and this makes four, so one has to go. The read has
    // renewed the first, which leaves the second, 99 seconds old, as the one used longest ago.
    ASSERT_EQ(DisplayCache::write(keyFor(ids[3]), marked, 3 * entryBytes), std::nullopt);
    EXPECT_TRUE(QFile::exists(DisplayCache::pathOf(ids[0])));
    EXPECT_FALSE(QFile::exists(DisplayCache::pathOf(ids[1])));
    EXPECT_TRUE(QFile::exists(DisplayCache::pathOf(ids[2])));
    EXPECT_TRUE(QFile::exists(DisplayCache::pathOf(ids[3])));
}
