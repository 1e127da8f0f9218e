/*
 * Holds the current language and its string table. A choice is read from the settings at
 * construction or set through setChoice(); reload() then turns it into a code, loads that code's
 * table and updates the stored language override. Lookups take m_lock, so they can run while
 * reload() replaces the code and table.
 */
#include "lang/Lang.h"

#include "base/PropertyList.h"
#include "files/FileSystem.h"
#include "lang/Logging.h"
#include "lang/SettingsAlert.h"
#include "platform/Resources.h"
#include "platform/Settings.h"
#include "platform/SystemLanguages.h"

namespace {

const QString languageKey = QStringLiteral("TavLanguage");
const QString appleLanguagesKey = QStringLiteral("AppleLanguages");

// Keys match by canonical equivalence: both sides are compared in composed form.
QString normalizedKey(const QString& key) {
    // "é" may be one code point or "e" plus a combining accent; both become the single one here.
    // loadTable() and table() must both use this, or such keys would miss.
    return key.normalized(QString::NormalizationForm_C);
}

// Every failure gives an empty table, with which translate() returns each key unchanged.
QHash<QString, QString> loadTable(const QString& code) {
    const std::optional<QString> path =
        Resources::resourcePath(QStringLiteral("Localizable"), QStringLiteral("strings"), code);
    if (!path) {
        qCDebug(lcLang, "no table for \"%s\": its keys are shown as they are",
                qUtf8Printable(code));
        return {};
    }
    const std::optional<QByteArray> bytes = FileSystem::readAll(*path);
    const auto dictionary = bytes ? PropertyList::readStringDictionary(*bytes) : std::nullopt;
    if (!dictionary) {
        qCWarning(lcLang, "cannot read the table %s: its keys are shown as they are",
                  qUtf8Printable(*path));
        return {};
    }
    QHash<QString, QString> table;
    table.reserve(dictionary->size());
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
        table.insert(normalizedKey(it.key()), it.value());
    return table;
}

} // namespace

Lang& Lang::shared() {
    static Lang instance;
    return instance;
}

Lang::Lang() : m_choice(storedChoice()) {
    reload();
}

AppLanguage Lang::storedChoice() {
    const std::optional<QString> stored = Settings::string(languageKey);
    return stored ? AppLanguages::fromRawValue(*stored).value_or(AppLanguage::system)
                  : AppLanguage::system;
}

void Lang::setChoice(AppLanguage choice) {
    // Handlers run before anything changes: they must use the value passed to them, since code()
    // and translate() still answer for the old language.
    emit choiceWillChange(choice);
    m_choice = choice;
    const std::optional<QString> unsaved =
        Settings::write(languageKey, AppLanguages::rawValue(choice));
    // The new language applies for this run even if the write failed; the error is passed on once
    // the new table is in place.
    reload();
    SettingsAlert::report(unsaved);
}

QMetaObject::Connection Lang::subscribe(const QObject* context,
                                        std::function<void(AppLanguage)> handler) {
    // The handler gets the current choice at once, before it is moved into the connection.
    handler(m_choice);
    return connect(this, &Lang::choiceWillChange, context, std::move(handler),
                   Qt::DirectConnection);
}

QString Lang::code() const {
    std::lock_guard guard(m_lock);
    return m_code;
}

QLocale Lang::locale() const {
    return QLocale(code() == u"vi" ? QStringLiteral("vi_VN") : QStringLiteral("en_US"));
}

QString Lang::systemCode() {
    // The preferred-language list stands for both the global list and the preferred languages.
    const QStringList languages = SystemLanguages::preferred();
    // Only the most preferred language decides, and an empty list counts as English.
    const QString first = languages.isEmpty() ? QStringLiteral("en") : languages.first();
    return first.startsWith(u"vi") ? QStringLiteral("vi") : QStringLiteral("en");
}

QString Lang::translate(const QString& key) const {
    return table(key).value_or(key);
}

std::optional<QString> Lang::table(const QString& key) const {
    const QString normalized = normalizedKey(key);
    std::lock_guard guard(m_lock);
    const auto found = m_table.constFind(normalized);
    if (found == m_table.cend())
        return std::nullopt;
    return *found;
}

// For the system choice the override is removed, so DialogTranslator::startupCode() falls back to
// systemCode().
void Lang::reload() {
    const QString newCode =
        m_choice == AppLanguage::system ? systemCode() : AppLanguages::rawValue(m_choice);
    // The Vietnamese table only rewords the few keys written for another desktop.
    QHash<QString, QString> newTable = loadTable(newCode);
    {
        // The table was loaded before locking, so readers wait only for the swap and never see one
        // language's code with another's table. The old table is freed after the lock is released.
        std::lock_guard guard(m_lock);
        m_code = newCode;
        m_table.swap(newTable);
    }
    // Follows from the choice, whose own write tells the user when it fails.
    if (m_choice != AppLanguage::system)
        Settings::set(appleLanguagesKey, QStringList{newCode});
    else
        Settings::remove(appleLanguagesKey);
}
