#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QTimer;

// Knows whether a newer build of the application exists: checks the signed update feed named
// in the bundle's Info.plist at start and every six hours, and on the user's request, and
// publishes the offer and a one-shot message for the user. Confined to the main thread.
class UpdateChecker final : public QObject {
    Q_OBJECT

public:
    struct Available {
        QString version;
        qint64 build = 0;
        QStringList notes;

        bool operator==(const Available&) const = default;
    };

    // Info.plist values by key.
    using Info = QHash<QString, QString>;

    static constexpr std::chrono::seconds checkInterval{21'600};

    // Created on first use from the bundle's Info.plist and kept for the whole run.
    static UpdateChecker& shared();
    // The Info.plist values the checker reads, as they are now.
    static Info bundleInfo();

    explicit UpdateChecker(Info info, QObject* parent = nullptr);
    ~UpdateChecker() override;

    const std::optional<Available>& available() const { return m_available; }
    const std::optional<QString>& message() const { return m_message; }
    // A check is under way, requested or automatic.
    bool isChecking() const { return m_checksRunning > 0; }
    // Every assignment notifies, also of the value already held.
    void setMessage(std::optional<QString> message);

    QString appName() const;
    QString appID() const;
    QString currentVersion() const;
    qint64 currentBuild() const;
    std::optional<QUrl> feedURL() const;
    std::optional<QUrl> downloadPageURL() const;

    // Checks at once and then every six hours; nothing without a valid feed address, and
    // nothing more once running.
    void start();
    // One check; its outcome goes to `available` and, for a requested check, `message`.
    QCoro::Task<> check(bool manual);
    void openDownloadPage() const;

    // For tests: a shorter transfer timeout, deadline (for a whole check: the feed and its
    // signature) and check interval, and an opener that records addresses instead of starting a
    // browser.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setCheckInterval(std::chrono::milliseconds interval) { m_checkInterval = interval; }
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

signals:
    void availableChanged();
    void messageChanged();
    void checkingChanged();

private:
    struct Trust {
        bool trusted = false;
        std::optional<QString> transportError;
    };

    void setAvailable(std::optional<Available> available);
    QCoro::Task<Trust> isTrusted(QByteArray data, QUrl feedURL, QDeadlineTimer deadline);
    QCoro::Task<> runCheck(bool manual);
    static QCoro::Task<> runLoop(QPointer<UpdateChecker> checker);

    std::optional<Available> m_available;
    std::optional<QString> m_message;
    const Info m_info;
    std::optional<QCoro::Task<>> m_loop;
    int m_checksRunning = 0;

    QNetworkAccessManager* m_network;
    QTimer* m_loopTimer;
    std::chrono::milliseconds m_transferTimeout;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_checkInterval = checkInterval;
    std::function<void(const QUrl&)> m_urlOpener;
};
