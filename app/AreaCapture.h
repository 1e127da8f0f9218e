#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AreaPicker;
class PinWindow;
class ScreenCapture;

// Pin Screen Area: freezes every screen and lets the user drag the area to pin, which then stands
// exactly where it was; where Tavrin cannot grab the screens itself (Wayland), the desktop's own
// screenshot chooser takes its place. Pins are left out of the picture: a pin of a pin only
// confuses.
class AreaCapture final : public QObject {
    Q_OBJECT

public:
    // The pins on screen now, and whether they are to stay hidden once the area is chosen.
    using Pins = std::function<std::vector<PinWindow*>()>;
    using PinsHidden = std::function<bool()>;

    AreaCapture(Pins pins, PinsHidden pinsHidden);
    ~AreaCapture() override;

    // One area at a time: asking again before the area is chosen does nothing.
    void start();
    // For tests: where pictures of the screens come from.
    void setScreenCapture(std::unique_ptr<ScreenCapture> capture);
    AreaPicker* picker() const { return m_picker.get(); }

signals:
    // The chosen picture, with the stored frame it was taken from when it is to stand there.
    void picked(const QImage& picture, std::optional<QRectF> frame);
    // Nothing could be taken; the message says why.
    void failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The X server reported `window` gone, or `window` went; the screens are grabbed once every
    // hidden pin is gone.
    void unmapped(QWindow* window);
    void windowGone();
    void stopWaiting();
    void choose();
    void chosen(std::optional<std::pair<QRect, QImage>> area);

    Pins m_pins;
    PinsHidden m_pinsHidden;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<AreaPicker> m_picker;
    // From the first request until the area is chosen or given up: later requests wait for it.
    bool m_busy = false;
    // Pins hidden while an area is being chosen, shown again afterwards.
    std::vector<QPointer<PinWindow>> m_hidden;
    // Their windows until the X server says they are unmapped.
    std::vector<QPointer<QWindow>> m_unmapping;
    // For a window manager that never says so.
    QTimer m_unmapCeiling;
};
