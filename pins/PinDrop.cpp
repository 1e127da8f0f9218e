/*
 * An event filter on the pin, and on a note's text once watchText is called, sees drag events
 * before the widget does. One test serves enter, move and drop alike, so what is welcomed while
 * dragging is what gets handed over; refused events go on to the widget.
 */
#include "pins/PinDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

bool PinDrop::takes(const QMimeData& data, bool overText) {
    if (data.hasUrls() || data.hasImage())
        return true;
    for (const QString& format : data.formats()) {
        if (format.startsWith(u"image/"))
            return true;
    }
    // Text is taken too, and refused with a reason when it is none Tavrin can pin.
    return !overText;
}

PinDrop::PinDrop(QWidget& pin, std::function<void(const QMimeData&)> dropped)
    : QObject(&pin), m_dropped(std::move(dropped)) {
    pin.setAcceptDrops(true);
    pin.installEventFilter(this);
}

void PinDrop::watchText(QWidget* viewport) {
    m_text = viewport;
    viewport->installEventFilter(this);
}

bool PinDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !takes(*data, m_text && watched == m_text))
        return false;
    // A copy, whatever was proposed, so that the drag's source has no move to complete by removing
    // its data.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop && m_dropped)
        m_dropped(*data);
    return true;
}
