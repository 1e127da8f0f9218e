#pragma once

#include <QWidget>

class QLabel;

// The about panel: the product's icon, name and version, in the current language.
class AboutWindow final : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // Refreshes the texts and brings the window to the front.
    void present();
    QString versionText() const;

protected:
    // Esc closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_version;
};
