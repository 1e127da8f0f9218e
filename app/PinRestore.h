#pragma once

#include "pins/PinPicture.h"
#include "platform/ScreenFrames.h"
#include "store/PinRecord.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PinWindow;
class PinWriter;

// Reopens the stored pins at launch. Only the index is read at once; the windows follow a few
// each turn of the event loop, in index order, while the pictures are decoded in the background
// straight to the size shown, the topmost first. Until the last window stands, the records still
// waiting keep their places in every save.
class PinRestore final : public QObject {
    Q_OBJECT

public:
    using Screens = std::function<ScreenFrames::Layout()>;
    // Opens the window of a stored pin and hands it back.
    using Open = std::function<PinWindow*(const PinRecord&, std::unique_ptr<PinPicture>)>;

    PinRestore(Screens screens, PinWriter& writer, PinPicture::Timing timing, Open open);
    ~PinRestore() override;

    // Reads the index and starts reopening on a later turn; how many records it holds.
    std::size_t start();
    // Stored pins are still being reopened.
    bool isRestoring() const { return m_restoring; }
    // Opens every record still waiting at once.
    void openAll();
    // The records of the open pins, with those still waiting before the first pin that came
    // later in the index, the rest at the end.
    std::vector<PinRecord> records(const std::vector<PinWindow*>& open) const;
    // A window opened from the index went.
    void forget(const PinWindow* window) { m_places.erase(window); }

private:
    // A stored record still waiting for its window, with its place in the index. An image's
    // picture is made before its window, and may be lost before the window stands.
    struct Waiting {
        std::size_t place = 0;
        PinRecord record;
        std::unique_ptr<PinPicture> picture;
        bool lost = false;
    };

    // Pictures kept from before marks that no stored pin names go.
    void dropStrayOriginals(const std::vector<PinRecord>& stored);
    void begin();
    // Probes the waiting pictures and has them decoded, the ones on top first; once.
    void startDecoding();
    void openBatch();
    // Opens up to `count` waiting records, in index order.
    void openWaiting(std::size_t count);

    Screens m_screens;
    PinWriter& m_writer;
    PinPicture::Timing m_timing;
    Open m_open;
    std::vector<Waiting> m_waiting;
    // Where each pin opened from the index stood in it, while restoring.
    std::map<const PinWindow*, std::size_t> m_places;
    bool m_restoring = false;
    bool m_decodingStarted = false;
};
