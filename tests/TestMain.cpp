#include <QTemporaryDir>

// The smallest application object the tested libraries need (tavrin_unit_test's APPLICATION).
#if defined(TAVRIN_TEST_APPLICATION_Core)
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif defined(TAVRIN_TEST_APPLICATION_Gui)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs against its own temporary home, data, config and bundle folders, so
// no test touches the user's files.
int main(int argc, char** argv) {
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QByteArray base = QFile::encodeName(root.path());
    qputenv("HOME", base + "/home");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_TEST_BUNDLE_DIR);
    qputenv("TAVRIN_TEST_ROOT", base);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        qunsetenv(name);
    // The interface starts in Vietnamese, as for most users.
    qputenv("LANG", "vi_VN.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
