#include "app/PinSources.h"

#include "lang/Localize.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"

#include <QImageReader>

namespace {

// Every format the installed image plugins can read.
QString imageNameFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return L("Ảnh (%@)", patterns.join(u' '));
}

} // namespace

namespace PinSources {

Offer readClipboard() {
    if (const std::optional<Image> image = Clipboard::readImage(); image && image->isValid())
        return std::vector<Image>{*image};
    // Image files copied in a file manager arrive as their addresses: they are pinned as the
    // open dialog would pin them, and only a list that holds no local picture stays text.
    if (std::optional<std::vector<Image>> images = imagesAmongFiles(Clipboard::readUrls()))
        return std::move(*images);
    if (const std::optional<QString> text = Clipboard::readString(); text && !text->isEmpty()) {
        if (Clipboard::isMarkedSecret())
            return Refusal::secret;
        return *text;
    }
    return Refusal::empty;
}

std::optional<std::vector<Image>> imagesAmongFiles(const QList<QUrl>& urls) {
    std::vector<Image> images;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        if (std::optional<Image> image = Image::fromFile(url.toLocalFile()))
            images.push_back(std::move(*image));
    }
    if (images.empty())
        return std::nullopt;
    return images;
}

std::vector<Image> imagesIn(const QStringList& files) {
    std::vector<Image> images;
    for (const QString& file : files) {
        if (std::optional<Image> image = Image::fromFile(file))
            images.push_back(std::move(*image));
    }
    return images;
}

std::optional<QStringList> chooseFiles() {
    Dialogs::OpenDialog dialog;
    dialog.nameFilter = imageNameFilter();
    dialog.multipleSelection = true;
    dialog.title = L("Chọn ảnh để ghim");
    return Dialogs::runOpenDialog(dialog);
}

} // namespace PinSources
