#pragma once

#include "base/Image.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

// Where pinned things come from: the clipboard and picture files.
namespace PinSources {

// The clipboard holds nothing Tavrin can pin, or a copy marked as secret.
enum class Refusal { empty, secret };
// What the clipboard offers: pictures, text for a note, or why there is nothing.
using Offer = std::variant<std::vector<Image>, QString, Refusal>;

[[nodiscard]] Offer readClipboard();
// The readable pictures among copied files when every address is a local file and at least one
// is a picture; otherwise nothing, and the copy counts as text.
[[nodiscard]] std::optional<std::vector<Image>> imagesAmongFiles(const QList<QUrl>& urls);
// The readable pictures among `files`; the others are passed over.
[[nodiscard]] std::vector<Image> imagesIn(const QStringList& files);
// Picture files the user chooses; nothing when cancelled.
[[nodiscard]] std::optional<QStringList> chooseFiles();

} // namespace PinSources
