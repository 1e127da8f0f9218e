#pragma once

#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QString>

// For one scope a folder stands where the settings file belongs, so every write of the settings
// fails, also for root; the file comes back afterwards as it was.
class UnwritableSettings final {
public:
    UnwritableSettings() : m_path(Settings::filePath()), m_aside(m_path + ".aside") {
        QFile::remove(m_aside);
        QFile::rename(m_path, m_aside);
        QDir().mkpath(m_path);
    }
    ~UnwritableSettings() {
        QDir(m_path).removeRecursively();
        QFile::rename(m_aside, m_path);
    }
    UnwritableSettings(const UnwritableSettings&) = delete;
    UnwritableSettings& operator=(const UnwritableSettings&) = delete;

private:
    QString m_path;
    QString m_aside;
};
