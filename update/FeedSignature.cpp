/*
 * Turns Base64 text into raw key and signature bytes and checks Ed25519 signatures over a feed
 * with libsodium. Keys and signatures both pass through one strict decoder and then a length test,
 * so a caller holds either exactly 32 or 64 bytes or nothing. Verification takes those decoded
 * bytes and the untouched feed data, and reports any failure as false.
 */
#include "update/FeedSignature.h"

#include <QStringDecoder>

#include <sodium.h>

namespace {

bool sodiumReady() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. The static makes it run once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> decodeExactly(const QString& text, qsizetype size) {
    std::optional<QByteArray> bytes = FeedSignature::decodeBase64(text);
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

} // namespace

namespace FeedSignature {

std::optional<QByteArray> decodeBase64(const QString& text) {
    const QByteArray encoded = text.trimmed().toUtf8();
    // Four characters carry at most three bytes, and the extra 3 covers the rounding: a
    // 44-character key gets 36 bytes of room and uses 32.
    QByteArray decoded(encoded.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    // No ignored characters and no end pointer: anything but whole Base64 text fails.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()),
                          static_cast<size_t>(decoded.size()), encoded.constData(),
                          static_cast<size_t>(encoded.size()), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    decoded.truncate(static_cast<qsizetype>(length));
    return decoded;
}

std::optional<QByteArray> publicKey(const QString& text) {
    return decodeExactly(text, publicKeySize);
}

std::optional<QByteArray> signature(QByteArrayView fileBody) {
    // A byte-order mark is not white space: it stays and makes the text invalid.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                    QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(fileBody);
    if (utf8.hasError())
        return std::nullopt;
    return decodeExactly(text, signatureSize);
}

bool verify(QByteArrayView data, const QByteArray& signature, const QByteArray& publicKey) {
    // The libsodium call takes bare pointers and reads 64 and 32 bytes whatever the arrays hold,
    // so both lengths must be checked first.
    if (!sodiumReady() || signature.size() != signatureSize || publicKey.size() != publicKeySize)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace FeedSignature
