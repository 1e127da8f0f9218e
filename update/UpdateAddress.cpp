/*
 * Decides which URLs are acceptable and builds the signature and download page addresses from the
 * feed's. The derived addresses start as copies of the feed URL, so scheme, host and port carry
 * over. Paths are edited in their percent-encoded form, so an escaped slash is not mistaken for a
 * separator.
 */
#include "update/UpdateAddress.h"

#include <QUrlQuery>

namespace UpdateAddress {

bool isAllowed(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    if (scheme == u"https")
        return true;
    return scheme == u"http" && (host == u"localhost" || host == u"127.0.0.1");
}

std::optional<QUrl> feedURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !isAllowed(url))
        return std::nullopt;
    return url;
}

QUrl signatureURL(const QUrl& feedURL) {
    QString path = feedURL.path(QUrl::FullyEncoded);
    // Trailing slashes stay behind the suffix: "/feed.json/" becomes "/feed.json.sig/". A path
    // that is empty or all slashes has no component to extend and becomes "/.sig".
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0) {
        path = QStringLiteral("/.sig");
    } else {
        path.insert(end, QStringLiteral(".sig"));
    }
    QUrl url = feedURL;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

std::optional<QUrl> downloadPageURL(const QUrl& feedURL, const QString& appID,
                                    const QString& version) {
    QString path = feedURL.path(QUrl::FullyEncoded);
    // The last component goes even when the address ends in "/": ".../feed/" leaves ".../".
    while (path.endsWith(u'/'))
        path.chop(1);
    // "/a/feed.json" leaves "/a/". With no slash at all, lastIndexOf gives -1 and the path becomes
    // empty.
    path.truncate(path.lastIndexOf(u'/') + 1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    path += QStringLiteral("apps/") + QString::fromLatin1(QUrl::toPercentEncoding(appID)) + u'/';
    QUrl url = feedURL;
    url.setPath(path, QUrl::TolerantMode);
    url.setFragment({});
    // Only the colon is exempt from encoding, so "&" or "+" in a version cannot split or alter the
    // query value.
    const QByteArray value = QUrl::toPercentEncoding(appID + u':' + version, ":");
    url.setQuery(QStringLiteral("installed=") + QString::fromLatin1(value), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace UpdateAddress
