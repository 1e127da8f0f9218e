#include "pins/PinPicture.h"

#include "files/FileSystem.h"
#include "pins/DisplayCache.h"
#include "pins/Logging.h"
#include "pins/PinImageView.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

#include <malloc.h>

namespace {

// Restoring decodes many pictures at once: while the windows are being opened, one core stays
// free for them.
QThreadPool& restorePool() {
    static QThreadPool pool;
    return pool;
}

// Runs `deliver` on the UI thread unless the picture is gone by then.
void post(const QPointer<PinPicture>& picture, std::function<void(PinPicture&)> deliver) {
    QMetaObject::invokeMethod(
        qApp,
        [picture, deliver = std::move(deliver)] {
            if (picture)
                deliver(*picture);
        },
        Qt::QueuedConnection);
}

// The stored picture at `size` device pixels, or whole when that is empty.
std::optional<QImage> readStored(const QString& path, QSize size) {
    const std::optional<Image> image = Image::fromFile(path);
    return image ? image->decode(size) : std::nullopt;
}

// Once the pictures that just went are freed (their windows are deleted on a later turn), the
// allocator's free pages go back to the system: after a Close All they would stay resident. One
// turn serves every picture that went in the same one.
void giveBackMemorySoon() {
    static bool pending = false;
    if (pending || !qApp)
        return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        malloc_trim(0);
    });
}

// Pictures below this many bytes decoded leave too little behind to be worth it.
constexpr qint64 largePicture = 16 * 1024 * 1024;

// From this many pictures on, memory matters: resting copies are packed soon.
constexpr int crowd = 8;
int livePictures = 0;
// Packing waits while the restore opens windows: the cores are theirs.
bool restoring = false;

// Keeps `shown` in the display cache under `key`, taken before its pixels were read: when the
// file changed meanwhile, nothing is kept.
void keepShown(const DisplayCache::Key& key, const QString& path, const QImage& shown) {
    if (shown.size() != key.shown || !DisplayCache::canKeep(shown))
        return;
    const std::optional<DisplayCache::Key> now = DisplayCache::keyOf(key.id, path, key.shown);
    if (!now || *now != key)
        return;
    if (const std::optional<QString> error = DisplayCache::write(key, shown))
        qCWarning(lcPins, "the next launch decodes the picture again: %s", qUtf8Printable(*error));
}

} // namespace

// A new picture's way to the writer, shared with the worker that encodes it.
struct PinPicture::Storing {
    std::mutex lock;
    bool cancelled = false;
    bool finished = false;
    // What went to the writer, until the file holds it: a pin closed meanwhile comes back from
    // these same bytes. Shared with the writer's copy, not copied.
    QByteArray png;
};

PinPicture::PinPicture(QSizeF size, QSize pixels, const QString& id, PinWriter* writer,
                       Timing timing)
    : m_size(size), m_pixels(pixels), m_id(id), m_writer(writer), m_timing(timing) {
    ++livePictures;
    // No path is ever formed from an identifier that is not a UUID.
    if (PinStore::isValidID(id))
        m_storedAt = PinStore::imagePath(id);
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(timing.rest);
    connect(&m_restTimer, &QTimer::timeout, this, &PinPicture::makeShown);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(timing.idle);
    connect(&m_idleTimer, &QTimer::timeout, this, &PinPicture::rest);
    // Emitted on the writer thread: it arrives here on a later turn of the event loop.
    if (m_writer)
        connect(m_writer, &PinWriter::pictureWritten, this, [this](const QString& written) {
            if (written == m_id)
                pictureStored();
        });
}

PinPicture::~PinPicture() {
    --livePictures;
    if (qint64(m_pixels.width()) * m_pixels.height() * 4 > largePicture)
        giveBackMemorySoon();
    if (m_storing) {
        const std::lock_guard guard(m_storing->lock);
        m_storing->cancelled = true;
    }
}

std::unique_ptr<PinPicture> PinPicture::pinned(const Image& source, const QString& id,
                                               PinWriter* writer, Timing timing) {
    std::unique_ptr<PinPicture> picture(
        new PinPicture(source.size(), source.pixelSize(), id, writer, timing));
    if (source.isDecoded()) {
        if (std::optional<QImage> pixels = source.decode())
            picture->setPicture(std::move(*pixels));
        if (writer)
            picture->startStoring(source, false);
    } else {
        // Decoding a large picture takes a while: its pin stands at once, in its final shape.
        picture->startStoring(source, true);
    }
    return picture;
}

std::unique_ptr<PinPicture> PinPicture::stored(const Image& image, const QString& id, QSize shown,
                                               PinWriter* writer, Timing timing) {
    std::unique_ptr<PinPicture> picture(
        new PinPicture(image.size(), image.pixelSize(), id, writer, timing));
    picture->m_stored = true;
    restorePool().start([self = QPointer<PinPicture>(picture.get()), image, shown, id] {
        const std::optional<QString> path = image.filePath();
        const std::optional<DisplayCache::Key> key =
            path ? DisplayCache::keyOf(id, *path, shown) : std::nullopt;
        if (key) {
            if (std::optional<QImage> cached = DisplayCache::read(*key)) {
                post(self, [cached = std::move(*cached)](PinPicture& picture) {
                    picture.setShownPicture(cached);
                });
                return;
            }
        }
        std::optional<QImage> pixels = image.decode(shown);
        post(self, [pixels](PinPicture& picture) {
            if (pixels)
                picture.setShownPicture(*pixels);
            else
                emit picture.lost();
        });
        // Painted first; kept for the next launch afterwards.
        if (key && pixels)
            keepShown(*key, *path, *pixels);
    });
    return picture;
}

std::unique_ptr<PinPicture> PinPicture::restored(const QString& id, qreal ratio, QSizeF frame,
                                                 PinWriter* writer, Timing timing) {
    // No path is ever formed from an identifier that is not a UUID.
    if (!PinStore::isValidID(id))
        return nullptr;
    const std::optional<Image> image = Image::fromFile(PinStore::imagePath(id));
    if (!image || PinStore::isTooLarge(*image))
        return nullptr;
    // A picture without a density of its own is measured against the screen it stands on, as it
    // was when pinned.
    const Image shown = image->shownAt(ratio);
    const QSize pixels =
        PinImageView::placement(frame, shown.size(), shown.pixelSize(), ratio).pixels;
    std::unique_ptr<PinPicture> picture = stored(shown, id, pixels, writer, timing);
    picture->m_hasOriginal = QFileInfo::exists(PinStore::originalPath(id));
    return picture;
}

void PinPicture::leaveACoreFree(bool leave) {
    const int cores = std::max(1, QThread::idealThreadCount());
    restoring = leave;
    restorePool().setMaxThreadCount(leave ? std::max(1, cores - 1) : cores);
    // Qt's smooth scaler splits its work over the shared pool from any thread outside it: held to
    // the same count, a restore's scaling cannot take the core left free either.
    QThreadPool::globalInstance()->setMaxThreadCount(leave ? std::max(1, cores - 1) : cores);
}

bool PinPicture::waitForWork(QDeadlineTimer deadline) {
    // remainingTime() is -1 for a deadline that never comes, as waitForDone wants it.
    return restorePool().waitForDone(static_cast<int>(deadline.remainingTime())) &&
           QThreadPool::globalInstance()->waitForDone(static_cast<int>(deadline.remainingTime()));
}

template <typename Result>
void PinPicture::inBackground(std::function<Result()> work,
                              std::function<void(PinPicture&, Result)> done, bool restoring) {
    QThreadPool& pool = restoring ? restorePool() : *QThreadPool::globalInstance();
    pool.start([self = QPointer<PinPicture>(this), work = std::move(work),
                done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        post(self, [done = std::move(done), result](PinPicture& picture) {
            done(picture, std::move(*result));
        });
    });
}

void PinPicture::startStoring(const Image& source, bool showPixels) {
    auto storing = std::make_shared<Storing>();
    m_storing = storing;
    // Told before any index can name the pin: none does until the file is written.
    if (m_writer)
        m_writer->expectPicture(m_id);
    // The controller waits for every worker before the writer goes.
    QThreadPool::globalInstance()->start([self = QPointer<PinPicture>(this), source, showPixels,
                                          storing, writer = m_writer, id = m_id] {
        const std::optional<QImage> pixels = source.decode();
        // The picture is shown before it is encoded: encoding a large one takes longer.
        if (showPixels)
            post(self, [pixels](PinPicture& picture) {
                if (pixels)
                    picture.setPicture(*pixels);
                else
                    emit picture.lost();
            });
        std::optional<QByteArray> png;
        if (pixels && writer) {
            png = source.pngData();
            if (!png)
                png = Image::encodePng(*pixels);
        }
        {
            // Stored under the lock: a close either comes before and nothing is stored, or
            // after, when it takes back what was stored.
            const std::lock_guard guard(storing->lock);
            if (png && writer && !storing->cancelled && PinStore::isValidID(id)) {
                storing->png = *png;
                writer->addPicture(id, std::move(*png));
            } else if (pixels && writer && !storing->cancelled) {
                writer->removePicture(id); // never stored: no longer expected
            }
            storing->finished = true;
        }
        if (pixels && writer && !png)
            post(self, [](PinPicture& picture) {
                emit picture.storingFailed(QStringLiteral("the picture could not be encoded"));
            });
    });
}

bool PinPicture::isStoring() const {
    if (!m_storing)
        return false;
    const std::lock_guard guard(m_storing->lock);
    return !m_storing->finished && !m_storing->cancelled;
}

QImage PinPicture::shownPicture() const {
    if (!m_shown.isNull())
        return m_shown;
    if (m_full)
        return *m_full;
    return m_packed.unpack();
}

void PinPicture::setShown(QImage shown) {
    m_shown = std::move(shown);
    m_packed = PackedImage();
}

void PinPicture::wakeUp() {
    m_restedAlone = false;
    m_idleTimer.start(m_timing.idle);
}

void PinPicture::rest() {
    if (m_full || m_shown.isNull())
        return;
    if (restoring) {
        m_idleTimer.start(m_timing.idle);
        return;
    }
    // With few pins, packing saves too little to spend a core on it soon.
    if (livePictures < crowd && !std::exchange(m_restedAlone, true) &&
        m_timing.alone > m_timing.idle) {
        m_idleTimer.start(m_timing.alone - m_timing.idle);
        return;
    }
    if (!m_packed.isNull()) {
        m_shown = QImage(); // unpacked for a repaint: the packed copy still matches
        return;
    }
    inBackground<PackedImage>([shown = m_shown] { return PackedImage::pack(shown); },
                              [key = m_shown.cacheKey()](PinPicture& self, PackedImage packed) {
                                  // A copy made or painted meanwhile keeps the picture awake.
                                  if (self.m_shown.cacheKey() != key ||
                                      self.m_idleTimer.isActive() || packed.isNull())
                                      return;
                                  self.m_packed = std::move(packed);
                                  self.m_shown = QImage();
                              });
}

void PinPicture::setPicture(QImage full) {
    m_full = std::move(full);
    setShown(QImage());
    m_wanted = QSize();
    ++m_request; // a copy being made from the file is no longer needed
    emit changed();
    handOutFull();
}

void PinPicture::handOutFull() {
    const std::optional<QImage> full = fullPicture();
    if (!full)
        return;
    for (const auto& use : std::exchange(m_waitingForFull, {}))
        use(*full);
}

void PinPicture::setShownPicture(QImage shown) {
    setShown(std::move(shown));
    m_wanted = m_shown.size();
    ++m_request;
    emit changed();
    handOutFull();
    releaseFull();
}

void PinPicture::pictureStored() {
    m_stored = true;
    if (m_storing) {
        const std::lock_guard guard(m_storing->lock);
        m_storing->png.clear();
    }
    // A copy shown while the full picture is held was made from it: the next launch paints it.
    if (m_full)
        keepInCache();
    releaseFull();
}

void PinPicture::releaseFull() {
    if (!m_full || !m_stored || m_shown.isNull())
        return;
    m_full.reset();
    wakeUp();
}

void PinPicture::keepInCache() {
    if (!m_stored || m_storedAt.isEmpty() || m_shown.isNull() || !DisplayCache::canKeep(m_shown))
        return;
    QThreadPool::globalInstance()->start([id = m_id, path = m_storedAt, shown = m_shown] {
        if (const std::optional<DisplayCache::Key> key =
                DisplayCache::keyOf(id, path, shown.size()))
            keepShown(*key, path, shown);
    });
}

std::optional<QImage> PinPicture::fullPicture() const {
    if (m_full)
        return m_full;
    QImage full = shownPicture();
    if (full.isNull() || full.size() != m_pixels)
        return std::nullopt;
    full.setDevicePixelRatio(pictureRatio());
    return full;
}

qreal PinPicture::pictureRatio() const {
    return m_pixels.width() / m_size.width();
}

void PinPicture::withFullPicture(std::function<void(const QImage&)> use,
                                 std::function<void(const QString&)> failed) {
    if (const std::optional<QImage> full = fullPicture()) {
        use(*full);
        return;
    }
    if (!m_stored) {
        // The pixels are still on their way from the decoder.
        m_waitingForFull.push_back(std::move(use));
        return;
    }
    inBackground<std::optional<QImage>>(
        [path = m_storedAt, ratio = pictureRatio()] {
            std::optional<QImage> full = readStored(path, QSize());
            if (full)
                full->setDevicePixelRatio(ratio);
            return full;
        },
        [use = std::move(use), failed = std::move(failed)](PinPicture& self,
                                                           std::optional<QImage> full) {
            if (full)
                use(*full);
            else
                failed(self.m_storedAt);
        });
}

PinPicture::Painting PinPicture::paint(QSize pixels) {
    if (m_shown.isNull() && !m_full)
        m_shown = m_packed.unpack();
    if (!m_shown.isNull() && !m_full)
        wakeUp();
    // A copy, not a reference: asking for another size may let the full picture go.
    const QImage image = m_shown.isNull() && m_full ? *m_full : m_shown;
    if (image.isNull())
        return {};
    if (image.size() != pixels || m_shown.isNull())
        wantShown(pixels);
    // The full picture at the size shown is painted pixel for pixel as it is.
    return {image, image.size() != pixels};
}

void PinPicture::wantShown(QSize pixels) {
    if (m_full && m_full->size() == pixels) {
        setShown(*m_full); // the same pixels, shared
        m_wanted = pixels;
        ++m_request;
        keepInCache();
        releaseFull();
        return;
    }
    // Asked for already: being made, or its making failed and is not tried again at this size.
    if (pixels == m_wanted || pixels.isEmpty())
        return;
    m_wanted = pixels;
    m_restTimer.start();
}

void PinPicture::makeShown() {
    const QSize pixels = m_wanted;
    const quint64 request = ++m_request;
    std::function<std::optional<QImage>()> work;
    const QImage current = m_full ? QImage() : shownPicture();
    if (m_full) {
        work = [full = *m_full, pixels, id = m_id, path = m_storedAt, stored = m_stored] {
            // Taken first: the file may be written meanwhile.
            const std::optional<DisplayCache::Key> key =
                stored ? DisplayCache::keyOf(id, path, pixels) : std::nullopt;
            std::optional<QImage> shown = Image(full).decode(pixels);
            if (key && shown)
                keepShown(*key, path, *shown);
            return shown;
        };
    } else if (!current.isNull() && pixels.width() <= current.width() &&
               pixels.height() <= current.height()) {
        // Smaller than the copy kept: made from it, without reading the file.
        work = [current, pixels] { return Image(current).decode(pixels); };
    } else if (m_stored) {
        work = [path = m_storedAt, pixels, id = m_id] {
            const std::optional<DisplayCache::Key> key = DisplayCache::keyOf(id, path, pixels);
            std::optional<QImage> shown = readStored(path, pixels);
            if (key && shown)
                keepShown(*key, path, *shown);
            return shown;
        };
    } else {
        return;
    }
    inBackground<std::optional<QImage>>(std::move(work),
                                        [request](PinPicture& self, std::optional<QImage> shown) {
                                            self.shownMade(request, std::move(shown));
                                        });
}

void PinPicture::shownMade(quint64 request, std::optional<QImage> shown) {
    if (request != m_request)
        return; // a newer size or picture came meanwhile
    if (!shown) {
        // The copy already shown stays, scaled; nothing of the pin is lost.
        qCWarning(lcPins, "cannot read the picture %s back", qUtf8Printable(m_storedAt));
        emit copyFailed();
        return;
    }
    setShown(std::move(*shown));
    emit changed();
    releaseFull();
}

void PinPicture::edit(Change change, std::function<void()> done,
                      std::function<void(const QString&)> failed, bool keepingOriginal) {
    m_edits.push_back({std::move(change), std::move(done), keepingOriginal});
    // The first change waits for the picture; those after it are made with it.
    if (m_edits.size() > 1)
        return;
    withFullPicture([this](const QImage& full) { applyEdits(full); },
                    [this, failed = std::move(failed)](const QString& path) {
                        m_edits.clear();
                        failed(path);
                    });
}

void PinPicture::applyEdits(QImage picture) {
    const std::vector<Edit> edits = std::exchange(m_edits, {});
    std::optional<QImage> original;
    Change originalChange;
    for (const Edit& edit : edits) {
        if (edit.keepingOriginal && !m_hasOriginal && !original)
            original = picture;
        else if (!edit.keepingOriginal && original)
            original = edit.change(*original);
        else if (!edit.keepingOriginal && m_hasOriginal)
            originalChange = originalChange
                                 ? Change([first = originalChange, then = edit.change](
                                              const QImage& image) { return then(first(image)); })
                                 : edit.change;
        picture = edit.change(picture);
    }
    if (!picture.isNull())
        replace(std::move(picture), std::move(original), std::move(originalChange));
    for (const Edit& edit : edits) {
        if (edit.done)
            edit.done();
    }
}

void PinPicture::replace(QImage full, std::optional<QImage> original, Change originalChange) {
    if (m_storing) {
        const std::lock_guard guard(m_storing->lock);
        m_storing->cancelled = true; // an older picture still encoding is not stored over it
    }
    m_pixels = full.size();
    m_size = QSizeF(full.size()) / full.devicePixelRatio();
    m_stored = false;
    if (original)
        m_hasOriginal = true;
    setPicture(full);
    if (!m_writer || m_storedAt.isEmpty())
        return;
    auto storing = std::make_shared<Storing>();
    m_storing = storing;
    const QString originalAt = m_hasOriginal ? PinStore::originalPath(m_id) : QString();
    QThreadPool::globalInstance()->start([self = QPointer<PinPicture>(this), full, original,
                                          originalChange, originalAt, storing, writer = m_writer,
                                          id = m_id] {
        std::optional<QByteArray> before;
        if (original) {
            before = Image::encodePng(*original);
        } else if (originalChange) {
            // The picture before the marks takes the same turn.
            if (const std::optional<QImage> kept = readStored(originalAt, QSize()))
                before = Image::encodePng(originalChange(*kept));
        }
        std::optional<QByteArray> png = Image::encodePng(full);
        {
            const std::lock_guard guard(storing->lock);
            if (png && !storing->cancelled) {
                if (before)
                    writer->keepOriginal(id, *before);
                storing->png = *png;
                writer->replacePicture(id, std::move(*png));
            }
            storing->finished = true;
        }
        if (!png)
            post(self, [](PinPicture& picture) {
                emit picture.storingFailed(QStringLiteral("the picture could not be encoded"));
            });
    });
}

void PinPicture::removeMarks(std::function<void()> done,
                             std::function<void(const QString&)> failed) {
    if (!m_hasOriginal || m_storedAt.isEmpty())
        return;
    const QString path = PinStore::originalPath(m_id);
    inBackground<std::optional<std::pair<QByteArray, QImage>>>(
        [path, ratio = pictureRatio()]() -> std::optional<std::pair<QByteArray, QImage>> {
            std::optional<QByteArray> png = FileSystem::readAll(path);
            const std::optional<Image> image = png ? Image::fromData(*png) : std::nullopt;
            std::optional<QImage> pixels = image ? image->decode() : std::nullopt;
            if (!pixels)
                return std::nullopt;
            pixels->setDevicePixelRatio(ratio);
            return std::pair(std::move(*png), std::move(*pixels));
        },
        [done = std::move(done), failed = std::move(failed),
         path](PinPicture& self, std::optional<std::pair<QByteArray, QImage>> original) {
            if (!original) {
                failed(path);
                return;
            }
            if (self.m_storing) {
                const std::lock_guard guard(self.m_storing->lock);
                self.m_storing->cancelled = true;
            }
            self.m_hasOriginal = false;
            self.m_pixels = original->second.size();
            self.m_size = QSizeF(self.m_pixels) / original->second.devicePixelRatio();
            self.m_stored = false;
            self.setPicture(std::move(original->second));
            // Its own bytes are stored again, and only then is the file beside it deleted.
            auto storing = std::make_shared<Storing>();
            storing->png = original->first;
            storing->finished = true;
            self.m_storing = storing;
            if (self.m_writer) {
                self.m_writer->replacePicture(self.m_id, std::move(original->first));
                self.m_writer->dropOriginal(self.m_id);
            }
            done();
        });
}

void PinPicture::restoreOriginal(QByteArray png) {
    m_hasOriginal = true;
    if (m_writer && !m_storedAt.isEmpty())
        m_writer->keepOriginal(m_id, std::move(png));
}

PinPicture::Kept PinPicture::close() {
    QByteArray handedOver;
    if (m_storing) {
        const std::lock_guard guard(m_storing->lock);
        m_storing->cancelled = true;
        handedOver = std::exchange(m_storing->png, QByteArray());
    }
    m_waitingForFull.clear();
    Kept kept;
    kept.decodedBytes = m_pixels.width() * qint64(m_pixels.height()) * 4;
    if (m_stored && !m_storedAt.isEmpty()) {
        // It comes back from the bytes of its file, stored again unchanged.
        auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
        kept.png = promise->get_future().share();
        auto original = std::make_shared<std::promise<std::optional<QByteArray>>>();
        if (m_hasOriginal)
            kept.original = original->get_future().share();
        QThreadPool::globalInstance()->start([promise, original, hasOriginal = m_hasOriginal,
                                              path = m_storedAt, id = m_id, writer = m_writer] {
            std::optional<QByteArray> png = FileSystem::readAll(path);
            // A pin opened again from these bytes stores a new file, with a new key.
            DisplayCache::remove(id);
            original->set_value(hasOriginal ? FileSystem::readAll(PinStore::originalPath(id))
                                            : std::nullopt);
            // Removed before the bytes are handed out: a pin reopened from them stores its
            // file again after this.
            if (writer)
                writer->removePicture(id);
            promise->set_value(std::move(png));
        });
        return kept;
    }
    if (m_hasOriginal && !m_storedAt.isEmpty()) {
        // On disk before any marked picture was handed over.
        std::promise<std::optional<QByteArray>> original;
        original.set_value(FileSystem::readAll(PinStore::originalPath(m_id)));
        kept.original = original.get_future().share();
    }
    if (!handedOver.isEmpty()) {
        // Its file may be on its way still: it comes back from the bytes handed over.
        std::promise<std::optional<QByteArray>> bytes;
        bytes.set_value(std::move(handedOver));
        kept.png = bytes.get_future().share();
    } else {
        kept.picture = fullPicture();
    }
    // Whatever was handed over for it goes with it.
    if (m_writer && !m_storedAt.isEmpty())
        m_writer->removePicture(m_id);
    return kept;
}
