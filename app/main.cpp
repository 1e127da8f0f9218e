#include "app/CommandLine.h"
#include "app/Logging.h"
#include "app/PinApp.h"
#include "app/PinSources.h"
#include "app/RequestClient.h"
#include "app/RequestServer.h"
#include "app/StatusMenu.h"
#include "base/Image.h"
#include "lang/DialogTranslator.h"
#include "pins/PinPicture.h"
#include "platform/DisplayServer.h"
#include "platform/InstanceLock.h"
#include "platform/QuitSignals.h"
#include "platform/WindowSystem.h"
#include "update/UpdateChecker.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <thread>
#include <variant>

namespace {

using namespace std::chrono_literals;

// How long a request waits for an instance that holds the lock but is still starting.
constexpr auto startupWait = 10s;
constexpr auto answerWait = 5s;

// Exit status after handing `request` to the instance that holds the lock.
int deliverToRunning(const QString& socket, const Request& request) {
    const auto deadline = std::chrono::steady_clock::now() + startupWait;
    for (;;) {
        switch (RequestClient::send(socket, request, answerWait)) {
        case RequestClient::Outcome::Delivered:
            return 0;
        case RequestClient::Outcome::TooLarge:
            std::fprintf(stderr, "tavrin: too many files for one request\n");
            return 2;
        case RequestClient::Outcome::NoAnswer:
            std::fprintf(stderr, "tavrin: the running Tavrin did not take the request\n");
            return 1;
        case RequestClient::Outcome::NoServer:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "tavrin: Tavrin is running but takes no requests\n");
            return 1;
        }
        std::this_thread::sleep_for(100ms);
    }
}

// The files that can be pinned; each other one is reported with the reason. Every pixel is
// decoded here, so a picture whose header reads but whose data is damaged is reported too.
QStringList pinnableFiles(const QStringList& files) {
    QStringList pinnable;
    for (const QString& file : files) {
        const std::optional<PinSources::Unreadable> why = PinSources::whyUnreadable(file, true);
        if (!why)
            pinnable << file;
        else if (*why == PinSources::Unreadable::missing)
            std::fprintf(stderr, "tavrin: no such file: %s\n", qPrintable(file));
        else
            std::fprintf(stderr, "tavrin: cannot pin %s: %s\n", qPrintable(file),
                         PinSources::reasonForCommandLine(*why));
    }
    return pinnable;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Parsed parsed = CommandLine::parse(arguments, QDir::currentPath());
    switch (parsed.kind) {
    case CommandLine::Kind::Help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Kind::Version:
        if (const std::optional<QString> version = CommandLine::versionText()) {
            std::printf("%s\n", qPrintable(*version));
            return 0;
        }
        std::fprintf(stderr, "tavrin: no version: the bundle's Info.plist was not found\n");
        return 1;
    case CommandLine::Kind::Invalid:
        std::fprintf(stderr, "tavrin: %s\nTry 'tavrin --help' for more information.\n",
                     qPrintable(parsed.error));
        return 2;
    case CommandLine::Kind::Start:
    case CommandLine::Kind::Act:
        break;
    }

    std::optional<Request> request = parsed.request;
    // As cp does: the files that can be are pinned, any other one makes the exit status 1.
    int clientStatus = 0;
    if (request && request->action == Action::pinFiles) {
        const qsizetype asked = request->files.size();
        request->files = pinnableFiles(request->files);
        if (request->files.isEmpty())
            return 1;
        clientStatus = request->files.size() < asked ? 1 : 0;
    }
    const QString socket = RequestServer::socketPath();
    // A running instance needs no display from us.
    if (request &&
        RequestClient::send(socket, *request, answerWait) == RequestClient::Outcome::Delivered)
        return clientStatus;

    DisplayServer::preferX11();
    if (const std::optional<QString> reason = DisplayServer::unavailableReason()) {
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(*reason));
        return 1;
    }
    // Two controllers would each rewrite the index from their own list and lose pins, so Tavrin
    // does not start without the lock; it is held until main returns.
    const InstanceLock::Outcome lock = InstanceLock::acquire(QStringLiteral("tavrin.lock"));
    if (const auto* failure = std::get_if<InstanceLock::Failure>(&lock)) {
        if (failure->reason == InstanceLock::Failure::Reason::unavailable) {
            std::fprintf(stderr,
                         "tavrin: %s\ntavrin: not started: without the lock a second Tavrin "
                         "could overwrite the pins\n",
                         qPrintable(failure->detail));
            return 1;
        }
        if (request) {
            const int delivered = deliverToRunning(socket, *request);
            return delivered != 0 ? delivered : clientStatus;
        }
        std::fprintf(stderr, "tavrin: Tavrin is already running\n");
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    // The installed menu entry's name, so panels and docks show its icon for our windows.
    QApplication::setDesktopFileName(QStringLiteral(TAVRIN_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    DialogTranslator::install(DialogTranslator::startupCode());
    Image::allowLargeImages();

    int status = 0;
    {
        PinApp controller(WindowSystem::create());
        StatusMenu tray(controller);
        // For the desktop tests: a shorter wait for a tray before saying there is none.
        if (const int wait = qEnvironmentVariableIntValue("TAVRIN_TRAY_WAIT_MS"); wait > 0)
            tray.setTrayWaitLimit(std::chrono::milliseconds(wait));
        RequestServer server;
        // The end of the session, `kill` and Ctrl+C quit like the menu, without a question.
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, &controller,
                         [&controller](int signal) {
                             qCInfo(lcApp, "quitting on signal %d", signal);
                             controller.quitNow();
                         });
        QObject::connect(
            &server, &RequestServer::requested, &controller,
            [&controller](const Request& asked) { controller.perform(asked.action, asked.files); });
        // The icon first, then the pins.
        QMetaObject::invokeMethod(
            &controller,
            [&] {
                tray.show();
                UpdateChecker::shared().start();
                controller.launch();
            },
            Qt::QueuedConnection);
        // After the launch handler, so requests find the tray and the restored pins in place.
        QMetaObject::invokeMethod(
            &server,
            [&] {
                // Without the socket Tavrin still runs; only requests from outside are lost.
                if (!server.listen(socket))
                    qCWarning(lcApp, "cannot take requests at %s", qUtf8Printable(socket));
                if (request)
                    controller.perform(request->action, request->files);
            },
            Qt::QueuedConnection);
        status = QApplication::exec();
    }
    // Image files still being written must be complete before the process ends.
    PinPicture::waitForWork();
    return status;
}
