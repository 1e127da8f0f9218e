#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which addresses the update check may talk to, and the addresses derived from the feed's.
namespace UpdateAddress {

// https anywhere; plain http only to this machine (localhost, 127.0.0.1). Every address the
// check requests, redirect targets included, must pass.
bool isAllowed(const QUrl& url);

// The feed address from its Info.plist text, or nothing when it does not pass.
std::optional<QUrl> feedURL(const QString& text);

// The feed's address with ".sig" added to its last path component.
QUrl signatureURL(const QUrl& feedURL);

// The folder "apps/<appID>/" in place of the feed's last path component (trailing "/" or not),
// with the query installed=<appID>:<version>.
std::optional<QUrl> downloadPageURL(const QUrl& feedURL, const QString& appID,
                                    const QString& version);

} // namespace UpdateAddress
