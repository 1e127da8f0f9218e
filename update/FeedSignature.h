#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Ed25519 over the feed's bytes exactly as served, with keys and signatures in strict standard
// Base64 (padding required, no characters outside the alphabet) between optional outer white
// space.
namespace FeedSignature {

inline constexpr qsizetype publicKeySize = 32;
inline constexpr qsizetype signatureSize = 64;

// The decoded bytes of `text` once white space is trimmed from both ends.
std::optional<QByteArray> decodeBase64(const QString& text);

// The raw 32-byte public key from its Info.plist text.
[[nodiscard]] std::optional<QByteArray> publicKey(const QString& text);

// The 64-byte signature from the body of a signature file, which must be UTF-8.
[[nodiscard]] std::optional<QByteArray> signature(QByteArrayView fileBody);

[[nodiscard]] bool verify(QByteArrayView data, const QByteArray& signature,
                          const QByteArray& publicKey);

} // namespace FeedSignature
