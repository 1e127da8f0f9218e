#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

// One shortcut as the portal passes it over the bus: a(sa{sv}).
struct FakePortalEntry {
    QString id;
    QVariantMap info;
};
Q_DECLARE_METATYPE(FakePortalEntry)

inline QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.info;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.info;
    argument.endStructure();
    return argument;
}

// A session object of the stand-in portal, which notes that the application closed it.
class FakePortalSession final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    explicit FakePortalSession(QStringList& closed, QString path, QObject* parent)
        : QObject(parent), m_closed(closed), m_path(std::move(path)) {}

public slots:
    void Close() { m_closed << m_path; }

private:
    QStringList& m_closed;
    QString m_path;
};

// Stands in for the desktop's global shortcuts portal on a connection of its own to the test's
// session bus, so the application's calls travel over the bus as they would to the real one. It
// answers each request on the request object the caller named, after the call returned, gives
// each bound shortcut the trigger in `triggers` (by id), and presses and changes shortcuts on
// the test's word.
class FakeShortcutsPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";

    explicit FakeShortcutsPortal(uint version = 2)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-shortcuts-portal"))),
          m_version(version) {
        qDBusRegisterMetaType<FakePortalEntry>();
        qDBusRegisterMetaType<QList<FakePortalEntry>>();
        m_bus.registerObject(
            path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    }
    ~FakeShortcutsPortal() override {
        stop();
        m_bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-shortcuts-portal"));
    }

    // Takes the portal's name on the bus, as the portal does when it starts.
    bool start() { return m_bus.registerService(service); }
    // Gives the name up, as a portal that quits or crashes does.
    void stop() { m_bus.unregisterService(service); }

    uint version() const { return m_version; }

    // The answer to CreateSession and BindShortcuts: 0 done, 1 turned down, 2 failed.
    uint createAnswer = 0;
    uint bindAnswer = 0;
    // CreateSession answers with this D-Bus error instead, when set.
    QString createError;
    // What the desktop says triggers each shortcut, by id.
    QMap<QString, QString> triggers;

    // What the application asked.
    int sessionsCreated = 0;
    QString session;
    QList<FakePortalEntry> bound;
    QStringList closed;
    QStringList configured;

    // The desktop's keys for `id` are pressed.
    void press(const QString& id, const QString& inSession = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession))
               << id << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }
    // The user gave `id` other keys in the desktop's settings.
    void change(const QString& id, const QString& trigger) {
        triggers[id] = trigger;
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(session))
               << QVariant::fromValue(described(bound));
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call) {
        if (!createError.isEmpty()) {
            call.setDelayedReply(true);
            m_bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             createError));
            return {};
        }
        ++sessionsCreated;
        session = objectPath(call, QStringLiteral("session"),
                             options.value(QStringLiteral("session_handle_token")).toString());
        m_bus.registerObject(session, new FakePortalSession(closed, session, this),
                             QDBusConnection::ExportAllSlots);
        return answer(call, options, createAnswer, {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle,
                                  const QList<FakePortalEntry>& shortcuts, const QString& parent,
                                  const QVariantMap& options, const QDBusMessage& call) {
        Q_UNUSED(parent);
        if (sessionHandle.path() != session)
            return answer(call, options, 2, {});
        bound = shortcuts;
        return answer(call, options, bindAnswer,
                      {{QStringLiteral("shortcuts"), QVariant::fromValue(described(bound))}});
    }

    void ConfigureShortcuts(const QDBusObjectPath& sessionHandle, const QString& parent,
                            const QVariantMap& options) {
        Q_UNUSED(parent);
        Q_UNUSED(options);
        configured << sessionHandle.path();
    }

private:
    static QString objectPath(const QDBusMessage& call, const QString& kind, const QString& token) {
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
    }

    // The request object's path at once; its Response once the call has returned.
    QDBusObjectPath answer(const QDBusMessage& call, const QVariantMap& options, uint response,
                           const QVariantMap& results) {
        const QString request =
            objectPath(call, QStringLiteral("request"),
                       options.value(QStringLiteral("handle_token")).toString());
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QList<FakePortalEntry> described(const QList<FakePortalEntry>& shortcuts) const {
        QList<FakePortalEntry> answer;
        for (const FakePortalEntry& entry : shortcuts)
            answer.append(
                {entry.id,
                 {{QStringLiteral("description"), entry.info.value(QStringLiteral("description"))},
                  {QStringLiteral("trigger_description"), triggers.value(entry.id)}}});
        return answer;
    }

    QDBusConnection m_bus;
    uint m_version;
};
