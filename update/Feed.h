#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The maker's update feed: one JSON object listing the published builds of each application.
struct Feed {
    struct Version {
        QString version; // shown to the user, never compared
        qint64 build = 0;
        std::optional<QStringList> notes;
        std::optional<QStringList> notes_en;

        // English notes for "en" when the feed has them, otherwise the default notes.
        QStringList notesFor(const QString& languageCode) const;
    };

    struct App {
        QString id;
        std::vector<Version> versions;
    };

    std::vector<App> apps;

    // All or nothing: the feed, or a short technical reason why it cannot be read.
    static std::variant<Feed, QString> decode(QByteArrayView bytes);

    // The version with the greatest build (the earliest among equals) of the first entry whose
    // id is exactly `appID`; nothing when there is no such entry or it lists no versions.
    std::optional<Version> newestVersion(const QString& appID) const;
};
