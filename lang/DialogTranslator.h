#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

// Translates Qt's own dialog texts (standard buttons, file dialogs) into the language the
// application started in, from the bundle's "<code>.lproj/qtbase.strings" table whose keys are
// "Context|Source".
class DialogTranslator final : public QTranslator {
    Q_OBJECT

public:
    // The language Qt's dialogs follow for this run: the stored per-application override, or
    // else the system language.
    static QString startupCode();
    // Installs the table of `code` on the application; English needs none.
    static void install(const QString& code);

    DialogTranslator(QHash<QString, QString> table, QObject* parent);

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return m_table.isEmpty(); }

private:
    QHash<QString, QString> m_table;
};
