#include "app/PinRestore.h"

#include "pins/PinGeometry.h"
#include "pins/PinWindow.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"

#include <QDir>

PinRestore::PinRestore(Screens screens, PinWriter& writer, PinPicture::Timing timing, Open open)
    : m_screens(std::move(screens)), m_writer(writer), m_timing(timing), m_open(std::move(open)) {}

PinRestore::~PinRestore() = default;

std::size_t PinRestore::start() {
    const std::vector<PinRecord> stored = PinStore::load();
    dropStrayOriginals(stored);
    m_waiting.clear();
    for (std::size_t place = 0; place < stored.size(); ++place)
        m_waiting.push_back({place, stored[place], nullptr, false});
    m_restoring = !m_waiting.empty();
    if (m_restoring)
        QMetaObject::invokeMethod(this, &PinRestore::begin, Qt::QueuedConnection);
    return stored.size();
}

void PinRestore::dropStrayOriginals(const std::vector<PinRecord>& stored) {
    const QStringList names =
        QDir(PinStore::folder()).entryList({QStringLiteral("*.original.png")}, QDir::Files);
    std::vector<QString> ids;
    for (const PinRecord& record : stored) {
        if (record.kind == Kind::image)
            ids.push_back(record.id);
    }
    for (const QString& id :
         PinStore::strayOriginals(std::vector<QString>(names.begin(), names.end()), ids))
        m_writer.dropOriginal(id);
}

void PinRestore::begin() {
    PinPicture::leaveACoreFree(true);
    startDecoding();
    openBatch();
}

void PinRestore::startDecoding() {
    if (std::exchange(m_decodingStarted, true))
        return;
    const ScreenFrames::Layout layout = m_screens();
    // The last records stand on top: their pictures are decoded first.
    for (auto waiting = m_waiting.rbegin(); waiting != m_waiting.rend(); ++waiting) {
        const PinRecord& record = waiting->record;
        if (record.kind != Kind::image)
            continue;
        // The stored frame stays; the picture is decoded straight to the size shown, and stays
        // whole in its file until it is needed.
        waiting->picture = PinPicture::restored(
            record.id, layout.ratioOf(PinGeometry::screenOf(record.frame, layout.visibleFrames)),
            PinGeometry::shownFrame(record.frame, layout.visibleFrames).size(), &m_writer,
            m_timing);
        if (!waiting->picture)
            continue;
        // One that does not decode before its window stands is left out like any record that
        // cannot be restored; afterwards the window is told.
        connect(waiting->picture.get(), &PinPicture::lost, this,
                [this, picture = waiting->picture.get()] {
                    for (Waiting& entry : m_waiting) {
                        if (entry.picture.get() == picture)
                            entry.lost = true;
                    }
                });
    }
}

void PinRestore::openBatch() {
    // A few windows a turn keep the tray and the pins already open answering.
    constexpr std::size_t batch = 4;
    openWaiting(batch);
    if (!m_waiting.empty()) {
        QMetaObject::invokeMethod(this, &PinRestore::openBatch, Qt::QueuedConnection);
        return;
    }
    m_restoring = false;
    m_places.clear();
    // Every window stands: the pictures still waiting may have every core.
    PinPicture::leaveACoreFree(false);
}

void PinRestore::openAll() {
    if (!m_restoring)
        return;
    startDecoding();
    openWaiting(m_waiting.size());
}

void PinRestore::openWaiting(std::size_t count) {
    std::size_t opened = 0;
    while (!m_waiting.empty() && opened < count) {
        Waiting waiting = std::move(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
        const PinRecord& record = waiting.record;
        if (record.kind == Kind::image && (!waiting.picture || waiting.lost))
            continue;
        const PinWindow* window = m_open(record, std::move(waiting.picture));
        m_places[window] = waiting.place;
        ++opened;
    }
}

std::vector<PinRecord> PinRestore::records(const std::vector<PinWindow*>& open) const {
    std::vector<PinRecord> records;
    records.reserve(open.size() + m_waiting.size());
    auto waiting = m_waiting.begin();
    for (const PinWindow* pin : open) {
        if (const auto place = m_places.find(pin); place != m_places.end())
            for (; waiting != m_waiting.end() && waiting->place < place->second; ++waiting)
                records.push_back(waiting->record);
        records.push_back(pin->record());
    }
    for (; waiting != m_waiting.end(); ++waiting)
        records.push_back(waiting->record);
    return records;
}
