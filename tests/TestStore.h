#pragma once

#include "store/PinStore.h"

#include <QDir>
#include <QString>

// Empties the store folder of the test's data home: the index, pictures, and anything an earlier
// test left there (a FIFO, a folder named like the index).
inline void clearStoreFolder() {
    QDir(PinStore::indexPath()).removeRecursively();
    QDir folder(PinStore::folder());
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(file);
}
