#include "platform/Clipboard.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>

namespace {

// The markers password managers put beside a secret they copy.
const QByteArray passwordHintType = "x-kde-passwordManagerHint";
const QByteArray concealedType = "org.nspasteboard.ConcealedType";
const QByteArray transientType = "org.nspasteboard.TransientType";
// GNOME's file managers: "copy" or "cut", then one address a line.
const QByteArray gnomeFilesType = "x-special/gnome-copied-files";
const QByteArray uriListType = "text/uri-list";
// Text types, best first: MIME names as Qt lists them, then the X11 names other programs offer.
// STRING is Latin-1, the others UTF-8.
const QByteArray latin1Type = "STRING";
const QByteArrayList textTypes = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                  latin1Type};

using Data = X11Selection::Data;

// Where the clipboard is read from: the types on offer and the bytes of one of them.
struct Offer {
    QByteArrayList types;
    std::function<Data(const QByteArray&)> data;
};

QList<QUrl> parseUriList(const QByteArray& bytes) {
    QList<QUrl> urls;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray address = line.trimmed();
        if (!address.isEmpty() && !address.startsWith('#'))
            urls << QUrl::fromEncoded(address);
    }
    return urls;
}

QList<QUrl> parseGnomeFiles(const QByteArray& bytes) {
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    QList<QUrl> urls;
    for (qsizetype i = 1; i < lines.size(); ++i)
        urls << QUrl(lines[i].trimmed());
    return urls;
}

Clipboard::Reading readOffer(const Offer& offer) {
    Clipboard::Contents contents;
    const auto ask = [&](const QByteArray& type) -> std::optional<Data> {
        if (!offer.types.contains(type))
            return std::nullopt;
        return offer.data(type);
    };
    // Encoded formats: their header tells the size before anything is decoded. PNG first.
    QByteArrayList imageTypes;
    for (const QByteArray& type : offer.types) {
        if (type.startsWith("image/"))
            imageTypes.insert(type == "image/png" ? 0 : imageTypes.size(), type);
    }
    for (const QByteArray& type : imageTypes) {
        const Data data = offer.data(type);
        if (std::holds_alternative<X11Selection::Unanswered>(data))
            return Clipboard::Unanswered{};
        if (const auto* bytes = std::get_if<QByteArray>(&data)) {
            if (std::optional<Image> image = Image::fromData(*bytes); image && image->isValid()) {
                contents.image = std::move(image);
                return contents;
            }
        }
    }
    for (const auto& [type, parse] :
         {std::pair(uriListType, &parseUriList), std::pair(gnomeFilesType, &parseGnomeFiles)}) {
        const std::optional<Data> data = ask(type);
        if (data && std::holds_alternative<X11Selection::Unanswered>(*data))
            return Clipboard::Unanswered{};
        if (const auto* bytes = data ? std::get_if<QByteArray>(&*data) : nullptr) {
            contents.urls = parse(*bytes);
            break;
        }
    }
    for (const QByteArray& type : textTypes) {
        const std::optional<Data> data = ask(type);
        if (data && std::holds_alternative<X11Selection::Unanswered>(*data))
            return Clipboard::Unanswered{};
        if (const auto* bytes = data ? std::get_if<QByteArray>(&*data) : nullptr) {
            contents.text =
                type == latin1Type ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
            break;
        }
    }
    contents.secret = offer.types.contains(concealedType) || offer.types.contains(transientType);
    if (const std::optional<Data> hint = ask(passwordHintType)) {
        if (std::holds_alternative<X11Selection::Unanswered>(*hint))
            return Clipboard::Unanswered{};
        if (const auto* bytes = std::get_if<QByteArray>(&*hint);
            bytes && bytes->trimmed() == "secret")
            contents.secret = true;
    }
    return contents;
}

// What Qt holds: a drop, or the clipboard when it is this process's own copy or off X11.
Clipboard::Reading readMimeData(const QMimeData& mime) {
    Offer offer;
    for (const QString& format : mime.formats())
        offer.types << format.toUtf8();
    offer.data = [&mime](const QByteArray& type) -> Data {
        return mime.data(QString::fromUtf8(type));
    };
    Clipboard::Reading reading = readOffer(offer);
    // An image placed by this process itself arrives already decoded.
    auto& contents = std::get<Clipboard::Contents>(reading);
    if (!contents.image && mime.hasImage())
        contents.image = Image(qvariant_cast<QImage>(mime.imageData()));
    if (contents.image && !contents.image->isValid())
        contents.image.reset();
    return reading;
}

Clipboard::Reading readMimeData() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    return mime ? readMimeData(*mime) : Clipboard::Contents{};
}

} // namespace

namespace Clipboard {

Reading read(std::chrono::milliseconds deadline) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Qt answers for this process's own copy without asking the X server.
    if (!x11Connection() || (clipboard && clipboard->ownsClipboard()))
        return readMimeData();
    const std::unique_ptr<X11Selection> selection = X11Selection::open(QDeadlineTimer(deadline));
    if (!selection)
        return readMimeData();
    if (!selection->hasOwner())
        return Contents{};
    std::optional<QByteArrayList> types = selection->targets();
    if (!types)
        return Unanswered{};
    return readOffer({std::move(*types),
                      [&selection](const QByteArray& type) { return selection->data(type); }});
}

std::optional<Image> imageIn(const QMimeData& data) {
    return std::get<Contents>(readMimeData(data)).image;
}

void writeImage(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
}

void writeString(const QString& text) {
    auto* data = new QMimeData; // the clipboard takes ownership
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace Clipboard
