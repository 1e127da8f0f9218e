#include "platform/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The markers password managers put beside a secret they copy.
const QString passwordHintType = QStringLiteral("x-kde-passwordManagerHint");
const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");
const QString transientType = QStringLiteral("org.nspasteboard.TransientType");
// GNOME's file managers: "copy" or "cut", then one address a line.
const QString gnomeFilesType = QStringLiteral("x-special/gnome-copied-files");

const QMimeData* mimeData() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

namespace Clipboard {

std::optional<Image> readImage() {
    const QMimeData* data = mimeData();
    return data ? imageIn(*data) : std::nullopt;
}

std::optional<Image> imageIn(const QMimeData& data) {
    // Encoded formats first: their header tells the size before anything is decoded.
    QStringList formats = data.formats();
    std::stable_partition(formats.begin(), formats.end(),
                          [](const QString& f) { return f == u"image/png"; });
    for (const QString& format : formats) {
        if (!format.startsWith(u"image/"))
            continue;
        if (std::optional<Image> image = Image::fromData(data.data(format)))
            return image;
    }
    // An image placed by this process itself arrives already decoded.
    if (data.hasImage())
        return Image(qvariant_cast<QImage>(data.imageData()));
    return std::nullopt;
}

std::optional<QString> readString() {
    const QMimeData* data = mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

QList<QUrl> readUrls() {
    const QMimeData* data = mimeData();
    if (!data)
        return {};
    if (data->hasUrls())
        return data->urls();
    QList<QUrl> urls;
    if (data->hasFormat(gnomeFilesType)) {
        const QStringList lines =
            QString::fromUtf8(data->data(gnomeFilesType)).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            urls << QUrl(lines[i].trimmed());
    }
    return urls;
}

bool isMarkedSecret() {
    const QMimeData* data = mimeData();
    if (!data)
        return false;
    return data->hasFormat(concealedType) || data->hasFormat(transientType) ||
           (data->hasFormat(passwordHintType) &&
            data->data(passwordHintType).trimmed() == "secret");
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
