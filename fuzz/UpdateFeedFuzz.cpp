#include "update/Feed.h"
#include "update/FeedSignature.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Feed decoding is all or nothing, and whatever it accepts must give a newest version that no
// other version of the chosen entry outbuilds. The same bytes as a signature file give exactly
// 64 bytes or nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const std::optional<QByteArray> signature = FeedSignature::signature(bytes);
        signature && signature->size() != FeedSignature::signatureSize)
        std::abort();

    const std::variant<Feed, QString> decoded = Feed::decode(bytes);
    if (const auto* reason = std::get_if<QString>(&decoded)) {
        if (reason->isEmpty())
            std::abort();
        return 0;
    }
    const Feed& feed = std::get<Feed>(decoded);
    for (const Feed::App& app : feed.apps) {
        const std::optional<Feed::Version> newest = feed.newestVersion(app.id);
        const Feed::App& first = *std::find_if(feed.apps.begin(), feed.apps.end(),
                                               [&](const Feed::App& a) { return a.id == app.id; });
        if (newest.has_value() == first.versions.empty())
            std::abort();
        for (const Feed::Version& version : first.versions) {
            if (newest && version.build > newest->build)
                std::abort();
        }
        if (newest && newest->notesFor(QStringLiteral("en")) !=
                          newest->notes_en.value_or(newest->notes.value_or(QStringList())))
            std::abort();
    }
    return 0;
}
