#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

class PinWindow;
class PinWriter;

// Quitting keeps every pin where it is and waits for the last changes to reach the disk; when
// they cannot, the user chooses between trying again and losing them.
class QuitGuard final : public QObject {
    Q_OBJECT

public:
    // How long quitting waits for the last state to reach the disk before asking.
    static constexpr std::chrono::milliseconds wait{3000};

    using Pins = std::function<std::vector<PinWindow*>()>;

    // Watches the application's requests to quit for as long as it lives.
    QuitGuard(PinWriter& writer, Pins pins);
    ~QuitGuard() override;

    bool isQuitting() const { return m_quitting; }
    // True once the last state is on disk or the user chose to quit anyway.
    bool finishSaving();
    // Quits without asking anyone, as a session that ends must: waits up to `wait` for the last
    // state to reach the disk and keeps what did not where the next start puts it back.
    void quitNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString unsavedText(int storing) const;

    PinWriter& m_writer;
    Pins m_pins;
    bool m_quitting = false;
    bool m_quittingNow = false;
};
