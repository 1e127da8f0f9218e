/*
 * Binds global shortcuts through the desktop portal and reports when one is pressed. bind() keeps
 * the wanted list and start() opens a session; its answer arrives in createResponded(), which
 * sends the list, and bindResponded() then marks the shortcuts as bound. One request at a time is
 * listened for, through m_request and m_requestSlot, while m_session names the session that
 * incoming signals must match. Errors on this path go through fail(), and a portal that comes back
 * on the bus sets off start() again with the kept list.
 */
#include "platform/ShortcutsPortal.h"

#include "platform/DisplayServer.h"
#include "platform/Logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <utility>

// One shortcut as the portal passes it: its id and a dictionary of what is said of it.
struct PortalShortcutEntry {
    QString id;
    QVariantMap info;
};
// QVariant and the D-Bus registration need the type declared, which the macro can do only outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(PortalShortcutEntry)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry) {
    // The order is the wire format: a structure of a string and a dictionary, (sa{sv}). The
    // reading operator must take the fields in the same order.
    argument.beginStructure();
    argument << entry.id << entry.info;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.info;
    argument.endStructure();
    return argument;
}

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

void registerTypes() {
    // The static makes this run once per process. It must come before the list is put into a call,
    // since Qt cannot marshal a type it does not know; the constructor sees to that.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QString token() {
    // Letters and digits only, because the token becomes an element of an object path.
    return QStringLiteral("tavrin%1").arg(QRandomGenerator::global()->generate());
}

// The portal names request and session objects after the caller's unique name and a token, so
// an answer can be listened for before the call returns.
QString portalPath(const QString& kind, const QString& token) {
    // An object path allows neither the colon nor the dots of a unique name: ":1.42" becomes
    // "1_42", so a session with the token tavrin7 is at
    // /org/freedesktop/portal/desktop/session/1_42/tavrin7.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
}

// Tells a missing portal from one that runs but lacks the shortcuts interface. Other errors, a
// call that timed out among them, count as refused.
ShortcutsPortal::Failure failureOf(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return ShortcutsPortal::Failure::absent;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return ShortcutsPortal::Failure::unsupported;
    default:
        return ShortcutsPortal::Failure::refused;
    }
}

QString keyName(Qt::Key key) {
    // Qt numbers the letters, the digits and the function keys in unbroken runs, so the offset
    // gives the name: Key_F5 - Key_F1 + 1 is 5. Letters come out in lower case, as the keysym
    // names are for a key without Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Print:
        return QStringLiteral("Print");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_Space:
        return QStringLiteral("space");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("BackSpace");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    // The names are XKB keysym names, where the page keys are called Prior and Next.
    case Qt::Key_PageUp:
        return QStringLiteral("Prior");
    case Qt::Key_PageDown:
        return QStringLiteral("Next");
    case Qt::Key_Left:
        return QStringLiteral("Left");
    case Qt::Key_Right:
        return QStringLiteral("Right");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    default:
        // An empty name makes trigger() give an empty string, so a key missing here has no trigger
        // at all.
        return {};
    }
}

} // namespace

// Null outside a Wayland session, which callers must check for.
std::unique_ptr<ShortcutsPortal> ShortcutsPortal::forSession() {
    if (!DisplayServer::isWaylandSession())
        return nullptr;
    return std::make_unique<ShortcutsPortal>();
}

// Writes a key combination in the portal's notation: Ctrl+Shift+A becomes "CTRL+SHIFT+a". The
// modifiers come in a fixed order with the key last, and others, such as the keypad flag, are left
// out.
QString ShortcutsPortal::trigger(QKeyCombination keys) {
    const QString key = keyName(keys.key());
    if (key.isEmpty())
        return {};
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("CTRL");
    if (modifiers.testFlag(Qt::AltModifier))
        parts << QStringLiteral("ALT");
    if (modifiers.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("SHIFT");
    if (modifiers.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

// Only sets up listening; nothing is asked of the portal until bind().
ShortcutsPortal::ShortcutsPortal() {
    registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A portal that restarts forgets every session: the shortcuts are bound again.
    m_watcher =
        new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    // The session died with the portal, so its name is dropped without a Close
                    // call. Listening stops before fail() so that listeners hear of a settled
                    // state.
                    m_session.clear();
                    stopListening();
                    fail(Failure::stopped, QStringLiteral("the portal left the session bus"));
                } else if (!m_wanted.empty()) {
                    // A new owner knows nothing of the old session, so the whole exchange runs
                    // again from the kept list.
                    start();
                }
            });
    // These signals come from the portal's one fixed object, whichever session they concern, so
    // the handlers compare the session handle themselves.
    bus.connect(Service, Path, Interface, QStringLiteral("Activated"), this,
                SLOT(activatedSignal(QDBusMessage)));
    bus.connect(Service, Path, Interface, QStringLiteral("ShortcutsChanged"), this,
                SLOT(shortcutsChangedSignal(QDBusMessage)));
}

ShortcutsPortal::~ShortcutsPortal() {
    stopListening();
    // Closing the session lets the portal release the shortcuts.
    closeSession();
}

void ShortcutsPortal::bind(std::vector<Shortcut> shortcuts) {
    // Kept beyond this call: createResponded() reads the list when the session is there, and a
    // restarted portal is given it again.
    m_wanted = std::move(shortcuts);
    start();
}

// Begins from nothing each time: an open request is no longer listened for and the old session is
// closed before a new one is named. That order matters because request() and the new handle
// overwrite the fields that the clean-up reads.
void ShortcutsPortal::start() {
    stopListening();
    closeSession();
    m_bound = false;
    m_failure.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // A portal that is not running but can be started by the bus is good enough, as the first call
    // to it starts it.
    if (!names || !(names->isServiceRegistered(Service).value() ||
                    names->activatableServiceNames().value().contains(Service))) {
        fail(Failure::absent, bus.isConnected() ? QStringLiteral("no portal on the session bus")
                                                : QStringLiteral("no session bus"));
        return;
    }
    // The version is asked for alongside the session and its answer may come before or after the
    // session's, so it announces itself with its own changed().
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << Interface << QStringLiteral("version");
    auto* versionWatcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(versionWatcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // A portal that cannot say counts as the first version.
                m_version = reply.isError() ? 1 : reply.value().variant().toUInt();
                emit changed();
            });
    const QString sessionToken = token();
    // The expected handle is stored before the answer, so a second start() can close a session
    // whose answer has not come yet.
    m_session = portalPath(QStringLiteral("session"), sessionToken);
    request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), sessionToken}},
            SLOT(createResponded(uint, QVariantMap)));
    emit changed();
}

// Sends one portal call whose real result comes later as a Response signal to `slot`. The options
// go last, after `arguments`, with the request's token added. `slot` must be a SLOT() literal or
// live as long, because only the pointer is kept. A previous request must have been dropped with
// stopListening() first.
void ShortcutsPortal::request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                              const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString handleToken = token();
    m_request = portalPath(QStringLiteral("request"), handleToken);
    m_requestSlot = slot;
    // Listening starts before the call goes out, so even an immediate answer is heard.
    bus.connect(Service, m_request, RequestInterface, QStringLiteral("Response"), this, slot);
    options.insert(QStringLiteral("handle_token"), handleToken);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    arguments << options;
    call.setArguments(arguments);
    const QString asked = m_request;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked, slot](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // The Response can overtake this reply. By then its slot has emptied m_request or
                // put the next request there, and acting on the old reply would disturb that one.
                if (asked != m_request)
                    return; // a later request took over
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    stopListening();
                    fail(failureOf(reply.error()), reply.error().message());
                    return;
                }
                // Older portals choose the path themselves.
                if (const QString path = reply.value().path(); path != m_request) {
                    // This clears both fields, so both are set again for the new path.
                    stopListening();
                    m_request = path;
                    m_requestSlot = slot;
                    QDBusConnection::sessionBus().connect(Service, m_request, RequestInterface,
                                                          QStringLiteral("Response"), this, slot);
                }
            });
}

// Ends only the subscription; the portal is not told to give up the request. Disconnecting takes
// the same path and slot as connecting did, which is why both are stored. Calling it with nothing
// open does nothing.
void ShortcutsPortal::stopListening() {
    if (m_request.isEmpty() || !m_requestSlot)
        return;
    QDBusConnection::sessionBus().disconnect(Service, m_request, RequestInterface,
                                             QStringLiteral("Response"), this, m_requestSlot);
    m_request.clear();
    m_requestSlot = nullptr;
}

void ShortcutsPortal::closeSession() {
    if (m_session.isEmpty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(Service, m_session, SessionInterface,
                                                              QStringLiteral("Close"));
    // Sent without waiting for an answer, so neither a restart nor the destructor is held up by a
    // slow portal.
    QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
    m_session.clear();
}

void ShortcutsPortal::createResponded(uint response, const QVariantMap& results) {
    // The request is used up, and the next request() would overwrite its path while the
    // subscription stayed.
    stopListening();
    if (response != 0) {
        // The portal answers 0 for success, 1 when the user cancelled and 2 when it ended
        // otherwise.
        fail(response == 1 ? Failure::dismissed : Failure::refused,
             QStringLiteral("no session (answer %1)").arg(response));
        return;
    }
    // Older portals answer with a string where the current ones have an object path.
    if (const QVariant handle = results.value(QStringLiteral("session_handle")); handle.isValid())
        m_session = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                        ? handle.value<QDBusObjectPath>().path()
                        : handle.toString();
    QList<PortalShortcutEntry> entries;
    for (const Shortcut& shortcut : m_wanted) {
        QVariantMap info{{QStringLiteral("description"), shortcut.description}};
        // An absent preference leaves the choice of keys to the desktop.
        if (!shortcut.preferredTrigger.isEmpty())
            info.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
        entries.append({shortcut.id, info});
    }
    request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(entries), QString()},
        {}, SLOT(bindResponded(uint, QVariantMap)));
}

void ShortcutsPortal::bindResponded(uint response, const QVariantMap& results) {
    stopListening();
    if (response != 0) {
        fail(response == 1 ? Failure::dismissed : Failure::refused,
             QStringLiteral("the shortcuts were not bound (answer %1)").arg(response));
        return;
    }
    // From here on, activations and changes for this session are let through.
    m_bound = true;
    m_failure.reset();
    // Emptied first so that no description from an earlier binding stays. A shortcut missing from
    // the answer then has no entry.
    m_triggers.clear();
    takeTriggers(results.value(QStringLiteral("shortcuts")));
    emit changed();
}

void ShortcutsPortal::takeTriggers(const QVariant& shortcuts) {
    QList<PortalShortcutEntry> entries;
    // Qt hands over a nested D-Bus type still packed in a QDBusArgument, which has to be unpacked
    // by the registered operators; a value that is already a list is taken as it is.
    if (shortcuts.canConvert<QDBusArgument>())
        entries = qdbus_cast<QList<PortalShortcutEntry>>(shortcuts.value<QDBusArgument>());
    else
        entries = shortcuts.value<QList<PortalShortcutEntry>>();
    for (const PortalShortcutEntry& entry : std::as_const(entries))
        m_triggers.insert(entry.id,
                          entry.info.value(QStringLiteral("trigger_description")).toString());
}

void ShortcutsPortal::activatedSignal(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The size is checked before the arguments are read, since at() needs a valid index. A signal
    // for another session, or one that comes before binding has succeeded, is ignored.
    if (!m_bound || arguments.size() < 2 ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    emit activated(arguments.at(1).toString());
}

void ShortcutsPortal::shortcutsChangedSignal(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (!m_bound || arguments.size() < 2 ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    // No clearing here, unlike after binding: the news is merged into the descriptions already
    // held.
    takeTriggers(arguments.at(1));
    emit changed();
}

// Asks the desktop to show its own settings for this session's shortcuts. Success is not
// announced; triggers the user changes there come in through shortcutsChangedSignal().
void ShortcutsPortal::configure() {
    if (!canConfigure())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       QStringLiteral("ConfigureShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QString() << QVariantMap();
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError())
                    emit configureFailed(finished->error().message());
            });
}

// Records why there are no shortcuts and logs it. The wanted list and the session handle stay: the
// list for a portal that returns, the handle so that the next start() or the destructor can close
// the session. Ending an open subscription is left to the callers.
void ShortcutsPortal::fail(Failure failure, const QString& detail) {
    qCWarning(lcPlatform, "global shortcuts through the portal: %s", qUtf8Printable(detail));
    m_bound = false;
    m_failure = failure;
    m_failureDetail = detail;
    m_triggers.clear();
    // Comes last, so a listener that reads the state finds the failure and its detail already in
    // place.
    emit changed();
}
