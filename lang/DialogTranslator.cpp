/*
 * Supplies Qt's own dialog texts from a string table. startupCode() picks the language, install()
 * loads its table and hands it to a new translator, and Qt then calls translate() for each text it
 * looks up.
 */
#include "lang/DialogTranslator.h"

#include "base/PropertyList.h"
#include "files/FileSystem.h"
#include "lang/Lang.h"
#include "lang/Logging.h"
#include "platform/Resources.h"
#include "platform/Settings.h"

#include <QCoreApplication>

QString DialogTranslator::startupCode() {
    const std::optional<QStringList> stored =
        Settings::stringList(QStringLiteral("AppleLanguages"));
    // Only the first entry counts: "vi-VN" gives "vi", while "fr-FR" gives "en" even if Vietnamese
    // comes second.
    if (stored && !stored->isEmpty())
        return stored->first().startsWith(u"vi") ? QStringLiteral("vi") : QStringLiteral("en");
    return Lang::systemCode();
}

void DialogTranslator::install(const QString& code) {
    if (code == u"en" || !QCoreApplication::instance())
        return;
    const std::optional<QString> path =
        Resources::resourcePath(QStringLiteral("qtbase"), QStringLiteral("strings"), code);
    if (!path)
        return;
    const std::optional<QByteArray> bytes = FileSystem::readAll(*path);
    auto table = bytes ? PropertyList::readStringDictionary(*bytes) : std::nullopt;
    if (!table) {
        qCWarning(lcLang, "cannot read the table %s: Qt's dialogs stay in English",
                  qUtf8Printable(*path));
        return;
    }
    if (table->isEmpty())
        return;
    // installTranslator() does not take ownership; the parent passed here makes the application
    // delete the translator.
    QCoreApplication::installTranslator(
        new DialogTranslator(std::move(*table), QCoreApplication::instance()));
}

DialogTranslator::DialogTranslator(QHash<QString, QString> table, QObject* parent)
    : QTranslator(parent), m_table(std::move(table)) {}

QString DialogTranslator::translate(const char* context, const char* sourceText,
                                    const char* /*disambiguation*/, int /*n*/) const {
    if (!context || !sourceText)
        return {};
    // A missing key gives a null string, which makes Qt try the next translator and finally show
    // the source text.
    return m_table.value(QString::fromUtf8(context) + u'|' + QString::fromUtf8(sourceText));
}
