// tavrin-feed: the maker's tool for the signed update feed.
//
//   tavrin-feed keygen SECRET_FILE
//   tavrin-feed sign SECRET_FILE FEED.json
//   tavrin-feed verify PUBLIC_KEY_BASE64 FEED.json [APP_ID]
//   tavrin-feed --help | --version
//
// A secret key file holds two lines: the header "tavrin-feed secret key 1" and the standard
// Base64 of the 32-byte Ed25519 seed. It is created with mode 0600 and refused when others
// may read it.

#include "files/FileSystem.h"
#include "update/Feed.h"
#include "update/FeedSignature.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
const QByteArray keyFileHeader = "tavrin-feed secret key 1";

// Wipes the seed and the expanded secret key whatever way the command ends.
struct SecretKey {
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};

    SecretKey() = default;
    // A copy would be one more place holding the secret, so keys are handed on by reference only.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() {
        // Unlike a plain memset on an object about to die, sodium_memzero is not optimised away.
        sodium_memzero(seed.data(), seed.size());
        sodium_memzero(secret.data(), secret.size());
    }
};

// Results go to stdout and complaints to stderr, so a script can capture the public key without
// the errors.
void say(const QString& text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
}

// Hands the exit code back so that a command can report and leave in one return statement.
int complain(const QString& text, int code = exitFailure) {
    std::fputs(qPrintable(QStringLiteral("tavrin-feed: ") + text + u'\n'), stderr);
    return code;
}

int usage() {
    return complain(QStringLiteral("usage:\n"
                                   "  tavrin-feed keygen SECRET_FILE\n"
                                   "  tavrin-feed sign SECRET_FILE FEED.json\n"
                                   "  tavrin-feed verify PUBLIC_KEY_BASE64 FEED.json [APP_ID]\n"
                                   "Try 'tavrin-feed --help' for more information."),
                    exitUsage);
}

// Laid out the way help2man reads it, since the man page is made from it.
int help() {
    std::fputs(
        "Usage: tavrin-feed keygen SECRET_FILE\n"
        "  or:  tavrin-feed sign SECRET_FILE FEED.json\n"
        "  or:  tavrin-feed verify PUBLIC_KEY_BASE64 FEED.json [APP_ID]\n"
        "Makes the signing key of Tavrin's update feed, signs the feed and checks it.\n"
        "\n"
        "Commands:\n"
        "  keygen SECRET_FILE   write a new secret key to SECRET_FILE (mode 0600; an existing\n"
        "                       file is never overwritten) and print the public key in Base64\n"
        "  sign SECRET_FILE FEED.json\n"
        "                       write the signature of FEED.json to FEED.json.sig\n"
        "  verify PUBLIC_KEY_BASE64 FEED.json [APP_ID]\n"
        "                       check FEED.json.sig against the public key and name the\n"
        "                       newest build the feed offers to APP_ID (default tavrin)\n"
        "\n"
        "Options:\n"
        "  -h, --help           show this help and exit\n"
        "      --version        show the version and exit\n"
        "\n"
        "The secret key file holds the line \"tavrin-feed secret key 1\" and the Base64 of the\n"
        "32-byte Ed25519 seed; it is refused when other users may read it. Publish the feed and\n"
        "its signature byte for byte.\n"
        "\n"
        "Exit status: 0 on success, 1 when a command fails, 2 on wrong usage.\n",
        stdout);
    return 0;
}

QString base64(const unsigned char* bytes, size_t size) {
    // The encoded length includes the terminating zero, which is where fromLatin1 stops: 32 bytes
    // need 45 characters of room, 64 bytes need 89.
    std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return QString::fromLatin1(text.data());
}

// The file's bytes, or nothing once the reason was told.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (const std::optional<QString> error = FileSystem::openForReading(file)) {
        complain(path + QStringLiteral(": ") + *error);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so only the file's error state tells a
    // short read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        complain(path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    return bytes;
}

int keygen(const QString& path) {
    SecretKey key;
    randombytes_buf(key.seed.data(), key.seed.size());
    // The key pair follows entirely from the seed. That is why the file stores just the seed, and
    // loadKey can rebuild the same pair from it.
    crypto_sign_seed_keypair(key.publicKey.data(), key.secret.data(), key.seed.data());

    // The layout must match what loadKey splits: the header, a line feed, 44 characters of Base64
    // and a final line feed, 70 bytes in all.
    QByteArray content = keyFileHeader + '\n';
    content += base64(key.seed.data(), key.seed.size()).toLatin1() + '\n';
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL: an existing key is never replaced, not even through a symbolic link.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved at once, because the calls below may overwrite errno before the message is built.
        const int error = errno;
        sodium_memzero(content.data(), static_cast<size_t>(content.size()));
        if (error == EEXIST)
            return complain(path + QStringLiteral(" already exists; it is never overwritten"));
        return complain(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    // A short write counts as a failure too, since loadKey would refuse a truncated file.
    bool written =
        ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    // The system call stands before "&& written" so that it runs even after an earlier step
    // failed; otherwise a failed write would leave the descriptor open. Syncing before closing
    // brings a late disk error to light while the key can still be reported as not written.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    sodium_memzero(content.data(), static_cast<size_t>(content.size()));
    // This call created the file, so removing it destroys no older key. Left in place, the partial
    // file would make the next attempt stop at O_EXCL.
    if (!written) {
        ::unlink(name.constData());
        return complain(path + QStringLiteral(": the key could not be written"));
    }
    say(QStringLiteral("Secret key written to %1 (keep it private and backed up).").arg(path));
    say(QStringLiteral("Public key for TavUpdatePublicKey (-DTAVRIN_UPDATE_PUBLIC_KEY):"));
    say(base64(key.publicKey.data(), key.publicKey.size()));
    return 0;
}

// Fills `key` from its file, or tells why it cannot.
bool loadKey(const QString& path, SecretKey& key) {
    struct stat status {};
    // stat follows symbolic links, so the mode tested below is that of the file the link leads to.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        complain(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Any permission bit for group or others is enough to refuse the file: 0600 and 0400 pass,
    // while 0640 and even 0610 do not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        complain(path + QStringLiteral(": other users may read this secret key; "
                                       "make it private first (chmod 600)"));
        return false;
    }
    std::optional<QByteArray> content = readFile(path);
    if (!content)
        return false;
    // A well-formed file splits into three parts, the last one empty because of the final line
    // feed. Without that line feed there are two parts, and with CRLF line ends the header keeps a
    // carriage return; both are refused.
    const QList<QByteArray> lines = content->split('\n');
    std::optional<QByteArray> seed;
    if (lines.size() == 3 && lines[0] == keyFileHeader && lines[2].isEmpty())
        seed = FeedSignature::decodeBase64(QString::fromLatin1(lines[1]));
    sodium_memzero(content->data(), static_cast<size_t>(content->size()));
    // The length must be right before the copy below, which writes into a fixed 32-byte array and
    // does no bounds check of its own.
    if (!seed || seed->size() != static_cast<qsizetype>(key.seed.size())) {
        if (seed)
            sodium_memzero(seed->data(), static_cast<size_t>(seed->size()));
        complain(path + QStringLiteral(": not a tavrin-feed secret key file"));
        return false;
    }
    std::copy(seed->cbegin(), seed->cend(), key.seed.begin());
    sodium_memzero(seed->data(), static_cast<size_t>(seed->size()));
    // Signing needs the expanded 64-byte secret, and the public half is shown to the user after
    // signing. Neither is in the file, so both are derived here.
    crypto_sign_seed_keypair(key.publicKey.data(), key.secret.data(), key.seed.data());
    return true;
}

// Loads the key, makes sure the feed decodes, then signs the file's raw bytes. Nothing is written
// until all of that has succeeded, so a refused key or feed leaves an existing signature file as
// it was.
int sign(const QString& keyPath, const QString& feedPath) {
    SecretKey key;
    if (!loadKey(keyPath, key))
        return exitFailure;
    const std::optional<QByteArray> feed = readFile(feedPath);
    if (!feed)
        return exitFailure;
    // Signing a feed the application cannot read would only publish a broken check.
    const std::variant<Feed, QString> decoded = Feed::decode(*feed);
    if (const auto* reason = std::get_if<QString>(&decoded))
        return complain(feedPath + QStringLiteral(" is not a valid update feed: ") + *reason);

    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The signature covers the bytes as read, not the decoded feed, so even a changed space or
    // line end makes it invalid. The length output is null because a detached signature has a
    // fixed size of 64 bytes.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(feed->constData()),
                         static_cast<unsigned long long>(feed->size()), key.secret.data());
    const QString sigPath = feedPath + QStringLiteral(".sig");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // earlier signature intact.
    QSaveFile file(sigPath);
    if (!file.open(QIODevice::WriteOnly))
        return complain(sigPath + QStringLiteral(": ") + file.errorString());
    // The result needs no check here: QSaveFile remembers a write error and commit then fails. The
    // line feed does no harm to readers, as decodeBase64 trims white space at both ends.
    file.write(base64(signature.data(), signature.size()).toLatin1() + '\n');
    if (!file.commit())
        return complain(sigPath + QStringLiteral(": ") + file.errorString());
    say(QStringLiteral("Signed %1 into %2 with public key %3")
            .arg(feedPath, sigPath, base64(key.publicKey.data(), key.publicKey.size())));
    say(QStringLiteral("Publish both files unchanged, side by side."));
    return 0;
}

// Runs the same signature and decoding functions as the application's own check, and in the same
// order: the feed is decoded only after its signature has verified.
int verify(const QString& keyText, const QString& feedPath, const QString& appID) {
    const std::optional<QByteArray> key = FeedSignature::publicKey(keyText);
    if (!key)
        return complain(QStringLiteral("the public key is not standard Base64 of 32 bytes"));
    const std::optional<QByteArray> feed = readFile(feedPath);
    if (!feed)
        return exitFailure;
    const QString sigPath = feedPath + QStringLiteral(".sig");
    const std::optional<QByteArray> sigFile = readFile(sigPath);
    if (!sigFile)
        return exitFailure;
    const std::optional<QByteArray> signature = FeedSignature::signature(*sigFile);
    if (!signature)
        return complain(sigPath + QStringLiteral(" does not hold standard Base64 of 64 bytes"));
    if (!FeedSignature::verify(*feed, *signature, *key))
        return complain(QStringLiteral("the signature does not verify: the feed was changed "
                                       "after signing, or it was signed with another key"));
    say(QStringLiteral("Signature: valid"));

    const std::variant<Feed, QString> decoded = Feed::decode(*feed);
    if (const auto* reason = std::get_if<QString>(&decoded))
        return complain(feedPath + QStringLiteral(" is not a valid update feed: ") + *reason);
    // A feed can be correctly signed and still hold nothing for this app id. The command then
    // exits with 1 although the signature was already reported as valid.
    const std::optional<Feed::Version> newest = std::get<Feed>(decoded).newestVersion(appID);
    if (!newest)
        return complain(QStringLiteral("no version information for the app id \"%1\"").arg(appID));
    say(QStringLiteral("Offers %1 version %2, build %3")
            .arg(appID, newest->version)
            .arg(newest->build));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // Help and version are answered before libsodium is initialised, so they work even where that
    // fails.
    if (args.size() == 1 && (args[0] == u"--help" || args[0] == u"-h"))
        return help();
    if (args.size() == 1 && args[0] == u"--version") {
        std::puts("tavrin-feed (Tavrin) " TAVRIN_VERSION);
        return 0;
    }
    // Must come before any command, since keygen and sign call libsodium directly. Only
    // FeedSignature::verify makes sure of the initialisation itself.
    if (sodium_init() < 0)
        return complain(QStringLiteral("libsodium could not be initialised"));
    // The argument count is part of each match, so a known command with too few or too many
    // arguments falls through to the usage text and exit code 2.
    if (args.size() == 2 && args[0] == u"keygen")
        return keygen(args[1]);
    if (args.size() == 3 && args[0] == u"sign")
        return sign(args[1], args[2]);
    // With three arguments index 3 does not exist, and value() supplies the default app id
    // instead.
    if ((args.size() == 3 || args.size() == 4) && args[0] == u"verify")
        return verify(args[1], args[2], args.value(3, QStringLiteral("tavrin")));
    return usage();
}
