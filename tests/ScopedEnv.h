/*
 * The constructor saves each variable and then changes it, and the destructor puts the saved state
 * back.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

// Points the process environment at given values for one scope (nullptr unsets a variable) and
// restores it afterwards.
class ScopedEnv final {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            // Saved before the change. qgetenv() gives an empty value for unset and empty
            // variables alike, so the flag keeps them apart.
            m_saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value, wasSet] : m_saved) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The names are kept as pointers, so they must outlive the object, as literals do.
    std::vector<std::tuple<const char*, QByteArray, bool>> m_saved;
};
