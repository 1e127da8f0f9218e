#include "lang/DialogTranslator.h"
#include "platform/Bundle.h"
#include "platform/DisplayServer.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>

int main(int argc, char** argv) {
    DisplayServer::preferX11();
    if (const std::optional<QString> reason = DisplayServer::unavailableReason()) {
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(*reason));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    DialogTranslator::install(DialogTranslator::startupCode());

    QMenu menu;
    menu.addAction(QStringLiteral("Quit Tavrin"), &app, &QCoreApplication::quit);
    QSystemTrayIcon tray;
    if (const auto icon = Bundle::resourcePath(QStringLiteral("tavrin"), QStringLiteral("svg")))
        tray.setIcon(QIcon(*icon));
    tray.setToolTip(QStringLiteral("Tavrin"));
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
