#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <array>

// An Ed25519 key pair made from a fixed seed, so each test signs with a known key.
class FeedSigner final {
public:
    explicit FeedSigner(unsigned char seedByte) {
        if (sodium_init() < 0)
            std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
        seed.fill(seedByte);
        crypto_sign_seed_keypair(m_public.data(), m_secret.data(), seed.data());
    }

    QString publicKeyBase64() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(m_public.data()), m_public.size()).toBase64());
    }

    // The body of a signature file as the signing tool writes it.
    QByteArray signatureFile(const QByteArray& feed) const {
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(feed.constData()),
                             static_cast<unsigned long long>(feed.size()), m_secret.data());
        return QByteArray(reinterpret_cast<const char*>(signature.data()), signature.size())
                   .toBase64() +
               '\n';
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret;
};
