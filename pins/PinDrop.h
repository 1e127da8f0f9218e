#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMimeData;
class QWidget;

// Takes what is dropped on a pin and hands it to the pin's owner, which pins it beside the pin.
// Over a note's text only pictures and files count: dropped text goes into the note as usual.
class PinDrop final : public QObject {
    Q_OBJECT

public:
    // Whether a drop of `data` is the pin's to take; over a note's text (`overText`) text is not.
    static bool takes(const QMimeData& data, bool overText);

    PinDrop(QWidget& pin, std::function<void(const QMimeData&)> dropped);
    // Takes drops on a note's text too.
    void watchText(QWidget* viewport);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QMimeData&)> m_dropped;
    QPointer<QWidget> m_text;
};
