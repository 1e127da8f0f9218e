/*
 * Turns what the user copies, drops or picks into something to pin, or into the reason it cannot
 * be pinned. The clipboard and drop readers try a picture first, then file addresses, then text,
 * and share one probe that decides whether a list of addresses counts as pictures. Single files go
 * through a separate check that returns the first obstacle it meets, which two switches then word
 * for the screen and for the command line. Nothing is kept between calls.
 */
#include "app/PinSources.h"

#include "lang/Localize.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"

#include "store/PinStore.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// Every format the installed image plugins can read.
QString imageNameFilter() {
    // Formats png and jpg become "*.png *.jpg": spaces separate the patterns inside the
    // parentheses of one name filter.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return L("Ảnh (%@)", patterns.join(u' '));
}

} // namespace

namespace PinSources {

Offer readClipboard(std::chrono::milliseconds deadline) {
    const Clipboard::Reading reading = Clipboard::read(deadline);
    const auto* contents = std::get_if<Clipboard::Contents>(&reading);
    // Any other alternative of the reading counts as no answer, which is kept apart from a
    // clipboard that answered but is empty.
    if (!contents)
        return Refusal::unanswered;
    if (contents->image && contents->image->isValid())
        return std::vector<Image>{*contents->image};
    // Image files copied in a file manager arrive as their addresses: they are pinned as the
    // open dialog would pin them, and only a list that holds no local picture stays text.
    if (std::optional<QStringList> files = picturesAmongFiles(contents->urls))
        return Files{std::move(*files)};
    if (contents->text && !contents->text->isEmpty()) {
        if (contents->secret)
            return Refusal::secret;
        return *contents->text;
    }
    return Refusal::empty;
}

Offer readDrop(const QMimeData& data) {
    if (std::optional<Image> image = Clipboard::imageIn(data); image && image->isValid())
        return std::vector<Image>{std::move(*image)};
    // Addresses settle the matter here: unlike on the clipboard, files without a picture are
    // refused and never fall back to the text.
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        // Asked before the probe, because `picturesAmongFiles` returns nothing both for a remote
        // address and for no picture, and the two need different refusals.
        if (std::any_of(urls.cbegin(), urls.cend(),
                        [](const QUrl& url) { return !url.isLocalFile(); }))
            return Refusal::remote;
        if (std::optional<QStringList> files = picturesAmongFiles(urls))
            return Files{std::move(*files)};
        return Refusal::noPictures;
    }
    if (data.hasText() && !data.text().isEmpty())
        return data.text();
    return Refusal::empty;
}

std::optional<QStringList> picturesAmongFiles(const QList<QUrl>& urls) {
    QStringList files;
    files.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        files << url.toLocalFile();
    }
    // A list of thousands is not read through here: the pictures are read as they are pinned.
    const auto probed = files.cbegin() + std::min(files.size(), probedFiles);
    // Of 250 files the first 100 are opened, of 3 all 3. An empty list gives an empty range, for
    // which `none_of` is true, so it yields nothing.
    if (std::none_of(files.cbegin(), probed,
                     [](const QString& file) { return Image::fromFile(file).has_value(); }))
        return std::nullopt;
    // The full list goes back, including files that are no picture and those past the probe.
    return files;
}

std::optional<Unreadable> whyUnreadable(const QString& path, bool decodePixels) {
    const QFileInfo info(path);
    // The order decides the reason given: a missing path is also not a file, and an empty file is
    // also not a picture, so the more precise answer comes first.
    if (!info.exists())
        return Unreadable::missing;
    if (!info.isFile())
        return Unreadable::notAFile;
    if (info.size() == 0)
        return Unreadable::empty;
    const std::optional<Image> image = Image::fromFile(path);
    if (!image || !image->isValid())
        return Unreadable::notAPicture;
    // Stands before the decoding so that an oversized picture is turned away without unpacking its
    // pixels.
    if (PinStore::isTooLarge(*image))
        return Unreadable::tooLarge;
    if (decodePixels && !image->decode())
        return Unreadable::damaged;
    return std::nullopt;
}

QString reasonText(Unreadable reason) {
    switch (reason) {
    case Unreadable::missing:
        return L("không có tệp này");
    case Unreadable::notAFile:
        return L("đây không phải là một tệp thường");
    case Unreadable::empty:
        return L("tệp rỗng");
    case Unreadable::notAPicture:
        return L("đây không phải là ảnh Tavrin đọc được");
    case Unreadable::tooLarge:
        return L("ảnh quá lớn (hơn 120 triệu điểm ảnh)");
    case Unreadable::damaged:
        return L("dữ liệu điểm ảnh bị hỏng hoặc không trọn vẹn");
    }
    return {};
}

const char* reasonForCommandLine(Unreadable reason) {
    switch (reason) {
    case Unreadable::missing:
        return "no such file";
    case Unreadable::notAFile:
        return "not a regular file";
    case Unreadable::empty:
        return "the file is empty";
    case Unreadable::notAPicture:
        return "not a picture Tavrin can read";
    case Unreadable::tooLarge:
        return "the picture is too large (over 120 million pixels)";
    case Unreadable::damaged:
        return "the picture's pixels are damaged or incomplete";
    }
    return "";
}

std::optional<QStringList> chooseFiles() {
    Dialogs::OpenDialog dialog;
    dialog.nameFilter = imageNameFilter();
    dialog.multipleSelection = true;
    dialog.title = L("Chọn ảnh để ghim");
    // The paths come back unchecked: a name filter goes by the file's name, not its contents.
    return Dialogs::runOpenDialog(dialog);
}

} // namespace PinSources
