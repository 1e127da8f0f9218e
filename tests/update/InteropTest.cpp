/*
 * Checks that an update feed signed by OpenSSL verifies in FeedSignature and in the command-line
 * feed tool, that one signed by the tool verifies in OpenSSL, and how the tool treats secrets,
 * help requests and bad input. Both programs run as child processes and meet the tests only
 * through exit codes, output and files in a temporary directory that the fixture makes anew for
 * each test. The order of steps inside a test matters, because a later command reads the key, feed
 * or signature file an earlier one left there.
 */
#include "update/Feed.h"
#include "update/FeedSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A code of -1 marks a program that did not start, crashed or ran out of time, so none of these
// can pass for an exit status of 0.
struct Outcome {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // With standard input closed, a child that reads it gets end of file instead of waiting until
    // the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000))
        return {};
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

Outcome tool(const QStringList& args) {
    return run(QStringLiteral(TAVRIN_FEED_TOOL), args);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion leaves only this helper, so after a failed open the failure is recorded and the
// calling test goes on. Leaving the scope closes the file, which flushes the bytes before a child
// process reads them.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The DER prefix of an Ed25519 SubjectPublicKeyInfo (RFC 8410); the raw key follows it.
const QByteArray spkiPrefix = QByteArray::fromHex("302a300506032b6570032100");

// Signatures cover these exact bytes, the UTF-8 notes and the final newline included. Of the two
// builds, 14 and 15, the tests expect 15 to be offered.
const QByteArray feed = R"({"apps":[{"id":"tavrin","versions":[
  {"version":"1.4","build":14,"notes":["Sửa lỗi"]},{"version":"1.5","build":15}]}]}
)";

class FeedInterop : public ::testing::Test {
protected:
    void SetUp() override {
        openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // A fatal failure here keeps GoogleTest from running the test body.
        ASSERT_TRUE(dir.isValid());
        writeAll(path("feed.json"), feed);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QString openssl;
    QTemporaryDir dir;
};

TEST_F(FeedInterop, FeedSignedByOpenSSLVerifiesInTavrin) {
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_EQ(run(openssl, {"genpkey", "-algorithm", "ed25519", "-out", path("key.pem")}).code, 0);
    ASSERT_EQ(run(openssl, {"pkey", "-in", path("key.pem"), "-pubout", "-outform", "DER", "-out",
                            path("pub.der")})
                  .code,
              0);
    // With -rawin openssl takes the file as the message itself, not as a digest made beforehand.
    ASSERT_EQ(run(openssl, {"pkeyutl", "-sign", "-inkey", path("key.pem"), "-rawin", "-in",
                            path("feed.json"), "-out", path("sig.bin")})
                  .code,
              0);
    const QByteArray der = readAll(path("pub.der"));
    // The raw key is got by cutting off the 12 prefix bytes, which is right only if the output
    // begins with them.
    ASSERT_TRUE(der.startsWith(spkiPrefix));
    const QString publicKey = QString::fromLatin1(der.mid(spkiPrefix.size()).toBase64());
    const QByteArray sigFile = readAll(path("sig.bin")).toBase64() + "\n";

    const std::optional<QByteArray> key = FeedSignature::publicKey(publicKey);
    const std::optional<QByteArray> signature = FeedSignature::signature(sigFile);
    ASSERT_TRUE(key && signature);
    EXPECT_TRUE(FeedSignature::verify(feed, *signature, *key));
    // One added space must break the signature, though the JSON would still mean the same.
    EXPECT_FALSE(FeedSignature::verify(feed + " ", *signature, *key));

    // The maker's tool agrees, and names the offered build.
    writeAll(path("feed.json.sig"), sigFile);
    // Only the feed is named; the tool finds the signature beside it, under the same name plus
    // .sig.
    const Outcome verified = tool({"verify", publicKey, path("feed.json")});
    EXPECT_EQ(verified.code, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.out.contains("version 1.5, build 15")) << verified.out.toStdString();
}

TEST_F(FeedInterop, FeedSignedByTheToolVerifiesWithOpenSSL) {
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    const Outcome made = tool({"keygen", path("maker.key")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // The public key is the last line the tool prints. Trimming first keeps the final newline from
    // yielding an empty last element.
    const QString publicKey = QString::fromLatin1(made.out.trimmed().split('\n').last());
    const std::optional<QByteArray> rawKey = FeedSignature::publicKey(publicKey);
    ASSERT_TRUE(rawKey.has_value()) << made.out.toStdString();

    const Outcome signedFeed = tool({"sign", path("maker.key"), path("feed.json")});
    ASSERT_EQ(signedFeed.code, 0) << signedFeed.err.toStdString();
    const QByteArray sigFile = readAll(path("feed.json.sig"));
    ASSERT_TRUE(sigFile.endsWith('\n'));
    ASSERT_EQ(sigFile.count('\n'), 1);

    // Turns the tool's formats into those openssl reads: the prefix makes the raw key a DER public
    // key, and the base64 text becomes binary signature bytes.
    writeAll(path("pub.der"), spkiPrefix + *rawKey);
    writeAll(path("sig.bin"), QByteArray::fromBase64(sigFile.trimmed()));
    // The list holds paths, not contents, so the second run below checks the rewritten feed with
    // the same command.
    const QStringList verify{"pkeyutl",       "-verify",         "-pubin",   "-inkey",
                             path("pub.der"), "-keyform",        "DER",      "-rawin",
                             "-in",           path("feed.json"), "-sigfile", path("sig.bin")};
    const Outcome accepted = run(openssl, verify);
    EXPECT_EQ(accepted.code, 0) << accepted.out.toStdString() << accepted.err.toStdString();

    QByteArray tampered = feed;
    // The altered feed is still valid JSON of the same length, so the signature is what must fail.
    // The accepted run above shows that the command itself works.
    tampered.replace("\"build\":15", "\"build\":16");
    writeAll(path("feed.json"), tampered);
    EXPECT_NE(run(openssl, verify).code, 0);
    EXPECT_EQ(tool({"verify", publicKey, path("feed.json")}).code, 1);
}

TEST_F(FeedInterop, KeygenKeepsTheSecretPrivate) {
    const Outcome made = tool({"keygen", path("maker.key")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path("maker.key")).constData(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const QByteArray secret = readAll(path("maker.key"));
    const QList<QByteArray> lines = secret.split('\n');
    // Two lines that both end in a newline split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "tavrin-feed secret key 1");
    EXPECT_EQ(QByteArray::fromBase64(lines[1]).size(), 32);
    EXPECT_FALSE(made.out.contains(lines[1]));
    EXPECT_FALSE(made.err.contains(lines[1]));

    // An existing file is never replaced.
    const Outcome again = tool({"keygen", path("maker.key")});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.err.contains("already exists"));
    EXPECT_EQ(readAll(path("maker.key")), secret);

    const Outcome signedFeed = tool({"sign", path("maker.key"), path("feed.json")});
    EXPECT_FALSE(signedFeed.out.contains(lines[1]));
    EXPECT_FALSE(signedFeed.err.contains(lines[1]));
}

// help2man makes the man page from these two answers: both on standard output, status 0.
TEST_F(FeedInterop, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const Outcome help = tool({option});
        EXPECT_EQ(help.code, 0) << option;
        EXPECT_TRUE(help.out.startsWith("Usage: tavrin-feed keygen SECRET_FILE\n")) << option;
        for (const char* mentioned :
             {"sign SECRET_FILE FEED.json", "verify PUBLIC_KEY_BASE64", "--version", "Exit status"})
            EXPECT_TRUE(help.out.contains(mentioned)) << option << " lacks " << mentioned;
        EXPECT_TRUE(help.err.isEmpty()) << option;
    }
    const Outcome version = tool({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "tavrin-feed (Tavrin) " TAVRIN_TEST_VERSION "\n");
    // An option among a command's arguments is not taken for a request for help.
    const Outcome mixed = tool({"verify", "--help", path("feed.json")});
    EXPECT_EQ(mixed.code, 1);
    EXPECT_FALSE(mixed.out.startsWith("Usage:"));
}

TEST_F(FeedInterop, ToolFailuresSayWhyAndExitNonZero) {
    ASSERT_EQ(tool({"keygen", path("maker.key")}).code, 0);
    const QString publicKey =
        QString::fromLatin1(tool({"keygen", path("other.key")}).out.trimmed().split('\n').last());
    writeAll(path("broken.json"),
             R"({"apps":[{"id":"tavrin","versions":[{"version":"1","build":"2"}]}]})");
    writeAll(path("notakey"), "hello\n");
    // Owner-only permissions leave the contents as the reason to refuse this file. For open.key
    // below it is the reverse: a good key whose mode lets others read it.
    QFile::setPermissions(path("notakey"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::copy(path("maker.key"), path("open.key"));
    QFile::setPermissions(path("open.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther);
    struct Case {
        const char* name;
        QStringList args;
        QByteArray says;
    };
    // Each case must fail with a text on standard error that points to its cause. AAAA, for
    // example, is valid base64 but decodes to 3 bytes, not 32. The case without a signature file
    // depends on running here, since feed.json is first signed after the loop.
    const Case cases[] = {
        {"no command", {}, "usage"},
        {"unknown command", {"publish", path("feed.json")}, "usage"},
        {"key readable by others", {"sign", path("open.key"), path("feed.json")}, "chmod 600"},
        {"not a key file",
         {"sign", path("notakey"), path("feed.json")},
         "not a tavrin-feed secret key"},
        {"missing key file", {"sign", path("none.key"), path("feed.json")}, "none.key"},
        {"missing feed", {"sign", path("maker.key"), path("none.json")}, "none.json"},
        {"feed Tavrin cannot read",
         {"sign", path("maker.key"), path("broken.json")},
         "not a valid update feed"},
        {"bad public key", {"verify", "AAAA", path("feed.json")}, "32 bytes"},
        {"no signature file", {"verify", publicKey, path("feed.json")}, "feed.json.sig"},
        {"key directory missing", {"keygen", path("no/such/dir.key")}, "dir.key"},
    };
    for (const Case& c : cases) {
        const Outcome result = tool(c.args);
        EXPECT_NE(result.code, 0) << c.name;
        EXPECT_TRUE(result.err.contains(c.says)) << c.name << ": " << result.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("broken.json.sig")));

    // Signed with one key, checked against another; then an app id the feed does not list.
    ASSERT_EQ(tool({"sign", path("maker.key"), path("feed.json")}).code, 0);
    const Outcome wrongKey = tool({"verify", publicKey, path("feed.json")});
    EXPECT_EQ(wrongKey.code, 1);
    EXPECT_TRUE(wrongKey.err.contains("does not verify"));
    // Signing again replaces feed.json.sig with one that matches publicKey, so the next refusal
    // comes from the app id and not from the signature.
    ASSERT_EQ(tool({"sign", path("other.key"), path("feed.json")}).code, 0);
    const Outcome otherApp = tool({"verify", publicKey, path("feed.json"), "pinner"});
    EXPECT_EQ(otherApp.code, 1);
    EXPECT_TRUE(otherApp.err.contains("no version information for the app id \"pinner\""));
}

} // namespace
