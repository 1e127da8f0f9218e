#include "tests/app/PinAppFixture.h"

#include "pins/PinGeometry.h"

#include <QDropEvent>
#include <QUrl>

#include <zlib.h>

namespace {

// A PNG whose header promises `size`: enough to be measured, never decoded.
QByteArray pngPromising(QSize size) {
    QByteArray bytes = pngBytes(solidImage(1, 1));
    // The header chunk's width and height follow the signature, its length and its type.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>((size.width() >> (24 - 8 * i)) & 0xff);
        bytes[20 + i] = static_cast<char>((size.height() >> (24 - 8 * i)) & 0xff);
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return bytes;
}

// A drop on `pin` as the windowing system delivers it.
void dropOn(PinWindow* pin, QMimeData& data) {
    const QPoint at(30, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(pin, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(pin, &drop);
}

using PinDropTest = PinAppTest;

// Pictures, picture files and text dropped on a pin are pinned beside it (files that are no
// pictures passed over, as from the open panel); anything else, files elsewhere than on this
// computer, only files that are no pictures and pictures over the pixel limit are refused with a
// word why, and nothing changes.
TEST_F(PinDropTest, WhatIsDroppedOnAPinIsPinnedBesideItOrRefusedWithAReason) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("a.png");
    const QString words = dir.filePath("notes.txt");
    ASSERT_TRUE(solidImage(120, 60, Qt::red).save(picture));
    QFile text(words);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words");
    text.close();

    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::optional<Kind> pinned; // nothing: refused
        QString told;               // empty: nothing said
    };
    const Case cases[] = {
        {"picture data",
         [](QMimeData& d) { d.setData("image/png", pngBytes(solidImage(90, 30))); },
         Kind::image,
         {}},
        {"picture file",
         [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(picture)}); },
         Kind::image,
         {}},
        {"picture file among others",
         [&](QMimeData& d) {
             d.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(words)});
         },
         Kind::image,
         "Tavrin không ghim được 1 tệp:\n" + words + ": đây không phải là ảnh Tavrin đọc được"},
        {"text", [](QMimeData& d) { d.setText("dropped words"); }, Kind::note, {}},
        {"address on the network",
         [](QMimeData& d) { d.setUrls({QUrl("https://example.com/a.png")}); }, std::nullopt,
         "Tavrin chỉ ghim tệp trên máy này và không tải gì từ mạng: hãy lưu tệp về máy rồi thả "
         "lại."},
        {"no pictures among the files",
         [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(words)}); }, std::nullopt,
         "Không tệp nào được thả là ảnh Tavrin đọc được; không ghim gì."},
        {"unknown data", [](QMimeData& d) { d.setData("application/x-thing", "1234"); },
         std::nullopt, "Tavrin chỉ ghim ảnh, tệp ảnh và chữ; thứ vừa thả không được ghim."},
        {"picture over the pixel limit",
         [](QMimeData& d) { d.setData("image/png", pngPromising(QSize(12000, 10001))); },
         std::nullopt, "Ảnh quá lớn để ghim (hơn 120 triệu điểm ảnh)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        app->open(PinRecord{validId, Kind::note, QRectF(100, 400, 280, 220), 1.0, "target"},
                  std::nullopt);
        PinWindow* target = app->pins().front();
        const QRectF targetFrame = target->shownFrame();
        settleAll();
        const std::vector<PinRecord> before = storedRecords();

        QMimeData data;
        c.fill(data);
        dropOn(target, data);
        letQueuedCallsArrive();
        settleAll();

        const std::vector<Dialogs::Alert> told = alertsShown();
        if (c.told.isEmpty()) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].detail, c.told);
        }
        const auto pins = app->pins();
        if (!c.pinned) {
            EXPECT_EQ(pins.size(), 1u);
            EXPECT_EQ(storedRecords(), before);
            TearDown();
            continue;
        }
        ASSERT_EQ(pins.size(), 2u);
        const PinRecord& added = pins.back()->record();
        EXPECT_EQ(added.kind, *c.pinned);
        if (added.kind == Kind::note) {
            EXPECT_EQ(added.text, "dropped words");
        }
        // Just right of the pin, tops level.
        EXPECT_DOUBLE_EQ(added.frame.x(), targetFrame.right() + PinGeometry::cascadeStep / 2);
        EXPECT_DOUBLE_EQ(added.frame.y() + added.frame.height(),
                         targetFrame.y() + targetFrame.height());
        EXPECT_EQ(storedRecords().size(), 2u);
        TearDown();
    }
}

} // namespace
