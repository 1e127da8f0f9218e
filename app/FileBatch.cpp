/*
 * Works through a list of files in timer turns, pinning the pictures it can read and counting the
 * files it could not pin. start() arms a single-shot timer; each step() takes a small share and
 * arms it again, until m_next reaches the end of m_files and finish() hands out the outcome. The
 * distance between those two is what isRunning() goes by, so there is no separate flag to keep in
 * step. Opening pins and saving them is left to the two callbacks.
 */
#include "app/FileBatch.h"

#include "lang/Localize.h"
#include "pins/PinPicture.h"

#include <algorithm>

namespace {

// A few pins a turn keep every turn short; the files looked at are bounded too, since most of a
// long list may be no pictures at all.
constexpr qsizetype pinsPerTurn = 4;
constexpr qsizetype filesPerTurn = 16;
// New pictures decoded at once: each holds its full pixels until its PNG is made.
constexpr qsizetype decodingAtOnce = 4;
// How long to let the decoders catch up before looking again.
constexpr int catchUpMs = 10;

} // namespace

FileBatch::FileBatch(Pin pin, std::function<void()> save)
    : m_pin(std::move(pin)), m_save(std::move(save)) {
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &FileBatch::step);
}

FileBatch::~FileBatch() = default;

void FileBatch::start(const QStringList& files) {
    // Of 130 files the first 100 are taken and 30 are counted as beyond the limit.
    m_files = files.mid(0, maxFiles);
    m_next = 0;
    m_outcome = {};
    m_outcome.beyondLimit = std::max<qsizetype>(0, files.size() - maxFiles);
    m_working.clear();
    m_turn.start(0);
    emit progressed();
}

void FileBatch::stop() {
    if (!isRunning())
        return;
    // Read before m_next moves to the end, after which left() is 0.
    m_outcome.stopped = left();
    m_next = m_files.size();
    m_turn.stop();
    finish();
}

qsizetype FileBatch::inFlight() {
    // A picture destroyed meanwhile, as when its pin was closed, leaves a null pointer and frees
    // its place too.
    std::erase_if(m_working, [](const QPointer<PinPicture>& picture) {
        return !picture || !picture->isStoring();
    });
    return static_cast<qsizetype>(m_working.size());
}

void FileBatch::step() {
    qsizetype pinned = 0;
    qsizetype looked = 0;
    while (isRunning() && pinned < pinsPerTurn && looked < filesPerTurn &&
           inFlight() < decodingAtOnce) {
        // m_next moves on before the file is read, so an unreadable one is passed over and not
        // tried again.
        const std::optional<Image> image = Image::fromFile(m_files[m_next++]);
        ++looked;
        if (!image || !image->isValid()) {
            ++m_outcome.unreadable;
            continue;
        }
        PinPicture* picture = m_pin(*image);
        if (!picture) {
            ++m_outcome.tooLarge;
            continue;
        }
        m_working.emplace_back(picture);
        ++m_outcome.pinned;
        ++pinned;
    }
    // One save a turn: each one hands every record to the writer.
    if (pinned > 0)
        m_save();
    if (!isRunning()) {
        finish();
        return;
    }
    emit progressed();
    // Nothing looked at means the decoders were full; waiting then keeps the timer from spinning.
    m_turn.start(looked > 0 ? 0 : catchUpMs);
}

void FileBatch::finish() {
    // Copied and cleared before the signals, so their receivers find the batch idle and may start
    // it again.
    const Outcome outcome = m_outcome;
    m_files.clear();
    m_next = 0;
    m_working.clear();
    emit progressed();
    emit finished(outcome);
}

QString FileBatch::question(qsizetype count) {
    return L("Ghim ảnh từ %d tệp?", static_cast<qint64>(count));
}

QString FileBatch::questionDetail(qsizetype count) {
    QString detail = L("Tavrin ghim vài ảnh mỗi lúc; bạn có thể dừng bằng mục “Dừng ghim tệp” "
                       "trong menu khay. Tệp không phải ảnh được bỏ qua.");
    if (count > maxFiles)
        detail = L("Mỗi lần Tavrin ghim nhiều nhất %d tệp: %d tệp sau đó sẽ không được ghim.",
                   static_cast<qint64>(maxFiles), static_cast<qint64>(count - maxFiles)) +
                 u' ' + detail;
    return detail;
}

std::optional<QString> FileBatch::report(const Outcome& outcome) {
    QStringList parts;
    if (outcome.beyondLimit > 0)
        parts << LN("%d tệp vượt quá giới hạn mỗi lần", static_cast<qint64>(outcome.beyondLimit));
    if (outcome.unreadable > 0)
        parts << LN("%d tệp không phải ảnh đọc được", static_cast<qint64>(outcome.unreadable));
    if (outcome.tooLarge > 0)
        parts << LN("%d ảnh quá lớn (hơn 120 triệu điểm ảnh)",
                    static_cast<qint64>(outcome.tooLarge));
    // Files left by a stop add no part, so a stop alone reports nothing.
    if (parts.isEmpty())
        return std::nullopt;
    return LN("Đã ghim %d ảnh.", static_cast<qint64>(outcome.pinned)) + u' ' +
           L("Không được ghim: %@.", parts.join(QStringLiteral("; ")));
}
