/*
 * Shows a small fixed-size window with the icon, the name and the version. The constructor builds
 * the labels once and leaves the version line empty; present() fills it in and then shows the
 * window, so versionText() returns an empty string until present() has run.
 */
#include "app/AboutWindow.h"

#include "lang/Localize.h"
#include "platform/AccessibleRole.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "system/AppInfo.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default title bar buttons, which leaves the title and the close
// button named here.
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    AccessibleRole::set(*this, QAccessible::Dialog);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(8);
    // Sized to its texts, which change with the language.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel(this);
    // Without a resource path the label keeps no pixmap, and the rest of the window is built the
    // same.
    if (const std::optional<QString> path =
            Resources::resourcePath(QStringLiteral("tavrin"), QStringLiteral("svg")))
        icon->setPixmap(QIcon(*path).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* name = new QLabel(QStringLiteral("Tavrin"), this);
    QFont font = name->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    m_version = new QLabel(this);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version);
    setWindowTitle(QStringLiteral("Tavrin"));
}

QString AboutWindow::versionText() const {
    return m_version->text();
}

void AboutWindow::present() {
    // Set before the window is shown, so the fixed-size layout already measures the new text.
    m_version->setText(L("Phiên bản %@", AppInfo::version()));
    // Above the pins and focused, like every other window Tavrin opens.
    Dialogs::present(this);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Esc with a modifier held goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
