/*
 * Gives plain widgets a chosen accessibility role and speaks short messages through a screen
 * reader. A role is stored as a property on the widget, and a factory registered with Qt on first
 * use reads it back when Qt asks for the widget's interface. Announcements use the same path,
 * through an empty-sized label kept as a child of the host.
 */
#include "platform/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <chrono>

namespace {

const char* const roleProperty = "tavrinAccessibleRole";
const QString noticeName = QStringLiteral("tavrinAnnouncement");
constexpr std::chrono::seconds noticeShownFor{10};

class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An explicit accessible name wins; a label without one is named by its own text.
        if (kind == QAccessible::Name && text.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                text = label->text();
        return text;
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // Null for a widget without the property lets Qt go on to its other factories.
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleInterface(static_cast<QWidget*>(object),
                             static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void AccessibleRole::set(QWidget& widget, QAccessible::Role role) {
    // Asked before Qt's own factories, and only about the widgets given a role here.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    static_cast<void>(installed);
    // Qt caches an interface once made, so the role has to be set before the widget is first
    // queried.
    widget.setProperty(roleProperty, static_cast<int>(role));
}

void AccessibleRole::announce(QWidget& host, const QString& text) {
    auto* notice = host.findChild<QLabel*>(noticeName, Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QLabel(&host);
        notice->setObjectName(noticeName);
        set(*notice, QAccessible::Notification);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Shown for the screen reader, with no room to paint in.
        notice->setGeometry(0, 0, 0, 0);
        auto* gone = new QTimer(notice);
        gone->setSingleShot(true);
        gone->setInterval(noticeShownFor);
        QObject::connect(gone, &QTimer::timeout, notice, &QWidget::hide);
    }
    // Screen readers speak a notification as it comes into view, so a second one comes anew.
    notice->hide();
    notice->setText(text);
    notice->setAccessibleName(text);
    notice->show();
    // Starting again restarts the countdown: a second message after 8 seconds stays until second
    // 18.
    notice->findChild<QTimer*>()->start();
}
