#pragma once

#include <QKeyCombination>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

// The desktop's global shortcuts (org.freedesktop.portal.GlobalShortcuts) on the session bus,
// the way a Wayland session gives an application keys that work from any other one: the
// application names its actions and the keys it would like, and the desktop decides which keys
// run them. A session is bound once; binding anew (other descriptions or keys) opens another
// session, and so does the portal coming back after it stopped.
class ShortcutsPortal final : public QObject {
    Q_OBJECT

public:
    struct Shortcut {
        QString id;
        QString description;
        // The keys the application would like, if any, in the portal's form (see trigger()).
        QString preferredTrigger;
    };

    // Why the shortcuts are not bound.
    enum class Failure {
        absent,      // no portal on the session bus
        unsupported, // the portal offers no global shortcuts
        refused,     // the portal answered with an error
        dismissed,   // the user or the desktop turned the request down
        stopped,     // the portal went away
    };

    // The portal client of a Wayland session; nothing elsewhere, where X11 key grabs serve.
    static std::unique_ptr<ShortcutsPortal> forSession();

    // `keys` as the portal takes a preferred trigger: modifiers CTRL, ALT, SHIFT, LOGO and the
    // xkb name of the key joined by '+', for example "CTRL+ALT+p"; empty for a key without one.
    static QString trigger(QKeyCombination keys);

    ShortcutsPortal();
    ~ShortcutsPortal() override;

    // Binds `shortcuts` in a new session, closing the one before.
    void bind(std::vector<Shortcut> shortcuts);
    // Opens the desktop's own dialog for choosing the keys (portal version 2 and later).
    void configure();

    bool isBound() const { return m_bound; }
    // Nothing while binding or bound.
    std::optional<Failure> failure() const { return m_failure; }
    // The portal's own words for the last failure, for the log.
    QString failureDetail() const { return m_failureDetail; }
    // How the desktop says the shortcut is triggered; empty when it has no keys for it.
    QString triggerDescription(const QString& id) const { return m_triggers.value(id); }
    // The version of the portal's interface; 0 until known.
    uint version() const { return m_version; }
    bool canConfigure() const { return m_bound && m_version >= 2; }

signals:
    // The desktop's keys for the shortcut `id` were pressed.
    void activated(const QString& id);
    // Bound, failed, or the desktop changed the keys.
    void changed();
    // The desktop could not open its dialog for the keys.
    void configureFailed(const QString& detail);

private slots:
    void createResponded(uint response, const QVariantMap& results);
    void bindResponded(uint response, const QVariantMap& results);
    void activatedSignal(const QDBusMessage& message);
    void shortcutsChangedSignal(const QDBusMessage& message);

private:
    void start();
    void closeSession();
    void fail(Failure failure, const QString& detail);
    // Calls `method` of the portal with a request object named after a fresh token, answered
    // through `slot`.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 const char* slot);
    void stopListening();
    void takeTriggers(const QVariant& shortcuts);

    std::vector<Shortcut> m_wanted;
    QString m_session;
    QString m_request;
    const char* m_requestSlot = nullptr;
    QMap<QString, QString> m_triggers;
    std::optional<Failure> m_failure;
    QString m_failureDetail;
    bool m_bound = false;
    uint m_version = 0;
    QDBusServiceWatcher* m_watcher = nullptr;
};
