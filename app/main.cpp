#include "app/ImageFileWriter.h"
#include "app/PinApp.h"
#include "lang/DialogTranslator.h"
#include "platform/DisplayServer.h"
#include "platform/Image.h"
#include "platform/InstanceLock.h"
#include "platform/WindowSystem.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    DisplayServer::preferX11();
    if (const std::optional<QString> reason = DisplayServer::unavailableReason()) {
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(*reason));
        return 1;
    }
    // Two controllers would each rewrite the index from their own list and lose pins.
    const std::unique_ptr<InstanceLock> lock = InstanceLock::acquire(QStringLiteral("tavrin.lock"));
    if (!lock) {
        std::fprintf(stderr, "tavrin: Tavrin is already running\n");
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    DialogTranslator::install(DialogTranslator::startupCode());
    Image::allowLargeImages();

    int status = 0;
    {
        PinApp controller(WindowSystem::create());
        QMetaObject::invokeMethod(&controller, &PinApp::applicationDidFinishLaunching,
                                  Qt::QueuedConnection);
        status = QApplication::exec();
    }
    // Image files still being written must be complete before the process ends.
    ImageFileWriter::waitForAll();
    return status;
}
