/*
 * Exercises the pin index from JSON text to files on disk: encoding and decoding records, clamping
 * their values, replacing the index and clearing up after interrupted writes. Tests that touch
 * disk put raw bytes in place with writeIndex, go through PinStore::load and PinStore::save, then
 * compare the records or the bytes left behind. They share one real store folder and the memory
 * PinStore keeps of its last load, so each starts by clearing what it depends on. The format,
 * identifier, clamping and size tests work on values alone and need no such preparation.
 */
#include "store/PinStore.h"
#include "base/Image.h"
#include "files/FileSystem.h"
#include "store/UnsavedChanges.h"
#include "tests/TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace {

// Both identifiers contain upper-case letters, so lowering one gives a different spelling of a
// valid UUID, which the load test uses to show that the stored case survives.
const QString idA = QStringLiteral("0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F");
const QString idB = QStringLiteral("1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9");

// The assertion returns from this helper only. After a failed write the calling test is marked as
// failed but still runs on with whatever index was there before.
void writeIndex(const QByteArray& bytes) {
    ASSERT_FALSE(FileSystem::writeAtomically(PinStore::indexPath(), bytes).has_value());
}

// The marker stands in for an index that cannot be read, so a lost file differs from an empty one
// and a comparison with expected bytes fails visibly.
QByteArray readIndex() {
    return FileSystem::readAll(PinStore::indexPath()).value_or("<missing>");
}

// Pastes kind and extra in unescaped, which lets callers build malformed records. Extra has to
// bring its own leading comma, as in ,"text":7, because it lands directly after the alpha value.
// The default frame and alpha lie inside the permitted ranges, so loading does not alter them.
QByteArray recordJson(const QString& id, const char* kind, const char* extra = "") {
    return QByteArray(R"({"id":")") + id.toUtf8() + R"(","kind":")" + kind +
           R"(","frame":[[1,2],[300,200]],"alpha":1)" + extra + "}";
}

class PinStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files go before the load. In the other order the load could read an old index and
        // remember it as rejected, and the next save would then keep a copy the test did not
        // expect.
        QFile::remove(PinStore::indexPath());
        QFile::remove(PinStore::rejectedIndexPath());
        PinStore::load(); // forget any rejected index of an earlier test
    }
};

TEST_F(PinStoreTest, FolderIsPrivateAndNamedAfterTheApplication) {
    const QString folder = PinStore::folder();
    // The expected path is built from XDG_DATA_HOME itself, so the variable has to be set to the
    // folder the store uses before this runs.
    EXPECT_EQ(folder, qEnvironmentVariable("XDG_DATA_HOME") + "/Tavrin");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries; what remains must give access
    // to the owner and to nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(PinStore::indexPath(), folder + "/pins.json");
    // The path is formed by plain joining, with case kept and no check of the identifier: abc-DEF
    // is no UUID and still gets a path. Callers have to check with isValidID first.
    EXPECT_EQ(PinStore::imagePath("abc-DEF"), folder + "/abc-DEF.png");
}

TEST_F(PinStoreTest, MissingIndexLoadsEmptyAndCreatesNothing) {
    EXPECT_TRUE(PinStore::load().empty());
    EXPECT_FALSE(QFile::exists(PinStore::indexPath()));
}

TEST_F(PinStoreTest, EmptyArrayRoundTrip) {
    writeIndex("[]");
    EXPECT_TRUE(PinStore::load().empty());
    // Save returns an optional error, so nullopt means success here and in the tests below.
    ASSERT_EQ(PinStore::save({}), std::nullopt);
    EXPECT_EQ(readIndex(), "[]");
}

TEST(PinStoreFormat, WritesCompactJsonWithEscapedSlashesAndNoAbsentText) {
    const PinRecord image{idA, Kind::image, QRectF(100, 200, 280, 220), 1.0, std::nullopt};
    const PinRecord note{idB, Kind::note, QRectF(-1.5, 0, 300, 250.25), 0.5,
                         QStringLiteral("a/b \"q\" \\ \n tiếng 📌")};
    const std::optional<QByteArray> bytes = PinStore::encode({image, note});
    ASSERT_TRUE(bytes);
    // The note's text holds a line break, so this shows two things at once: no layout is added
    // between members, and the break inside the text is written as an escape.
    EXPECT_FALSE(bytes->contains('\n'));
    const QByteArray expectedImage = R"({"id":")" + idA.toUtf8() +
                                     R"(","kind":"image","frame":[[100,200],[280,220]],"alpha":1})";
    // Whole numbers appear without a decimal part, 100 and not 100.0, and members come in the
    // order id, kind, frame, alpha. The trailing comma shows that the image record ends there,
    // with no text member.
    EXPECT_TRUE(bytes->startsWith("[" + expectedImage + ","));
    EXPECT_TRUE(bytes->contains(R"("text":"a\/b \"q\" \\ \n tiếng 📌")")) << bytes->toStdString();
    // Every slash is escaped.
    EXPECT_EQ(bytes->count('/'), bytes->count("\\/"));
    // A standard JSON reader gets the same values back.
    const auto parsed = nlohmann::json::parse(bytes->toStdString());
    EXPECT_EQ(parsed[1]["text"].get<std::string>(), note.text->toStdString());
    EXPECT_FALSE(parsed[0].contains("text"));
    EXPECT_EQ(PinStore::decode(*bytes), (std::vector<PinRecord>{image, note}));
}

TEST(PinStoreFormat, TextIsWrittenAsUtf8ByteForByte) {
    // Together these two halves make one character: 0x10000 + (0x3D << 10) + 0xCC = 0x1F4CC, the
    // pushpin, which UTF-8 writes as the four bytes F0 9F 93 8C. Used alone, each is invalid
    // UTF-16 and takes a different way through the encoder.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDCCC));
    // The third row sits on the edges of UTF-8 lengths: 0x7FF is the last two-byte character,
    // 0x800 the first with three bytes and 0xFFFF the last. In the control row, characters below
    // 0x20 are escaped, by a short form where JSON has one, while 0x7F passes through raw.
    const struct {
        QString text;
        QByteArray written; // between the quotes
    } cases[] = {
        {QStringLiteral("é ọ"), "\xC3\xA9 \xE1\xBB\x8D"},
        {QStringLiteral("📌"), "\xF0\x9F\x93\x8C"},
        {QString(QChar(char16_t(0x7FF))) + QChar(char16_t(0x800)) + QChar(char16_t(0xFFFF)),
         "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {QStringLiteral("\x01\x1f\x7f\b\f\t"), "\\u0001\\u001f\x7f\\b\\f\\t"},
        // Lone halves of a pair come out as Qt's own encoder writes them.
        {QString(high), QString(high).toUtf8()},
        {QString(low) + QStringLiteral("x"), QString(low).toUtf8() + "x"},
        {QStringLiteral("a") + high, "a" + QString(high).toUtf8()},
    };
    for (const auto& c : cases) {
        const PinRecord note{idA, Kind::note, QRectF(0, 0, 300, 200), 1.0, c.text};
        const std::optional<QByteArray> bytes = PinStore::encode({note});
        ASSERT_TRUE(bytes);
        // Matching the quotes and the closing brace as well pins down the whole value. A stray
        // byte before or after the text would fail, and so would a member written after it.
        EXPECT_TRUE(bytes->contains(",\"text\":\"" + c.written + "\"}"))
            << c.text.toStdString() << " -> " << bytes->toStdString();
    }
}

// JSON has no spelling for NaN or infinity. Each of the three values is put in turn into x, y,
// width, height and alpha, and a single bad number makes encode return nothing for the entire
// list.
TEST(PinStoreFormat, NonFiniteNumbersMakeEncodingFail) {
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double bad : values) {
        for (int field = 0; field < 5; ++field) {
            PinRecord record{idA, Kind::note, QRectF(1, 2, 300, 200), 1.0, QString()};
            // Refilled on each pass, so exactly one of the five numbers is bad and the failure can
            // be put down to that field.
            double parts[5] = {1, 2, 300, 200, 1.0};
            parts[field] = bad;
            record.frame = QRectF(parts[0], parts[1], parts[2], parts[3]);
            record.alpha = parts[4];
            EXPECT_FALSE(PinStore::encode({record})) << "field " << field;
        }
    }
}

// Encoding must fail before the index is replaced; otherwise one bad number in memory would cost
// the user the pins already on disk.
TEST_F(PinStoreTest, NonFiniteSaveLeavesThePreviousIndex) {
    writeIndex("[" + recordJson(idA, "note") + "]");
    const QByteArray before = readIndex();
    EXPECT_NE(
        PinStore::save({PinRecord{idA, Kind::note, QRectF(0, 0, 100, 100), std::nan(""), {}}}),
        std::nullopt);
    EXPECT_EQ(readIndex(), before);
}

struct RejectCase {
    const char* name;
    QByteArray document;
};

// The good record comes first, so a loader that merely skipped the bad one would return one pin
// and fail. Refusing the document as a whole matters because the next save writes only the pins in
// memory, and anything silently skipped would be lost.
TEST_F(PinStoreTest, OneMalformedRecordRejectsTheWholeFile) {
    const QByteArray good = recordJson(idA, "note");
    const RejectCase cases[] = {
        {"unknown kind", recordJson(idB, "sticker")},
        {"kind in capitals", recordJson(idB, "Note")},
        {"no alpha", R"({"id":")" + idB.toUtf8() + R"(","kind":"note","frame":[[1,2],[3,4]]})"},
        {"null alpha",
         R"({"id":")" + idB.toUtf8() + R"(","kind":"note","frame":[[1,2],[3,4]],"alpha":null})"},
        {"string alpha",
         R"({"id":")" + idB.toUtf8() + R"(","kind":"note","frame":[[1,2],[3,4]],"alpha":"1"})"},
        {"no id", R"({"kind":"note","frame":[[1,2],[3,4]],"alpha":1})"},
        {"numeric id", R"({"id":5,"kind":"note","frame":[[1,2],[3,4]],"alpha":1})"},
        {"no frame", R"({"id":")" + idB.toUtf8() + R"(","kind":"note","alpha":1})"},
        {"flat frame",
         R"({"id":")" + idB.toUtf8() + R"(","kind":"note","frame":[1,2,3,4],"alpha":1})"},
        {"short frame",
         R"({"id":")" + idB.toUtf8() + R"(","kind":"note","frame":[[1,2],[3]],"alpha":1})"},
        {"text not a string", recordJson(idB, "note", R"(,"text":7)")},
        {"not an object", "42"},
    };
    for (const RejectCase& c : cases) {
        writeIndex("[" + good + "," + c.document + "]");
        EXPECT_TRUE(PinStore::load().empty()) << c.name;
    }
    // These fail as documents, before single records matter: among them an object where a list
    // belongs, a list without its closing bracket and a byte that is not valid UTF-8.
    for (const QByteArray& document :
         {QByteArray("{}"), QByteArray("not json"), QByteArray("[") + good, QByteArray(""),
          QByteArray("[\"\xff\"]")}) {
        writeIndex(document);
        EXPECT_TRUE(PinStore::load().empty()) << document.toStdString();
    }
}

// A well-formed record with an invalid identifier is dropped alone, unlike a malformed one, which
// rejects the file. Of the three records here the middle one, abc, disappears and the others keep
// their order. Unknown members are ignored, whatever their type.
TEST_F(PinStoreTest, LoadKeepsValidIdsInOrderAndAcceptsAnyMemberOrder) {
    const QByteArray lower = idB.toLower().toUtf8();
    writeIndex(
        "[" + recordJson(idA, "image") +
        R"(,{"alpha":0.5,"text":"x","frame":[[1,2],[300,200]],"kind":"note","id":"abc","extra":{"a":1}})" +
        R"(,{"extra":true,"alpha":0.5,"frame":[[1.5,2],[300,200]],"kind":"note","id":")" + lower +
        R"(","text":null})" + "]");
    const std::vector<PinRecord> records = PinStore::load();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, idA);
    EXPECT_EQ(records[0].kind, Kind::image);
    EXPECT_FALSE(records[0].text);
    EXPECT_EQ(records[1].id, QString::fromUtf8(lower));
    EXPECT_FALSE(records[1].text) << "null text is absent";
    EXPECT_EQ(records[1].frame.x(), 1.5);

    // A null text was read as absent, so writing the records back leaves the member out instead of
    // storing null again.
    ASSERT_EQ(PinStore::save(records), std::nullopt);
    EXPECT_FALSE(readIndex().contains("\"text\""));
}

// Identifiers become file names, so only one spelling may pass. Braces, missing hyphens,
// surrounding spaces, a letter beyond F and a hyphen moved by one place are all refused, while
// upper and lower case both count.
TEST(PinStoreIds, OnlyTheHyphenatedUuidFormIsValid) {
    const std::pair<const char*, bool> cases[] = {
        {"0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F", true},
        {"0f8c3e2a-5b7d-4c1e-9a6f-2d3b4c5d6e7f", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F}", false},
        {"0F8C3E2A5B7D4C1E9A6F2D3B4C5D6E7F", false},
        {" 0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F", false},
        {"0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F ", false},
        {"0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7G", false},
        {"0F8C3E2A-5B7D-4C1E-9A6F2-D3B4C5D6E7F", false},
        {"../../etc/passwd-aaaa-aaaa-aaaaaaaaaa", false},
        {"abc", false},
        {"", false},
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(PinStore::isValidID(QString::fromUtf8(id)), valid) << id;
}

// Coordinates are held to -20000..20000, width to 80..6000, height to 60..6000 and alpha to
// 0.15..1. Negative sizes lose their sign before clamping: -59 becomes 59 and then 60, -7000
// becomes 6000. Numbers that are not finite are replaced by the defaults 100, 100, 280, 220 and 1
// instead of being clamped, so an alpha of minus infinity gives 1.0 and not 0.15.
TEST(PinStoreSanitize, BringsEveryValueIntoRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        QRectF frame;
        double alpha;
        QRectF expectedFrame;
        double expectedAlpha;
    };
    const Case cases[] = {
        {{-50000, 30000, 20, 10000}, 0, {-20000, 20000, 80, 6000}, 0.15},
        {{10, 20, -300, 200}, 5, {10, 20, 300, 200}, 1.0},
        {{10, 20, 300, -59}, 0.5, {10, 20, 300, 60}, 0.5},
        {{nan, inf, nan, -inf}, nan, {100, 100, 280, 220}, 1.0},
        {{-inf, 5, -7000, 1}, -inf, {100, 5, 6000, 60}, 1.0},
        {{20000, -20000, 80, 60}, 0.15, {20000, -20000, 80, 60}, 0.15},
    };
    for (const Case& c : cases) {
        const PinRecord in{idA, Kind::note, c.frame, c.alpha, QStringLiteral("t")};
        const PinRecord out = PinStore::sanitized(in);
        // Compared one by one because QRectF's own equality is approximate. The origin has to stay
        // put when a size is negative: for x 10 and width -300 the result starts at 10, whereas
        // QRectF::normalized would move it to -290.
        EXPECT_EQ(out.frame.x(), c.expectedFrame.x());
        EXPECT_EQ(out.frame.y(), c.expectedFrame.y());
        EXPECT_EQ(out.frame.width(), c.expectedFrame.width());
        EXPECT_EQ(out.frame.height(), c.expectedFrame.height());
        EXPECT_EQ(out.alpha, c.expectedAlpha);
        EXPECT_EQ(out.id, in.id);
        EXPECT_EQ(out.text, in.text);
    }
}

TEST_F(PinStoreTest, LoadSanitizesStoredValues) {
    writeIndex(R"([{"id":")" + idA.toUtf8() +
               R"(","kind":"note","frame":[[-50000,30000],[20,10000]],"alpha":0,"text":""}])");
    const std::vector<PinRecord> records = PinStore::load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frame, QRectF(-20000, 20000, 80, 6000));
    EXPECT_EQ(records[0].alpha, 0.15);
    // An empty text is still a text. The optional must hold an empty string here, since an absent
    // one would compare unequal.
    EXPECT_EQ(records[0].text, QString());
}

TEST_F(PinStoreTest, SavingTwiceKeepsOnlyTheSecondListAndNoTemporaries) {
    const PinRecord a{idA, Kind::note, QRectF(1, 2, 300, 200), 1, QStringLiteral("first")};
    const PinRecord b{idB, Kind::image, QRectF(3, 4, 300, 200), 0.5, std::nullopt};
    ASSERT_EQ(PinStore::save({a, b}), std::nullopt);
    ASSERT_EQ(PinStore::save({b}), std::nullopt);
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{b});
    // The pattern begins with a dot, and QDir leaves such names out unless Hidden is asked for;
    // without that flag the check would pass whatever was left.
    const QStringList leftovers =
        QDir(PinStore::folder()).entryList(QStringList{".pins.json*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(',').toStdString();
}

// Loading only remembers that the index was refused. The copy is made by the next save, just
// before it overwrites the file, so pins this program cannot read can still be recovered.
TEST_F(PinStoreTest, RejectedIndexIsKeptBeforeTheNextSaveReplacesIt) {
    const QByteArray future =
        "[" + recordJson(idA, "note") + "," + recordJson(idB, "sticker") + "]";
    writeIndex(future);
    EXPECT_TRUE(PinStore::load().empty());
    EXPECT_EQ(readIndex(), future) << "load never writes";
    EXPECT_FALSE(QFile::exists(PinStore::rejectedIndexPath()));

    const PinRecord note{idB, Kind::note, QRectF(1, 2, 300, 200), 1, QStringLiteral("new")};
    ASSERT_EQ(PinStore::save({note}), std::nullopt);
    EXPECT_EQ(FileSystem::readAll(PinStore::rejectedIndexPath()), future);
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note});

    // Later saves leave the kept copy alone; a newer rejected index replaces it.
    ASSERT_EQ(PinStore::save({}), std::nullopt);
    EXPECT_EQ(FileSystem::readAll(PinStore::rejectedIndexPath()), future);
    writeIndex("garbage");
    // This load notes that the index was refused, and the save after it acts on that. There is one
    // kept copy, so the garbage takes the place of the earlier rejected bytes.
    PinStore::load();
    ASSERT_EQ(PinStore::save({note}), std::nullopt);
    EXPECT_EQ(FileSystem::readAll(PinStore::rejectedIndexPath()), QByteArray("garbage"));
}

TEST_F(PinStoreTest, AnIndexThatIsNotARegularFileReadsAsNone) {
    // A FIFO would block the read for good: a fault here hangs the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(PinStore::indexPath()).constData(), 0600), 0);
    EXPECT_TRUE(PinStore::load().empty());
    const PinRecord note{idA, Kind::note, QRectF(1, 2, 300, 200), 1, QStringLiteral("n")};
    ASSERT_EQ(PinStore::save({note}), std::nullopt) << "the FIFO is replaced";
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{note});
    EXPECT_FALSE(QFile::exists(PinStore::rejectedIndexPath())) << "there were no bytes to keep";

    QFile::remove(PinStore::indexPath());
    ASSERT_TRUE(QDir().mkdir(PinStore::indexPath()));
    EXPECT_TRUE(PinStore::load().empty());
    // A returned error converts to true, so this expects the save to fail: a file can be renamed
    // over a FIFO but not over a folder.
    EXPECT_TRUE(PinStore::save({note})) << "a folder in the way is an error";
    // Must be removed here, because QFile::remove in SetUp does not delete folders and the next
    // test would find this one in place of its index.
    EXPECT_TRUE(QDir().rmdir(PinStore::indexPath()));
}

TEST_F(PinStoreTest, AcceptedIndexKeepsNoRejectedCopy) {
    writeIndex("[" + recordJson("abc", "note") + "]"); // invalid id: dropped, not rejected
    EXPECT_TRUE(PinStore::load().empty());
    ASSERT_EQ(PinStore::save({}), std::nullopt);
    EXPECT_FALSE(QFile::exists(PinStore::rejectedIndexPath()));
}

TEST_F(PinStoreTest, EveryKindOfUnreadableIndexIsReportedByTheLoad) {
    // Cutting three bytes takes the :1} from the end of the record, so the text stops after the
    // alpha key and the list is never closed.
    const QByteArray unreadable[] = {
        "[" + recordJson(idA, "note").chopped(3),                      // cut short
        "[" + recordJson(idA, "note", ",\"text\":\"\xff\xfe\"") + "]", // not UTF-8
        "[" + recordJson(idA, "sticker") + "]",                        // a kind from a newer Tavrin
        R"({"pins":[]})",                                              // not a list
    };
    for (const QByteArray& bytes : unreadable) {
        writeIndex(bytes);
        EXPECT_TRUE(PinStore::load().empty());
        // Load returns an empty list both for a refused index and for one with no pins;
        // lastLoadRejected is how a caller tells them apart.
        EXPECT_TRUE(PinStore::lastLoadRejected()) << bytes.toStdString();
    }
    for (const QByteArray& readable : {QByteArray("[]"), "[" + recordJson(idA, "note") + "]"}) {
        writeIndex(readable);
        // Called for its effect on the flag: each load has to reset it, or the refusals above
        // would still be reported here.
        PinStore::load();
        EXPECT_FALSE(PinStore::lastLoadRejected()) << readable.toStdString();
    }
    QFile::remove(PinStore::indexPath());
    PinStore::load();
    EXPECT_FALSE(PinStore::lastLoadRejected()) << "no index is not an unreadable one";
}

// A leftover is a dot, the name of a file the store writes, another dot and exactly six letters or
// digits. The middle part may be pins.json, pins.json.rejected or a valid UUID with .png; anything
// else in the folder belongs to someone else and must not be deleted.
TEST(PinStoreLeftovers, OnlyTheStoresOwnTemporaryNamesCount) {
    struct Case {
        const char* name;
        bool leftover;
    };
    const Case cases[] = {
        {".pins.json.a1B2c3", true},
        {".pins.json.rejected.ZZ9zz9", true},
        {".0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F.png.Xy12Ab", true},
        {"pins.json", false},
        {"pins.json.rejected", false},
        {"0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F.png", false},
        {".pins.json", false},
        {".pins.json.a1B2c", false},   // five characters
        {".pins.json.a1B2c34", false}, // seven
        {".pins.json.a1-2c3", false},  // not a letter or digit
        {".pins.json-a1B2c3", false},  // no dot before the six
        {".notes.json.a1B2c3", false}, // someone else's file
        {".abc.png.a1B2c3", false},    // not a pin's picture
        {".0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F.jpg.Xy12Ab", false},
        {"..pins.json.a1B2c3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinStore::isLeftoverName(QString::fromUtf8(c.name)), c.leftover) << c.name;
}

TEST(PinStoreLeftovers, RemovesOnlyOwnTemporariesFromBeforeTheStart) {
    clearStoreFolder();
    const QString folder = PinStore::folder() + u'/';
    const QDateTime start = QDateTime::currentDateTime();
    // Ages are counted back from start, so a negative number gives a file changed after it: -1
    // means one second later.
    const auto make = [&](const QString& name, qint64 secondsBefore) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Without the flush the buffered byte would reach the file on closing, after the time was
        // set, and the modification time would jump back to now.
        file.flush();
        ASSERT_TRUE(file.setFileTime(start.addSecs(-secondsBefore), QFile::FileModificationTime));
    };
    const QString old = QStringLiteral(".pins.json.aaaaaa");
    const QString oldPicture = QStringLiteral(".%1.png.bbbbbb").arg(idA);
    const QString oldRejected = QStringLiteral(".pins.json.rejected.cccccc");
    const QString current = QStringLiteral(".pins.json.dddddd"); // being written by this run
    const QString others[] = {QStringLiteral("pins.json"), idA + ".png",
                              QStringLiteral(".notes.txt.eeeeee"), QStringLiteral("notes.txt")};
    make(old, 3600);
    make(oldPicture, 1);
    make(oldRejected, 86400);
    make(current, -1);
    for (const QString& other : others)
        make(other, 3600);
    // The link's name fits the pattern, but it is not a regular file and has to stay. Its target
    // is among the files removed, so it dangles afterwards.
    ASSERT_TRUE(QFile::link(folder + old, folder + ".pins.json.ffffff"));
    QDir(folder).mkdir(QStringLiteral(".pins.json.gggggg"));
    // A folder of that name, as old as the leftovers, is not a file the store made.
    const struct timespec times[2] = {{start.toSecsSinceEpoch() - 60, 0},
                                      {start.toSecsSinceEpoch() - 60, 0}};
    // Creating the folder gave it the current time, which alone would have spared it. Setting it a
    // minute before start leaves its type as the only reason to keep it.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + ".pins.json.gggggg").constData(),
                          times, 0),
              0);

    // The three are old, oldPicture and oldRejected. The picture, just one second older than
    // start, shows that no extra margin is applied.
    EXPECT_EQ(PinStore::removeLeftovers(start), 3);
    // System is needed for the dangling link, which QDir otherwise leaves out of the listing.
    const QStringList left = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected{current, ".pins.json.ffffff", ".pins.json.gggggg"};
    for (const QString& other : others)
        expected << other;
    expected.sort();
    EXPECT_EQ(left, expected);
    QDir(folder + ".pins.json.gggggg").removeRecursively();
    clearStoreFolder();
}

// Changes that could not be saved are kept in a folder of their own. If the store's index was
// written later than the kept one, restoring would undo newer work, so the kept folder is deleted
// and the index stays as it is.
TEST(UnsavedChangesTest, KeptChangesOvertakenByALaterIndexAreDroppedNotPutBack) {
    clearStoreFolder();
    for (const QString& folder : UnsavedChanges::folders())
        QDir(folder).removeRecursively();
    const PinRecord older{idA, Kind::note, QRectF(1, 2, 300, 200), 1, QStringLiteral("older")};
    const PinRecord newer{idB, Kind::note, QRectF(1, 2, 300, 200), 1, QStringLiteral("newer")};
    const std::optional<QString> kept =
        UnsavedChanges::keep(std::vector<PinRecord>{older}, {{idA, QByteArray("png bytes")}});
    ASSERT_TRUE(kept);
    EXPECT_EQ(FileSystem::readAll(*kept + "/" + idA + ".png"), QByteArray("png bytes"));
    QFile keptIndex(*kept + "/pins.json");
    ASSERT_TRUE(keptIndex.open(QIODevice::ReadWrite));
    // Set back by a minute so that the index saved next is clearly the later one, even where file
    // times are coarse or both writes fall in the same instant.
    ASSERT_TRUE(keptIndex.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                      QFile::FileModificationTime));
    keptIndex.close();
    ASSERT_EQ(PinStore::save({newer}), std::nullopt);

    const std::optional<UnsavedChanges::Restored> restored = UnsavedChanges::restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->result, UnsavedChanges::Restored::Result::overtaken);
    EXPECT_EQ(PinStore::load(), std::vector<PinRecord>{newer});
    EXPECT_FALSE(QFileInfo::exists(*kept));
    EXPECT_FALSE(UnsavedChanges::restore()) << "nothing is kept any more";
    clearStoreFolder();
}

// The limit applies to the pixels of the largest single representation: 12000 x 10000 = 120000000
// is allowed and one pixel more is not. Two of 10000 x 10000 pass although their sum is 200000000.
// Multiplying the largest qint64 by 2 does not fit in 64 bits, so the check has to hold without
// relying on that product, and 60000 x 60000 already exceeds 32 bits.
TEST(PinStoreImages, LargestRepresentationDecides) {
    using Rep = Image::Representation;
    const qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        std::vector<Rep> reps;
        bool tooLarge;
    };
    const Case cases[] = {
        {{}, false},
        {{{12000, 10000}}, false},
        {{{12000, 10000}, {1, 1}}, false},
        {{{120000001, 1}}, true},
        {{{100, 100}, {20000, 20000}}, true},
        {{{10000, 10000}, {10000, 10000}}, false},
        {{{0, 0}}, false},
        {{{max, 2}}, true},
        {{{60000, 60000}, {0, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinStore::isTooLarge(Image(c.reps, QSizeF(10, 10))), c.tooLarge);
}

} // namespace

// Takes file names and the identifiers of existing pins, and returns identifiers, not names, for
// each .original.png whose pin is gone. The part before the suffix must be a valid UUID, so
// notes.original.png is left alone, and a plain .png is not reported even when no pin names it.
TEST(PinStoreOriginals, OnlyPicturesBeforeMarksThatNoPinNamesAreStray) {
    const struct {
        const char* what;
        std::vector<QString> files;
        std::vector<QString> ids;
        std::vector<QString> stray;
    } cases[] = {
        {"named by a pin", {idA + ".png", idA + ".original.png"}, {idA}, {}},
        {"its pin is gone", {idA + ".original.png", idB + ".png"}, {idB}, {idA}},
        {"a pin's own picture is never stray", {idA + ".png", "pins.json"}, {}, {}},
        {"a name that is no pin's", {"notes.original.png", "x.original.png"}, {}, {}},
        {"two, one named", {idA + ".original.png", idB + ".original.png"}, {idB}, {idA}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinStore::strayOriginals(c.files, c.ids), c.stray) << c.what;
}
