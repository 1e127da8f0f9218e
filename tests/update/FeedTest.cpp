/*
 * Checks the path from a feed's bytes to what the user is offered: JSON becomes a Feed or a reason
 * for refusing it, the Feed yields the newest version for an app id and its notes for a language,
 * and a signature is tested against the feed's bytes. Beside that stand the rules that derive the
 * signature and download addresses from the feed address, and the reading of the app's own name,
 * version and build. Signing uses key pairs made from fixed seed bytes, so each run sees the same
 * signatures.
 */
#include "update/Feed.h"
#include "update/FeedSignature.h"
#include "update/UpdateAddress.h"
#include "update/UpdateChecker.h"

#include "tests/update/FeedSigner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// gtest's fatal assertions work only in functions that return nothing, so a refused feed is
// recorded as a plain failure here and an empty Feed goes back to the caller.
Feed decodeOrFail(const QByteArray& json) {
    std::variant<Feed, QString> decoded = Feed::decode(json);
    if (const auto* reason = std::get_if<QString>(&decoded)) {
        ADD_FAILURE() << "feed refused: " << reason->toStdString();
        return {};
    }
    return std::get<Feed>(std::move(decoded));
}

// One app entry "tavrin" whose versions are given as JSON.
QByteArray withVersions(const QByteArray& versions) {
    return R"({"apps":[{"id":"tavrin","versions":[)" + versions + "]}]}";
}

TEST(FeedDecode, ReadsEveryFieldAndIgnoresUnknownKeys) {
    // homepage, size and generated are unknown keys at three levels: app, version and feed. Null
    // notes read like missing ones, as no list, while [] stays an empty list; notesFor() tells the
    // two apart.
    const Feed feed = decodeOrFail(R"({"apps":[{"id":"tavrin","homepage":"x","versions":[
        {"version":"1.5","build":12,"notes":["một","hai"],"notes_en":["one"],"size":3},
        {"version":"1.4","build":-3,"notes":null,"notes_en":null},
        {"version":"1.3","build":9.0,"notes":[]}]}],"generated":{"by":"hand"}})");
    ASSERT_EQ(feed.apps.size(), 1u);
    const Feed::App& app = feed.apps[0];
    EXPECT_EQ(app.id, "tavrin");
    ASSERT_EQ(app.versions.size(), 3u);
    EXPECT_EQ(app.versions[0].version, "1.5");
    EXPECT_EQ(app.versions[0].build, 12);
    EXPECT_EQ(app.versions[0].notes, QStringList({"một", "hai"}));
    EXPECT_EQ(app.versions[0].notes_en, QStringList({"one"}));
    EXPECT_EQ(app.versions[1].build, -3);
    EXPECT_FALSE(app.versions[1].notes.has_value());
    EXPECT_FALSE(app.versions[1].notes_en.has_value());
    // A whole number written with a fraction part is still whole; an empty list stays a list.
    EXPECT_EQ(app.versions[2].build, 9);
    EXPECT_EQ(app.versions[2].notes, QStringList());
    EXPECT_FALSE(app.versions[2].notes_en.has_value());
}

TEST(FeedDecode, BuildSpansTheSigned64BitRange) {
    // Both ends of the range must survive to the last digit, so the number cannot pass through a
    // double: with its 53 bits, 9223372036854775807 would round up to 9223372036854775808, which
    // no longer fits.
    const Feed feed = decodeOrFail(withVersions(R"({"version":"a","build":9223372036854775807},
                                                   {"version":"b","build":-9223372036854775808})"));
    ASSERT_EQ(feed.apps[0].versions.size(), 2u);
    EXPECT_EQ(feed.apps[0].versions[0].build, std::numeric_limits<qint64>::max());
    EXPECT_EQ(feed.apps[0].versions[1].build, std::numeric_limits<qint64>::min());
}

TEST(FeedDecode, RefusesTheWholeFeedForAnyBadPart) {
    // A fraction is refused for its value, not its spelling: 9.5 fails where 9.0 passes.
    // 9223372036854775808 is one more than fits and 1e300 is far beyond, so the range must be
    // checked before a double is converted; C++ leaves an out-of-range conversion undefined. The
    // byte 0xFF occurs in no valid UTF-8 text. One bad entry also costs the good ones beside it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "{\"apps\":["},
        {"empty body", ""},
        {"top level array", "[]"},
        {"apps missing", R"({"app":[]})"},
        {"apps null", R"({"apps":null})"},
        {"apps an object", R"({"apps":{"id":"tavrin","versions":[]}})"},
        {"app not an object", R"({"apps":["tavrin"]})"},
        {"id missing", R"({"apps":[{"versions":[]}]})"},
        {"id a number", R"({"apps":[{"id":7,"versions":[]}]})"},
        {"versions missing", R"({"apps":[{"id":"tavrin"}]})"},
        {"versions an object", R"({"apps":[{"id":"tavrin","versions":{}}]})"},
        {"version missing", withVersions(R"({"build":1})")},
        {"version a number", withVersions(R"({"version":1.5,"build":1})")},
        {"build missing", withVersions(R"({"version":"1"})")},
        {"build a string", withVersions(R"({"version":"1","build":"10"})")},
        {"build a fraction", withVersions(R"({"version":"1","build":9.5})")},
        {"build null", withVersions(R"({"version":"1","build":null})")},
        {"build a boolean", withVersions(R"({"version":"1","build":true})")},
        {"build past 2^63-1", withVersions(R"({"version":"1","build":9223372036854775808})")},
        {"build a huge float", withVersions(R"({"version":"1","build":1e300})")},
        {"notes a string", withVersions(R"({"version":"1","build":1,"notes":"new"})")},
        {"notes with a number", withVersions(R"({"version":"1","build":1,"notes":["a",2]})")},
        {"notes with null", withVersions(R"({"version":"1","build":1,"notes":[null]})")},
        {"notes_en an object", withVersions(R"({"version":"1","build":1,"notes_en":{}})")},
        // One bad version among good ones, in a second app entry: still all or nothing.
        {"bad later entry", R"({"apps":[{"id":"a","versions":[{"version":"1","build":1}]},
                                  {"id":"b","versions":[{"version":"1","build":"2"}]}]})"},
        {"keys matched exactly", R"({"Apps":[]})"},
        {"invalid UTF-8", "{\"apps\":[{\"id\":\"\xff\",\"versions\":[]}]}"},
    };
    for (const auto& [name, json] : cases) {
        const std::variant<Feed, QString> decoded = Feed::decode(json);
        // Fatal, because std::get on the next line would throw if the feed had been decoded.
        ASSERT_TRUE(std::holds_alternative<QString>(decoded)) << name;
        EXPECT_FALSE(std::get<QString>(decoded).isEmpty()) << name;
    }
}

TEST(FeedChoice, FirstMatchingEntryAndGreatestBuild) {
    struct Case {
        const char* name;
        QByteArray json;
        QString appID;
        std::optional<QString> expectedVersion;
    };
    // Builds 7, 9, 9, 8 give "first 9": a later version replaces the best so far only with a
    // greater build, not an equal one. Version texts are not compared, so 0.1 with build 2 beats
    // 9.9 with build 1. The search ends at the first entry with the id, even when that one has no
    // versions and a second entry would have one.
    const Case cases[] = {
        {"earliest of equal builds wins",
         withVersions(R"({"version":"b7","build":7},{"version":"first 9","build":9},
                         {"version":"second 9","build":9},{"version":"b8","build":8})"),
         "tavrin", "first 9"},
        {"version text plays no part",
         withVersions(R"({"version":"9.9","build":1},{"version":"0.1","build":2})"), "tavrin",
         "0.1"},
        {"no entry for the app", withVersions(R"({"version":"1","build":1})"), "other",
         std::nullopt},
        {"id compared with its case", withVersions(R"({"version":"1","build":1})"), "Tavrin",
         std::nullopt},
        {"matching entry without versions", R"({"apps":[{"id":"tavrin","versions":[]}]})", "tavrin",
         std::nullopt},
        {"only the first entry with the id is read",
         R"({"apps":[{"id":"tavrin","versions":[]},
                    {"id":"tavrin","versions":[{"version":"1","build":1}]}]})",
         "tavrin", std::nullopt},
        {"entries for other apps are skipped",
         R"({"apps":[{"id":"tav","versions":[{"version":"x","build":99}]},
                    {"id":"tavrin","versions":[{"version":"y","build":3}]}]})",
         "tavrin", "y"},
        {"no apps at all", R"({"apps":[]})", "tavrin", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Feed::Version> newest = decodeOrFail(c.json).newestVersion(c.appID);
        ASSERT_EQ(newest.has_value(), c.expectedVersion.has_value()) << c.name;
        if (newest) {
            EXPECT_EQ(newest->version, *c.expectedVersion) << c.name;
        }
    }
}

TEST(FeedChoice, NotesFollowTheLanguageWithVietnameseAsDefault) {
    const QStringList vi{"Sửa lỗi"};
    const QStringList en{"Fixes"};
    struct Case {
        std::optional<QStringList> notes, notesEn;
        QString code;
        QStringList expected;
    };
    // Only the exact code "en" asks for the English notes, and only missing ones fall back to the
    // default: an empty English list is an answer and stays empty. There is no way back in the
    // other direction, so "vi" without default notes gives nothing even when English ones exist.
    const Case cases[] = {
        {vi, en, "en", en},
        {vi, en, "vi", vi},
        {vi, std::nullopt, "en", vi}, // English user, no English notes
        {std::nullopt, std::nullopt, "en", {}},
        {vi, QStringList{}, "en", {}}, // English notes present but empty
        {std::nullopt, en, "vi", {}},  // default notes absent
        {vi, en, "EN", vi},            // the code is compared exactly
    };
    for (const Case& c : cases) {
        const Feed::Version version{"1", 1, c.notes, c.notesEn};
        EXPECT_EQ(version.notesFor(c.code), c.expected) << c.code.toStdString();
    }
}

TEST(FeedSignatureTest, VerifiesTheBytesExactlyAsSigned) {
    const FeedSigner signer(1);
    const QByteArray feed = withVersions(R"({"version":"1","build":1})");
    const QByteArray signature = *FeedSignature::signature(signer.signatureFile(feed));
    const QByteArray key = *FeedSignature::publicKey(signer.publicKeyBase64());
    EXPECT_TRUE(FeedSignature::verify(feed, signature, key));

    // The JSON means the same with a space after the brace, yet it must fail: the signature covers
    // bytes, not content.
    QByteArray spaced = feed;
    spaced.insert(1, ' ');
    EXPECT_FALSE(FeedSignature::verify(spaced, signature, key));
    QByteArray crlf = feed + "\r\n";
    EXPECT_FALSE(FeedSignature::verify(crlf, signature, key));
    // Byte 5 is the s of "apps"; flipping its lowest bit makes it an r, the smallest change there
    // is.
    QByteArray flipped = feed;
    flipped[5] = static_cast<char>(flipped[5] ^ 1);
    EXPECT_FALSE(FeedSignature::verify(flipped, signature, key));
    const QByteArray otherKey = *FeedSignature::publicKey(FeedSigner(2).publicKeyBase64());
    EXPECT_FALSE(FeedSignature::verify(feed, signature, otherKey));
    // An Ed25519 signature has 64 bytes; a shorter one has to be turned down, not read past its
    // end.
    EXPECT_FALSE(FeedSignature::verify(feed, signature.left(63), key));
}

TEST(FeedSignatureTest, SignatureFileIsStrictBase64InsideOuterWhiteSpace) {
    const FeedSigner signer(3);
    const QByteArray feed = "{}";
    const QByteArray b64 = signer.signatureFile(feed).trimmed();
    const QByteArray raw = QByteArray::fromBase64(b64);
    struct Case {
        const char* name;
        QByteArray file;
        bool valid;
    };
    // 64 bytes make 88 Base64 characters ending in two equals signs, so cutting two characters
    // removes just the padding. 65 bytes also make 88 characters and 63 make 84: both are proper
    // Base64, and only the decoded length gives them away. The breaks after character 40 fall
    // between groups of four, where a decoder that skips white space would notice nothing. The
    // URL-safe text differs only where the plain one has + or /, which the fixed seed keeps the
    // same in every run.
    const Case cases[] = {
        {"bare", b64, true},
        {"trailing newline", b64 + "\n", true},
        {"leading spaces and CRLF", "   " + b64 + "\r\n", true},
        {"tabs and newlines around", "\n\t" + b64 + "\t\n\n", true},
        {"line break inside", b64.left(40) + "\n" + b64.mid(40), false},
        {"space inside", b64.left(40) + " " + b64.mid(40), false},
        {"padding missing", b64.left(b64.size() - 2), false},
        {"URL-safe alphabet", QByteArray(raw).toBase64(QByteArray::Base64UrlEncoding), false},
        {"stray character at the end", b64 + "*", false},
        {"NUL at the end", b64 + QByteArray(1, '\0'), false},
        {"byte-order mark", "\xEF\xBB\xBF" + b64, false},
        {"not UTF-8", b64 + "\n\xff", false},
        {"63 bytes", raw.left(63).toBase64(), false},
        {"65 bytes", (raw + "x").toBase64(), false},
        {"empty", "", false},
        {"only white space", " \n", false},
    };
    ASSERT_EQ(raw.size(), 64);
    for (const Case& c : cases) {
        const std::optional<QByteArray> signature = FeedSignature::signature(c.file);
        EXPECT_EQ(signature.has_value(), c.valid) << c.name;
        if (signature && c.valid) {
            EXPECT_EQ(*signature, raw) << c.name;
        }
    }
}

TEST(FeedSignatureTest, PublicKeyIsExactly32BytesOfStrictBase64) {
    const QByteArray raw = QByteArray::fromBase64(FeedSigner(4).publicKeyBase64().toLatin1());
    ASSERT_EQ(raw.size(), 32);
    const QString b64 = QString::fromLatin1(raw.toBase64());
    EXPECT_EQ(FeedSignature::publicKey(b64), raw);
    EXPECT_EQ(FeedSignature::publicKey("\n  " + b64 + "\n"), raw);
    EXPECT_EQ(FeedSignature::publicKey(u'\u00a0' + b64), raw); // trimmed like any white space
    // 31, 32 and 33 bytes all make 44 Base64 characters and differ only in their padding, so the
    // length of the text proves nothing and the decoded bytes must be counted.
    for (const QString& bad :
         {QString::fromLatin1(raw.left(31).toBase64()), QString::fromLatin1((raw + "x").toBase64()),
          b64.left(20) + u' ' + b64.mid(20), b64 + u'!', QString()})
        EXPECT_FALSE(FeedSignature::publicKey(bad).has_value()) << bad.toStdString();
}

TEST(UpdateAddressTest, FeedAddressRule) {
    const std::pair<QString, bool> cases[] = {
        {"https://updates.example.org/tavrin/feed.json", true},
        {"HTTPS://Updates.Example.org/feed.json", true},
        {"http://localhost:8080/feed.json", true},
        {"http://LOCALHOST/feed.json", true},
        {"http://127.0.0.1:1234/feed.json", true},
        {"http://example.org/feed.json", false},
        {"http://127.0.0.2/feed.json", false},
        {"http://[::1]/feed.json", false},
        {"ftp://example.org/feed.json", false},
        {"file:///etc/feed.json", false},
        {"updates.example.org/feed.json", false},
        {"https:///feed.json", false},
        {"https:feed.json", false},
        {"https://exa mple.org/feed.json", false},
        {"", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(UpdateAddress::feedURL(text).has_value(), accepted) << text.toStdString();
    // Ignoring case stops at the host: a server may tell Feed.json from feed.json, so the path
    // stays as written.
    EXPECT_EQ(UpdateAddress::feedURL("HTTPS://Updates.Example.org/Feed.json")->path(),
              "/Feed.json");
}

TEST(UpdateAddressTest, SignatureBesideTheFeed) {
    // The suffix joins the path, not the end of the address: a query stays behind it, and so does
    // a closing slash, as /updates/ becomes /updates.sig/.
    const std::pair<QString, QString> cases[] = {
        {"https://h.org/updates/feed.json", "https://h.org/updates/feed.json.sig"},
        {"https://h.org/feed.json?v=2", "https://h.org/feed.json.sig?v=2"},
        {"http://127.0.0.1:99/a/b", "http://127.0.0.1:99/a/b.sig"},
        {"https://h.org/updates/", "https://h.org/updates.sig/"},
    };
    for (const auto& [feed, sig] : cases)
        EXPECT_EQ(UpdateAddress::signatureURL(QUrl(feed)).toString(), sig);
}

TEST(UpdateAddressTest, DownloadPageInTheAppsFolderWithEncodedQuery) {
    // The last path component gives way to apps/ and the app id, and the feed's own query and
    // fragment are dropped: /updates/feed.json leads to /updates/apps/tavrin/. Closing slashes are
    // skipped first, so /d/feed// loses feed and not an empty component. In the version, a raw &
    // would start another parameter and a raw + is often read as a space, so both are encoded.
    const std::tuple<QString, QString, QString, QString> cases[] = {
        {"https://h.org/updates/feed.json", "tavrin", "1.4",
         "https://h.org/updates/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org/feed.json?x=1#top", "tavrin", "1.4",
         "https://h.org/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org/u/feed.json", "tav pro", "2.0 beta+1&x=y",
         "https://h.org/u/apps/tav%20pro/?installed=tav%20pro:2.0%20beta%2B1%26x%3Dy"},
        // The last component goes also when the address names a folder.
        {"https://h.org/d/feed/", "tavrin", "1.4",
         "https://h.org/d/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org/d/feed//", "tavrin", "1.4",
         "https://h.org/d/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org/feed/", "tavrin", "1.4", "https://h.org/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org/", "tavrin", "1.4", "https://h.org/apps/tavrin/?installed=tavrin:1.4"},
        {"https://h.org", "tavrin", "1.4", "https://h.org/apps/tavrin/?installed=tavrin:1.4"},
    };
    for (const auto& [feed, appID, version, page] : cases) {
        const std::optional<QUrl> url = UpdateAddress::downloadPageURL(QUrl(feed), appID, version);
        ASSERT_TRUE(url.has_value());
        // QUrl's default text form shows some escapes decoded, such as %20 as a space, and would
        // hide what is tested.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), page);
    }
}

TEST(UpdateAddressTest, RedirectTargetsFollowTheSameRule) {
    EXPECT_TRUE(UpdateAddress::isAllowed(QUrl("https://mirror.example.net/feed.json")));
    EXPECT_TRUE(UpdateAddress::isAllowed(QUrl("http://localhost:5/feed.json")));
    EXPECT_FALSE(UpdateAddress::isAllowed(QUrl("http://mirror.example.net/feed.json")));
    // A relative target has neither scheme nor host, so it must be resolved against the feed
    // address before it is checked.
    EXPECT_FALSE(UpdateAddress::isAllowed(QUrl("/relative/feed.json")));
    EXPECT_FALSE(UpdateAddress::isAllowed(QUrl("data:text/plain,x")));
}

TEST(UpdateCheckerInfo, IdentityFromTheInfoSnapshot) {
    // The id is the name in lower case, and the download address carries it twice: as a folder and
    // in the query.
    UpdateChecker checker({{"CFBundleName", "Tavrin"},
                           {"CFBundleShortVersionString", "1.4"},
                           {"TavUpdateFeedURL", "https://h.org/updates/feed.json"}});
    EXPECT_EQ(checker.appName(), "Tavrin");
    EXPECT_EQ(checker.appID(), "tavrin");
    EXPECT_EQ(checker.currentVersion(), "1.4");
    EXPECT_EQ(checker.feedURL(), QUrl("https://h.org/updates/feed.json"));
    EXPECT_EQ(checker.downloadPageURL(),
              QUrl("https://h.org/updates/apps/tavrin/?installed=tavrin:1.4"));

    // Without a name, version or build, the checker falls back to fixed values. The address breaks
    // the http rule, so there is no feed address and, with none to derive it from, no download
    // page.
    UpdateChecker bare({{"TavUpdateFeedURL", "http://example.org/feed.json"}});
    EXPECT_EQ(bare.appName(), "Tav");
    EXPECT_EQ(bare.appID(), "tav");
    EXPECT_EQ(bare.currentVersion(), "0");
    EXPECT_EQ(bare.currentBuild(), 0);
    EXPECT_FALSE(bare.feedURL().has_value());
    EXPECT_FALSE(bare.downloadPageURL().has_value());
}

TEST(UpdateCheckerInfo, CurrentBuildIsAStrictInteger) {
    // One optional sign and then ASCII digits, with nothing around them, or the build is 0. That
    // goes for a number out of range too: 9223372036854775808 gives 0, not the nearest value that
    // fits. Leading zeros are plain decimal, so 007 is 7.
    const std::pair<QString, qint64> cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 0},
        {"1.2", 0},
        {"4 2", 0},
        {" 42", 0},
        {"42\n", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {"", 0},
        {"0x10", 0},
        {"٤٢", 0}, // Arabic-Indic digits are not ASCII digits
    };
    for (const auto& [text, build] : cases) {
        const UpdateChecker checker({{"CFBundleVersion", text}});
        EXPECT_EQ(checker.currentBuild(), build) << text.toStdString();
    }
}

TEST(UpdateCheckerInfo, SnapshotReadsTheBundleInfoPlist) {
    QTemporaryDir bundle;
    QFile plist(bundle.path() + "/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Tavrin</string>
<key>CFBundleShortVersionString</key><string>2.1</string>
<key>CFBundleVersion</key><string>+21</string>
<key>TavUpdateFeedURL</key><string>https://h.org/feed.json</string>
<key>TavUpdatePublicKey</key><string>AAAA</string>
<key>Other</key><string>ignored</string>
</dict></plist>)");
    // Closed so that the buffered text is in the file before bundleInfo() reads it.
    plist.close();
    // The environment belongs to the whole test process, so the old value is put back right after
    // the call, before anything is compared.
    const QByteArray saved = qgetenv("TAVRIN_BUNDLE_DIR");
    qputenv("TAVRIN_BUNDLE_DIR", QFile::encodeName(bundle.path()));
    const UpdateChecker::Info info = UpdateChecker::bundleInfo();
    qputenv("TAVRIN_BUNDLE_DIR", saved);
    // Other is left out, as only these five keys are copied. The values stay text as written, so
    // +21 keeps its sign here and becomes a number in currentBuild().
    EXPECT_EQ(info, (UpdateChecker::Info{{"CFBundleName", "Tavrin"},
                                         {"CFBundleShortVersionString", "2.1"},
                                         {"CFBundleVersion", "+21"},
                                         {"TavUpdateFeedURL", "https://h.org/feed.json"},
                                         {"TavUpdatePublicKey", "AAAA"}}));
    EXPECT_EQ(UpdateChecker(info).currentBuild(), 21);
}

} // namespace
