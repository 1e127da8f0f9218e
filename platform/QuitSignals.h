#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, `kill`, Ctrl+C in a terminal, a closed
// terminal) into a signal on the event loop's thread, so they quit Tavrin with its last changes
// saved instead of ending the process at once. One object at a time; while it lives it handles
// them.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Gives the signals their default action back.
    ~QuitSignals() override;

    // Whether the handlers are in place; without a pipe the signals keep their default action.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void received(int signal);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
