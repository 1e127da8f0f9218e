#include "store/PinWriter.h"

#include "files/FileSystem.h"
#include "store/Logging.h"
#include "store/PinStore.h"

#include <algorithm>

PinWriter::PinWriter(QObject* parent) : QObject(parent) {
    m_thread = std::thread([this] { run(); });
}

PinWriter::~PinWriter() {
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PinWriter::setRecords(std::vector<PinRecord> records) {
    const std::lock_guard guard(m_lock);
    m_records = std::move(records);
    m_heldBack.reset();
    handedOver();
}

void PinWriter::expectPicture(const QString& id) {
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_unwritten.insert(id);
}

void PinWriter::addPicture(const QString& id, QByteArray png) {
    // No path is ever formed from an identifier that is not a UUID.
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_removals.erase(id);
    m_unwritten.insert(id);
    m_pictures[id] = Picture{std::move(png), m_nextSerial++};
    handedOver();
}

void PinWriter::replacePicture(const QString& id, QByteArray png) {
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_removals.erase(id);
    m_pictures[id] = Picture{std::move(png), m_nextSerial++};
    handedOver();
}

void PinWriter::keepOriginal(const QString& id, QByteArray png) {
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_originalRemovals.erase(id);
    m_originals[id] = Picture{std::move(png), m_nextSerial++};
    handedOver();
}

void PinWriter::dropOriginal(const QString& id) {
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_originals.erase(id);
    m_originalRemovals.insert(id);
    handedOver();
}

void PinWriter::removePicture(const QString& id) {
    if (!PinStore::isValidID(id))
        return;
    const std::lock_guard guard(m_lock);
    m_pictures.erase(id);
    m_unwritten.erase(id);
    m_removals.insert(id);
    m_originals.erase(id);
    m_originalRemovals.insert(id);
    handedOver();
}

void PinWriter::retryNow() {
    const std::lock_guard guard(m_lock);
    handedOver();
}

void PinWriter::handedOver() {
    ++m_handed;
    m_nudged = true;
    m_wake.notify_one();
}

bool PinWriter::hasWork() const {
    return m_records || !m_pictures.empty() || !m_removals.empty() || !m_originals.empty() ||
           !m_originalRemovals.empty();
}

bool PinWriter::waitUntilWritten(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    const quint64 target = m_handed;
    const auto written = [this] { return !hasWork() && !m_busy; };
    m_settled.wait_for(lock, timeout,
                       [&] { return written() || (m_error && m_attempted >= target); });
    return written();
}

PinWriter::Backlog PinWriter::backlog() const {
    const std::lock_guard guard(m_lock);
    return Backlog{m_records || m_heldBack,
                   static_cast<int>(m_pictures.size() + m_originals.size())};
}

PinWriter::Unwritten PinWriter::unwritten() const {
    const std::lock_guard guard(m_lock);
    Unwritten result;
    result.records = m_records ? m_records : m_heldBack;
    for (const auto& [id, picture] : m_pictures)
        result.pictures.emplace(id, picture.png);
    return result;
}

std::optional<QString> PinWriter::error() const {
    const std::lock_guard guard(m_lock);
    return m_error;
}

quint64 PinWriter::attempts() const {
    std::lock_guard guard(m_lock);
    return m_attempts;
}

void PinWriter::setRetryInterval(std::chrono::milliseconds interval) {
    const std::lock_guard guard(m_lock);
    m_retryInterval = interval;
}

void PinWriter::run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_error) // a change or a request retries at once, the timer otherwise
            m_wake.wait_for(lock, m_retryInterval, [this] { return m_stopping || m_nudged; });
        else
            m_wake.wait(lock, [this] { return m_stopping || hasWork(); });
        if (m_stopping)
            return;
        const bool wasFailing = m_error.has_value();
        m_nudged = false;
        if (!hasWork()) {
            // What failed was taken back (a picture whose pin closed): nothing is left to lose.
            m_attempted = m_handed;
            m_error.reset();
            m_settled.notify_all();
            if (wasFailing) {
                lock.unlock();
                emit recovered();
                lock.lock();
            }
            continue;
        }
        Batch batch;
        batch.records = std::exchange(m_records, std::nullopt);
        batch.pictures = m_pictures; // the bytes are shared, not copied
        batch.removals = std::exchange(m_removals, {});
        batch.originals = m_originals;
        batch.originalRemovals = std::exchange(m_originalRemovals, {});
        batch.unwritten = m_unwritten;
        batch.generation = m_handed;
        m_busy = true;
        lock.unlock();
        Outcome outcome = write(batch, wasFailing);
        lock.lock();
        // A failed index is written again unless a newer one has come meanwhile.
        if (!outcome.indexWritten && batch.records && !m_records)
            m_records = std::move(batch.records);
        // Removals wait for the index, unless the picture came back meanwhile.
        if (!outcome.removalsDone) {
            for (const QString& id : batch.removals) {
                if (!m_unwritten.contains(id))
                    m_removals.insert(id);
            }
        }
        if (!outcome.originalRemovalsDone) {
            for (const QString& id : batch.originalRemovals) {
                if (!m_originals.contains(id))
                    m_originalRemovals.insert(id);
            }
        }
        for (const auto& [id, serial] : outcome.originalsWritten) {
            const auto found = m_originals.find(id);
            if (found != m_originals.end() && found->second.serial == serial)
                m_originals.erase(found);
        }
        std::vector<QString> written;
        for (const auto& [id, serial] : outcome.picturesWritten) {
            const auto found = m_pictures.find(id);
            if (found != m_pictures.end() && found->second.serial == serial) {
                m_pictures.erase(found);
                m_unwritten.erase(id);
                written.push_back(id);
            }
        }
        // Records left out of the index for want of their pictures come in once one is written.
        if (!written.empty() && m_heldBack && !m_records)
            m_records = std::exchange(m_heldBack, std::nullopt);
        else if (outcome.indexWritten && outcome.recordsLeftOut && !m_records)
            m_heldBack = std::move(batch.records);
        // Told before the attempt counts as ended, so whoever waits for it hears them first.
        if (!written.empty()) {
            lock.unlock();
            for (const QString& id : written)
                emit pictureWritten(id);
            lock.lock();
        }
        m_busy = false;
        ++m_attempts;
        m_attempted = batch.generation;
        m_error = outcome.error;
        m_settled.notify_all();
        const std::optional<QString> error = m_error;
        if (wasFailing != error.has_value()) {
            lock.unlock();
            if (error)
                emit failed(*error);
            else
                emit recovered();
            lock.lock();
        }
    }
}

PinWriter::Outcome PinWriter::write(const Batch& batch, bool createFolder) {
    Outcome outcome;
    const auto fail = [&outcome](const QString& error) {
        if (!outcome.error)
            outcome.error = error;
    };
    // The folder may have gone, or could not be made at first use; a write into it says why.
    if (createFolder) {
        if (const std::optional<QString> error =
                FileSystem::createDirectory(PinStore::folder(), 0700))
            qCDebug(lcStore, "cannot make the folder %s: %s", qUtf8Printable(PinStore::folder()),
                    qUtf8Printable(*error));
    }
    bool renamed = false;
    // A picture before its marks first: the marked one never stands on disk without it.
    for (const auto& [id, original] : batch.originals) {
        if (const std::optional<QString> error =
                FileSystem::writeAtomically(PinStore::originalPath(id), original.png)) {
            fail(*error);
            continue;
        }
        renamed = true;
        outcome.originalsWritten.emplace_back(id, original.serial);
    }
    if (!outcome.originalsWritten.empty() && !batch.pictures.empty()) {
        if (const std::optional<QString> error = FileSystem::syncDirectory(PinStore::folder())) {
            fail(*error);
            outcome.originalsWritten.clear();
            return outcome;
        }
    }
    // A marked picture waits for its original.
    const auto originalPending = [&](const QString& id) {
        return batch.originals.contains(id) &&
               std::none_of(outcome.originalsWritten.begin(), outcome.originalsWritten.end(),
                            [&id](const auto& written) { return written.first == id; });
    };
    // Pictures first: an index never names a file that is not on disk before it.
    for (const auto& [id, picture] : batch.pictures) {
        if (originalPending(id))
            continue;
        if (const std::optional<QString> error =
                FileSystem::writeAtomically(PinStore::imagePath(id), picture.png)) {
            fail(*error);
            continue;
        }
        renamed = true;
        outcome.picturesWritten.emplace_back(id, picture.serial);
    }
    if (batch.records && !outcome.picturesWritten.empty()) {
        // The pictures' new names reach the disk before an index that names them.
        if (const std::optional<QString> error = FileSystem::syncDirectory(PinStore::folder())) {
            fail(*error);
            outcome.picturesWritten.clear();
            return outcome;
        }
    }
    if (batch.records) {
        std::vector<PinRecord> records;
        records.reserve(batch.records->size());
        for (const PinRecord& record : *batch.records) {
            const bool written =
                std::any_of(outcome.picturesWritten.begin(), outcome.picturesWritten.end(),
                            [&record](const std::pair<QString, quint64>& picture) {
                                return picture.first == record.id;
                            });
            if (record.kind == Kind::image && batch.unwritten.contains(record.id) && !written)
                outcome.recordsLeftOut = true;
            else
                records.push_back(record);
        }
        if (const std::optional<QString> error = PinStore::save(records)) {
            fail(*error);
        } else {
            outcome.indexWritten = true;
            renamed = true;
        }
    }
    // Files go once no index names them: an index that failed may still name them on disk.
    if (!batch.records || outcome.indexWritten) {
        outcome.removalsDone = true;
        // A closed pin's file that cannot be deleted only takes room: nothing is retried.
        for (const QString& id : batch.removals) {
            if (const std::optional<QString> error =
                    FileSystem::removeItem(PinStore::imagePath(id))) {
                qCDebug(lcStore, "cannot remove %s: %s", qUtf8Printable(PinStore::imagePath(id)),
                        qUtf8Printable(*error));
                continue;
            }
            renamed = true;
        }
    }
    // A picture before its marks goes once the picture that replaces it is on disk.
    if (!outcome.error) {
        outcome.originalRemovalsDone = true;
        for (const QString& id : batch.originalRemovals) {
            if (FileSystem::removeItem(PinStore::originalPath(id)))
                continue; // none was kept, or it only takes room
            renamed = true;
        }
    }
    if (renamed) {
        if (const std::optional<QString> error = FileSystem::syncDirectory(PinStore::folder())) {
            // The new names may not survive a power cut: everything is written again.
            fail(*error);
            outcome.indexWritten = false;
            outcome.picturesWritten.clear();
        }
    }
    return outcome;
}
