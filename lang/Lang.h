#pragma once

#include "lang/AppLanguage.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The language state shared by the whole application: the user's choice, the effective
// language code and its translation table.
class Lang final : public QObject {
    Q_OBJECT

public:
    static Lang& shared();

    AppLanguage choice() const { return m_choice; }
    // Every assignment, also of the value already held, notifies, stores, persists and reloads.
    void setChoice(AppLanguage choice);

    // Hands `handler` the current choice at once, then every assigned value at the moment of
    // assignment, before it is stored. The subscription ends with `context`.
    QMetaObject::Connection subscribe(const QObject* context,
                                      std::function<void(AppLanguage)> handler);

    // "vi" or "en".
    QString code() const;
    QLocale locale() const;
    // The system's language reduced to "vi" or "en"; worked out anew on every call.
    static QString systemCode();
    // The choice stored in the user's defaults; `system` when absent or unknown.
    static AppLanguage storedChoice();

    // The current language's entry for `key`, or the key itself when its table has none.
    QString translate(const QString& key) const;
    std::optional<QString> table(const QString& key) const;

signals:
    void choiceWillChange(AppLanguage choice);

private:
    Lang();
    void reload();

    AppLanguage m_choice = AppLanguage::system;
    mutable std::mutex m_lock;
    QHash<QString, QString> m_table;
    QString m_code = QStringLiteral("vi");
};
