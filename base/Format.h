#pragma once

#include <QLocale>
#include <QString>

#include <concepts>
#include <initializer_list>
#include <span>
#include <variant>

// One argument of a printf-style message: an integer for %d, a text for %@.
class FormatArg final {
public:
    template <std::integral T> FormatArg(T value) : m_value(static_cast<qint64>(value)) {}
    FormatArg(const QString& text) : m_value(text) {}
    FormatArg(const char* text) : m_value(QString::fromUtf8(text)) {}

    QString text(const QLocale& locale) const;

private:
    std::variant<qint64, QString> m_value;
};

// Fills %d (also %i, %ld, %lld, %u), %@ and %% from `args` in order; `%N$d` and `%N$@` pick
// argument N. A placeholder without an argument stays as written.
QString formatMessage(const QString& format, std::span<const FormatArg> args,
                      const QLocale& locale);
