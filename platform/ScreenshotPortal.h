#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <variant>

// The desktop's interactive screenshot (org.freedesktop.portal.Screenshot) on the session bus:
// the desktop shows its own area chooser and answers with the file it wrote.
class ScreenshotPortal final : public QObject {
    Q_OBJECT

public:
    // A picture (empty when the user cancelled), or why none came.
    using Outcome = std::variant<QImage, QString>;

    ScreenshotPortal();

    // The session bus has the portal running or can start it.
    static bool isAvailable();

    // One request at a time: a second while one is open answers at once that one is open.
    void request(std::function<void(Outcome)> done);

private slots:
    void responded(uint response, const QVariantMap& results);

private:
    void finish(Outcome outcome);

    std::function<void(Outcome)> m_done;
    QString m_handle;
};
