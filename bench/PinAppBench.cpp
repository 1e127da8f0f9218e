/*
 * Measures how quickly a pin application shows, stores and restores its pins, and what that costs
 * in memory and processor time, by driving PinApp in this process and in child copies of it.
 * main() first moves the data, config and cache folders into a temporary directory, then runs one
 * report or a whole series. A report seeds the store with drawn screenshots, launches or types,
 * lets event filters note when windows paint, and prints medians against goals. The reports share
 * one store folder, so they clear or overwrite it as they go. A missed goal is only printed; the
 * exit code tells whether everything could be measured.
 */
#include "app/AreaPicker.h"
#include "app/PinApp.h"
#include "app/StatusMenu.h"
#include "base/Image.h"
#include "base/Uuid.h"
#include "files/FileSystem.h"
#include "lang/DialogTranslator.h"
#include "pins/DisplayCache.h"
#include "pins/PinWindow.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenFrames.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "store/PinStore.h"
#include "store/PinWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int pinRuns = 10;
constexpr int launchRuns = 10;
constexpr int restoredPins = 20;
constexpr QSize pinnedSize(4000, 3000);
constexpr QSize restoredSize(1920, 1080);
// Painted within this many times the decode of the same PNG alone.
constexpr double shownGoalRatio = 1.2;
// Time until the launch handler returns with the restored pins, over the same with none: 60 ms
// against 50 ms would just pass.
constexpr double trayGoalRatio = 1.2;
// Holds for the cold and the warm launch alike, because a window counts as standing at its view's
// first paint, placeholder included.
constexpr double standingGoalMs = 150;
// For the cold launch only, where every picture has to be decoded first.
constexpr double paintedGoalMs = 400;
// With the display cache warm: the pictures need no decoding.
constexpr double warmPaintedGoalMs = 150;
// Compares a launch with pins to one with none, both for the warm launch within this process and
// for the whole start-up of a fresh process.
constexpr double launchCpuGoalRatio = 3;
// With the display cache cold, the restore's processor time against the PNGs decoded alone.
constexpr double coldCpuGoalRatio = 1.2;
// reportManyPins() alternates notes and pictures by index, so the two counts must stay equal: of
// the indexes 0 to 299 the odd ones give 150 pictures, which is the number its launch waits to see
// painted.
constexpr int manyNotes = 150;
constexpr int manyPictures = 150;
constexpr double manyStandingGoalMs = 2000;
constexpr double manyKeystrokeDurableGoalMs = 50;
constexpr QSize clipboardSize(1920, 1080);
constexpr double clipboardGoalRatio = 1.3;
constexpr int areaPicks = 10;
// Growth allowed over all areaPicks picks together, not for each.
constexpr double areaGoalMiB = 5;
// Restored pins for the memory figure: 1920x1080 shown at 1152x648.
constexpr double memoryScale = 0.6;
// Per pin. One display copy takes 1152 x 648 x 4 bytes = 2.85 MiB, which leaves about 0.65 MiB for
// everything else a pin holds.
constexpr double memoryGoalMiB = 3.5;
constexpr int typingPins = 100;
// Counted within typingPins: the first 20 pins are pictures, the other 80 notes. It must stay
// below typingPins, because the keystrokes go to the last pin, which has to be a note.
constexpr int typingPictures = 20;
constexpr int keystrokes = 300;
constexpr int keystrokeIntervalMs = 40; // 25 keys a second, faster than anyone types
constexpr double keystrokeUiGoalMs = 2;
constexpr double keystrokeDurableGoalMs = 20;

// Keeps the fraction of a millisecond; a cast to whole milliseconds would turn a 0.4 ms keystroke
// into 0.
double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the mean of the
// two middle values: {4, 1, 3, 2} becomes 1, 2, 3, 4 and gives 2.5. An empty list gives -1 instead
// of reading past its end.
double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "median 42.1 ms (min 40.0, max 47.3)"
std::string summary(const std::vector<double>& values) {
    // `values` must hold at least one number, as the smallest and largest are read straight
    // through the iterators. A text too long for the buffer is cut by snprintf, not written past
    // its end.
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f ms (min %.1f, max %.1f)", median(values),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

// The value below which 99 of 100 values fall.
double p99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The nearest rank, counted from 1: 300 values give rank 297 and so leave out the three
    // slowest. With fewer than 100 values the rank is the last one and the result is the maximum.
    // Callers pass at least one value.
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// `pattern` must hold exactly one conversion, and one that takes a double. As it arrives at run
// time, the compiler cannot check it against the argument. The result is cut at 63 characters.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string ms(double value) {
    return format("%.1f ms", value);
}

// One figure against its goal on one line: name, measured, reference, their ratio, goal, met.
void printGoal(const std::string& name, const std::string& measured, const std::string& reference,
               double ratio, const std::string& goal, bool met) {
    // `ratio` and `met` come separately from the caller because many goals are absolute times: for
    // those the ratio to the reference is printed for scale and decides nothing.
    std::printf("goal | %s | measured %s | reference %s | ratio %.2fx | goal %s | %s\n",
                name.c_str(), measured.c_str(), reference.c_str(), ratio, goal.c_str(),
                met ? "met" : "missed");
}

// Wall time, so waiting for the disk or for other threads counts as well as this thread's own
// work. Whatever `work` returns is dropped.
template <typename Work> double timeMs(Work work) {
    const Clock::time_point start = Clock::now();
    work();
    return msBetween(start, Clock::now());
}

// Records when each watched object first receives an event of one type.
class FirstEvent final : public QObject {
public:
    // `counts` decides whether an event of that type on that object is the one awaited.
    explicit FirstEvent(QEvent::Type type, std::function<bool(QObject*)> counts = {})
        : m_type(type), m_counts(std::move(counts)) {}

    // Takes no ownership. Qt removes the filter by itself when either object is destroyed, so a
    // window may go before the watch or after it.
    void watch(QObject* object) { object->installEventFilter(this); }
    std::size_t count() const { return m_times.size(); }
    // With nothing recorded this is the clock's epoch, not a usable time. Callers first make sure
    // that an event has come, as launchOnce() does by asking only when pins are expected.
    Clock::time_point latest() const {
        Clock::time_point last;
        for (const auto& [object, time] : m_times)
            last = std::max(last, time);
        return last;
    }

protected:
    // Runs before the object handles the event, so a paint is stamped at its start. try_emplace()
    // keeps the first time for each object and ignores later events. An event that `m_counts`
    // turns down leaves no entry, so a later one can still count. The result must stay false: true
    // would swallow the event and the window would not paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_type && (!m_counts || m_counts(watched)))
            m_times.try_emplace(watched, Clock::now());
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<bool(QObject*)> m_counts;
    // The addresses serve as keys only and are not followed when the times are read, so a watched
    // object may be gone by then.
    std::map<QObject*, Clock::time_point> m_times;
};

// The exposes and first paints of a set of pins: a pin counts as shown once its picture (not
// the placeholder standing in while it decodes) has been painted, which on X11 happens only
// after the window manager has mapped it.
struct ShownWatch {
    // Watches the QWindow behind the widget, because that is where expose events arrive.
    FirstEvent exposed{QEvent::Expose};
    // Takes the same paint events as `painted`, but without its test, so a view showing only its
    // placeholder already counts.
    FirstEvent standing{QEvent::Paint};
    // The cast holds because add() gives this watcher nothing but PinImageView objects. A paint
    // without the picture is turned down, and the repaint after decoding is the one recorded.
    FirstEvent painted{QEvent::Paint, [](QObject* view) {
                           const PinPicture* picture = static_cast<PinImageView*>(view)->picture();
                           return picture && picture->hasPicture();
                       }};
    // Every pin, notes too: its window's first paint.
    FirstEvent windows{QEvent::Paint};
    // How many watched pins have an image view, which is the count `painted` has to reach. Notes
    // are not in it, so a mixed set needs `windows` as well.
    std::size_t expected = 0;

    explicit ShownWatch(const std::vector<PinWindow*>& pins) {
        for (PinWindow* pin : pins)
            add(pin);
    }
    // Watches each pin once; windows that come later are added as they appear.
    void add(PinWindow* pin) {
        // Each stateChanged offers all pins again. Without this early return a pin would be added
        // to `expected` more than once, and `painted`, which counts an object once, could never
        // catch up.
        if (!m_pins.insert(pin).second)
            return;
        windows.watch(pin);
        // A widget has no window handle until its native window is created, so a pin added before
        // it is shown may go without an expose record. Only pinOnce(), which adds its pin after
        // pinImage() has returned, reads these.
        if (pin->windowHandle())
            exposed.watch(pin->windowHandle());
        if (auto* view = pin->findChild<PinImageView*>()) {
            standing.watch(view);
            painted.watch(view);
            ++expected;
        }
    }

private:
    std::set<PinWindow*> m_pins;
};

// The windows come in batches after launch() has returned: each is watched as it is adopted,
// before it is shown.
void watchPinsOf(PinApp& app, ShownWatch& watch) {
    // `watch` is captured by reference, so it has to exist for as long as the app can still send
    // stateChanged. The app is also the connection's context, which ends the connection along with
    // it.
    QObject::connect(&app, &PinApp::stateChanged, &app, [&watch, &app] {
        for (PinWindow* pin : app.pins())
            watch.add(pin);
    });
}

// Runs the event loop until `done`, sleeping while nothing arrives; false after 20 s.
template <typename Done> bool processUntil(Done done) {
    const QDeadlineTimer deadline(20000);
    QTimer wake;
    // WaitForMoreEvents sleeps until some event arrives. This repeating timer sends one every 50
    // ms, so the deadline is still noticed and so is a condition that became true without an
    // event, such as work finished on another thread.
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets destroyed windows leave the window manager before the next run starts.
void settle() {
    // Objects given to deleteLater() are not deleted by plain processEvents() calls outside a
    // running event loop, which is how processUntil() waits. They are deleted here explicitly, and
    // the loop below then handles what follows from it for 200 ms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

// Deletes files without asking, so it must run only after main() has moved the data folder into
// the temporary directory. Hidden files go too; subfolders stay.
void clearStore() {
    QDir folder(PinStore::folder());
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(file);
}

// Draws from the caller's generator, so the order and number of calls decide the text: one extra
// call in screenshot() changes every word after it. The same seed and size repeat the same words
// within one build.
QString sentence(std::mt19937& random, int words) {
    static const char* const vocabulary[] = {
        "build",   "release", "window",  "pointer", "config", "server", "update", "review",
        "merge",   "branch",  "request", "client",  "cache",  "render", "layout", "session",
        "the",     "a",       "of",      "to",      "and",    "in",     "for",    "with",
        "deploy",  "timeout", "memory",  "thread",  "queue",  "signal", "error",  "value",
        "Tuesday", "meeting", "notes",   "2024-03", "v1.4.2", "#4821",  "OK",     "status"};
    // Both bounds are inclusive, hence the -1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += u' ';
        text += QLatin1String(vocabulary[pick(random)]);
    }
    return text;
}

// Pixel sizes are whole numbers above zero, so the fraction is dropped and a tiny scale still
// gives 1: 14 units in a picture 4000 wide are 29.17 and become 29. Sizes in pixels rather than
// points keep the drawing independent of the screen's density.
QFont fontOf(const QString& family, double pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(pixels)));
    font.setBold(bold);
    return font;
}

// A desktop as a screenshot shows it: gradient wallpaper, flat panels and window chrome,
// anti-aliased text in several sizes, a code editor and a terminal. Each seed lays out its own
// text, so no two pictures compress alike.
QImage screenshot(QSize size, unsigned seed) {
    std::mt19937 random(seed);
    const double w = size.width();
    const double h = size.height();
    // Nearly every length below is multiplied by this, so the layout grows with the width: a
    // picture 4000 wide has u = 2.08 and its 30-unit panel is 62.5 pixels high. Rows and window
    // heights follow the picture's height instead.
    const double u = w / 1920; // one point of a 1920-wide screen
    const QString sans = QStringLiteral("DejaVu Sans");
    const QString mono = QStringLiteral("DejaVu Sans Mono");

    // A new QImage has undefined pixels. The wallpaper, which fills the whole area, must therefore
    // be painted first.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient wallpaper(0, 0, w, h);
    // The seed moves the green part between 66 and 105, so the background differs between pictures
    // too.
    wallpaper.setColorAt(0, QColor(36, 66 + static_cast<int>(seed % 40), 118));
    wallpaper.setColorAt(1, QColor(150, 84, 128));
    p.fillRect(QRectF(0, 0, w, h), wallpaper);

    const double panel = 30 * u;
    p.fillRect(QRectF(0, 0, w, panel), QColor(30, 30, 34));
    p.setPen(QColor(235, 235, 235));
    p.setFont(fontOf(sans, 14 * u, true));
    p.drawText(QRectF(16 * u, 0, w / 2, panel), Qt::AlignVCenter,
               QStringLiteral("Activities    Files    Editor    Terminal"));
    // The minutes are padded to two digits: seed 305 gives 305 % 60 = 5 and shows as 14:05.
    p.drawText(QRectF(0, 0, w - 16 * u, panel), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("Tue 14:%1").arg(seed % 60, 2, 10, QChar(u'0')));

    // The editor window, with a drop shadow.
    const QRectF editor(40 * u + (seed % 7) * 10 * u, panel + 30 * u, w * 0.68,
                        h - panel - 120 * u);
    // The translucent shadow has to come before the window, which then covers all of it but the
    // strip on the right and at the bottom.
    p.fillRect(editor.translated(6 * u, 8 * u), QColor(0, 0, 0, 70));
    p.fillRect(editor, QColor(250, 250, 250));
    const QRectF titleBar(editor.left(), editor.top(), editor.width(), 38 * u);
    p.fillRect(titleBar, QColor(228, 228, 231));
    const QColor lights[] = {QColor(237, 106, 94), QColor(245, 191, 79), QColor(98, 197, 84)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(titleBar.left() + (20 + 22 * i) * u, titleBar.center().y()), 7 * u,
                      7 * u);
    }
    p.setPen(QColor(60, 60, 66));
    p.setFont(fontOf(sans, 14 * u));
    p.drawText(titleBar, Qt::AlignCenter, QStringLiteral("report-%1.md — Editor").arg(seed));

    const QRectF sidebar(editor.left(), titleBar.bottom(), 250 * u,
                         editor.bottom() - titleBar.bottom());
    p.fillRect(sidebar, QColor(238, 240, 243));
    p.setFont(fontOf(sans, 13 * u));
    const int selected = static_cast<int>(seed % 9);
    // Adds rows of 28 units for as long as the next step ends above the sidebar's lower edge, so a
    // taller picture gets more of them and draws more words from the generator.
    for (int i = 0; sidebar.top() + (i + 1) * 28 * u < sidebar.bottom(); ++i) {
        const QRectF item(sidebar.left() + 8 * u, sidebar.top() + 10 * u + i * 28 * u,
                          sidebar.width() - 16 * u, 26 * u);
        if (i == selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(53, 132, 228));
            p.drawRoundedRect(item, 5 * u, 5 * u);
            p.setPen(Qt::white);
        } else {
            p.setPen(QColor(50, 50, 56));
        }
        p.drawText(item.adjusted(26 * u, 0, 0, 0), Qt::AlignVCenter,
                   sentence(random, 2) + QStringLiteral(".md"));
    }

    const QRectF content(sidebar.right(), titleBar.bottom(), editor.right() - sidebar.right(),
                         sidebar.height());
    // Long lines run past the editor's right edge and are cut there. The matching restore() must
    // come before the terminal is drawn, since that reaches beyond this area.
    p.save();
    p.setClipRect(content);
    double y = content.top() + 24 * u;
    const double left = content.left() + 32 * u;
    p.setPen(QColor(20, 20, 24));
    p.setFont(fontOf(sans, 26 * u, true));
    // drawText() with a point takes the baseline, not the top of the line, so the font's size is
    // added to y here and in the paragraph below.
    p.drawText(QPointF(left, y + 26 * u), sentence(random, 4));
    y += 56 * u;
    p.setFont(fontOf(sans, 15 * u));
    p.setPen(QColor(40, 40, 46));
    for (int line = 0; line < 9; ++line, y += 24 * u)
        p.drawText(QPointF(left, y + 15 * u), sentence(random, 14));

    // A code block with coloured tokens.
    y += 12 * u;
    // Room for 14 lines of 22 units plus 20 of padding. The count is repeated in the loop below,
    // and the two have to change together.
    const QRectF code(left, y, content.width() - 64 * u, 22 * u * 14 + 20 * u);
    p.fillRect(code, QColor(30, 30, 46));
    p.setFont(fontOf(mono, 14 * u));
    const QColor tokens[] = {QColor(203, 166, 247), QColor(137, 180, 250), QColor(166, 227, 161),
                             QColor(249, 226, 175), QColor(205, 214, 244)};
    std::uniform_int_distribution<std::size_t> tokenColour(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> indent(0, 3);
    for (int line = 0; line < 14; ++line) {
        double x = code.left() + (16 + 28 * indent(random)) * u;
        const double baseline = code.top() + 26 * u + line * 22 * u;
        for (int token = 0; token < 5; ++token) {
            const QString word = sentence(random, 1) + (token == 4 ? u';' : u'(');
            p.setPen(tokens[tokenColour(random)]);
            p.drawText(QPointF(x, baseline), word);
            x += p.fontMetrics().horizontalAdvance(word) + 8 * u;
        }
    }
    y = code.bottom() + 24 * u;

    // A table and a row of buttons.
    p.setFont(fontOf(sans, 14 * u));
    const double column = (content.width() - 64 * u) / 4;
    // Stops early when the picture is short. At 1920x1080 the first row is at 758 and the limit at
    // 990 - 80 = 910, so six rows are drawn, the last at 908. At 4000x3000 all eight fit.
    for (int row = 0; row < 8 && y < content.bottom() - 80 * u; ++row, y += 30 * u) {
        if (row == 0)
            p.fillRect(QRectF(left, y, column * 4, 30 * u), QColor(236, 238, 242));
        p.setPen(QColor(210, 212, 218));
        p.drawLine(QPointF(left, y + 30 * u), QPointF(left + column * 4, y + 30 * u));
        p.setPen(QColor(40, 40, 46));
        for (int c = 0; c < 4; ++c)
            p.drawText(QRectF(left + c * column + 8 * u, y, column - 16 * u, 30 * u),
                       Qt::AlignVCenter, sentence(random, row == 0 ? 1 : 3));
    }
    y += 20 * u;
    for (int b = 0; b < 3; ++b) {
        const QRectF button(left + b * 140 * u, y, 124 * u, 34 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(b == 0 ? QColor(53, 132, 228) : QColor(222, 224, 228));
        p.drawRoundedRect(button, 6 * u, 6 * u);
        p.setPen(b == 0 ? Qt::white : QColor(40, 40, 46));
        p.drawText(button, Qt::AlignCenter, sentence(random, 1));
    }
    p.restore();

    // A terminal overlapping the editor on the right.
    const QRectF terminal(w * 0.62, h * 0.38, w * 0.35, h * 0.5);
    p.fillRect(terminal.translated(6 * u, 8 * u), QColor(0, 0, 0, 80));
    p.fillRect(terminal, QColor(24, 24, 27));
    p.fillRect(QRectF(terminal.topLeft(), QSizeF(terminal.width(), 34 * u)), QColor(48, 48, 52));
    p.setFont(fontOf(mono, 13 * u));
    p.setPen(QColor(200, 200, 200));
    p.drawText(QRectF(terminal.topLeft(), QSizeF(terminal.width(), 34 * u)), Qt::AlignCenter,
               QStringLiteral("user@host: ~/src"));
    p.save();
    p.setClipRect(terminal.adjusted(0, 34 * u, 0, 0));
    // Lines are added until the terminal's lower edge, so the amount of text follows the picture's
    // height.
    for (double line = terminal.top() + 56 * u; line < terminal.bottom(); line += 19 * u) {
        p.setPen(QColor(98, 197, 84));
        p.drawText(QPointF(terminal.left() + 12 * u, line), QStringLiteral("$"));
        p.setPen(QColor(220, 220, 220));
        p.drawText(QPointF(terminal.left() + 28 * u, line), sentence(random, 7));
    }
    p.restore();

    // The dock.
    const QRectF dock(w / 2 - 300 * u, h - 70 * u, 600 * u, 60 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(dock, 16 * u, 16 * u);
    for (int i = 0; i < 8; ++i) {
        // Eight hues 45 degrees apart, turned by the seed. The modulo keeps the sum in the range 0
        // to 359 that fromHsv() takes as a hue.
        p.setBrush(QColor::fromHsv((i * 45 + static_cast<int>(seed) * 7) % 360, 160, 220));
        p.drawRoundedRect(
            QRectF(dock.left() + (16 + i * 72) * u, dock.top() + 8 * u, 44 * u, 44 * u), 10 * u,
            10 * u);
    }
    return image;
}

// PNG bytes as another program puts them on the clipboard: the encoder's default settings.
QByteArray clipboardPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// All times count from the same moment, just before pinImage() is called. They overlap and must
// not be added up.
struct PinRun {
    double returned = 0; // pinImage() came back
    double exposed = 0;
    double standing = 0; // first paint: the window in place, its picture possibly still decoding
    double shown = 0;    // first paint processed
    double written = 0;  // background PNG file complete
    qint64 fileBytes = 0;
};

// One pin into a fresh controller with an empty store; `makeImage` runs inside the timing.
template <typename MakeImage> std::optional<PinRun> pinOnce(MakeImage makeImage) {
    clearStore();
    auto app = std::make_unique<PinApp>(WindowSystem::create());
    PinRun run;
    const Clock::time_point start = Clock::now();
    app->pinImage(makeImage());
    const Clock::time_point returned = Clock::now();
    // Also guards front() here and below, which needs a pin to exist.
    if (app->pins().size() != 1 || !app->pins().front()->isImagePin())
        return std::nullopt;
    // The watch can start only once the pin exists. If its expose had already been delivered, the
    // count would stay at 0 and the check below would reject the run instead of reporting a wrong
    // time.
    ShownWatch watch(app->pins());
    const bool shown = processUntil([&] { return watch.painted.count() == watch.expected; });
    const Clock::time_point end = Clock::now();
    // Encoded on a worker, then written by the writer thread.
    const bool stored = app->flushSaves(std::chrono::seconds(20));
    // Read after the wait for the paint, so `written` is never less than `shown`, even if the file
    // was complete earlier.
    const Clock::time_point written = Clock::now();
    const QString file = PinStore::imagePath(app->pins().front()->record().id);
    if (!shown || !stored || watch.exposed.count() != 1 || !QFileInfo(file).isFile())
        return std::nullopt;
    run.returned = msBetween(start, returned);
    run.exposed = msBetween(start, watch.exposed.latest());
    run.standing = msBetween(start, watch.standing.latest());
    run.shown = msBetween(start, end);
    run.written = msBetween(start, written);
    run.fileBytes = QFileInfo(file).size();
    // The record and the file's size have been read by now. Destroying the window and letting it
    // settle stays outside the timing.
    app.reset();
    settle();
    return run;
}

// The time to decode `png` alone (Image::fromData + decode), the reference for pinning it.
double decodeAloneMs(const QByteArray& png) {
    return timeMs([&] {
        if (const std::optional<Image> image = Image::fromData(png))
            static_cast<void>(image->decode());
    });
}

// Makes pinRuns pins of one picture and prints their medians. `makeImage` is called once for each
// pin inside the timing, so reading PNG bytes in it counts as part of pinning. Without `reference`
// the times are printed but no goal line, and `goalRatio` goes unused. The first run that fails
// ends the report with false.
template <typename MakeImage>
bool reportPin(const char* variant, QSize shownSize, double goalRatio, MakeImage makeImage,
               std::function<double()> reference = {}) {
    std::vector<PinRun> runs;
    // Each pin against the reference timed just before it, so both meet the same machine.
    std::vector<double> references, ratios;
    for (int i = 0; i < pinRuns; ++i) {
        if (reference)
            references.push_back(reference());
        const std::optional<PinRun> run = pinOnce(makeImage);
        if (!run) {
            std::printf("pinImage (%s): the pin was not shown or its file not written\n", variant);
            return false;
        }
        runs.push_back(*run);
        // Pairs each pin with the reference timed just before it and later takes the median of
        // these ratios, not the ratio of two medians. A slow spell then weighs on both halves of a
        // pair: 240 ms after 200 ms counts the same as 120 ms after 100 ms.
        if (reference)
            ratios.push_back(run->shown / references.back());
    }
    // Collects one field from all runs through a pointer to member, as the flat list that median()
    // and summary() take.
    const auto column = [&](double PinRun::*field) {
        std::vector<double> values;
        for (const PinRun& run : runs)
            values.push_back(run.*field);
        return values;
    };
    std::printf("pinImage -> shown (%s %dx%d): %s\n", variant, shownSize.width(),
                shownSize.height(), summary(column(&PinRun::shown)).c_str());
    std::printf(
        "  of which: pinImage() returned at %.1f ms, window exposed at %.1f ms, first painted "
        "(standing) at %.1f ms\n",
        median(column(&PinRun::returned)), median(column(&PinRun::exposed)),
        median(column(&PinRun::standing)));
    std::printf("pinImage -> PNG file written (%s %dx%d): %s after the call, %.1f MB\n", variant,
                shownSize.width(), shownSize.height(), summary(column(&PinRun::written)).c_str(),
                runs.front().fileBytes / 1e6);
    if (reference) {
        const double ratio = median(ratios);
        std::printf("  the same PNG decoded alone, timed before each pin: %s\n",
                    summary(references).c_str());
        printGoal(std::string(variant) + " picture painted (median of the pins' ratios)",
                  ms(median(column(&PinRun::shown))), "its decode alone " + ms(median(references)),
                  ratio, format("<= %.1fx", goalRatio), ratio <= goalRatio);
    }
    return true;
}

// The three times start just after the controller is built, `cpu` just before that, so they cover
// slightly different spans.
struct LaunchRun {
    double returned = 0; // launch() came back, the tray icon shown before it
    double standing = 0; // every pin window painted in place
    double ready = 0;    // every picture painted
    double cpu = 0;      // processor time of every thread until the restore's work is done
};

// Processor time this process has used so far, every thread counted.
double cpuMs() {
    // User and system time together. RUSAGE_SELF leaves out child processes and the X server,
    // which DesktopCpu covers.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // 2 s and 500000 microseconds give 2000 + 500 = 2500 ms.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time of the desktop's other programs: the X server and the rest (window manager,
// tray), as the desktop script that started this benchmark started them beside it.
struct DesktopCpu {
    double server = 0;
    double others = 0;
};

// Finds the desktop's programs as the processes that share this one's parent. Started in some
// other way, the benchmark counts whatever siblings it has there, perhaps none.
DesktopCpu desktopCpuMs() {
    DesktopCpu cpu;
    // /proc counts processor time in clock ticks. At 100 ticks a second each is worth 10 ms, so
    // shorter work may read as 0.
    const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const QString parent = QString::number(getppid());
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // The listing also holds entries that are not processes, such as "." and "sys"; only names
        // beginning with a digit go on.
        if (pid == self || !pid.front().isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, so a missing file is skipped and is
        // no error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray line = stat.readAll();
        // The last bracket is the one that ends the name, even when the name holds brackets
        // itself. Counted after it, field 0 is the state, 1 the parent, and 11 and 12 the user and
        // system ticks, hence the test for at least 13 fields.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 13 || fields[1] != parent.toLatin1())
            continue;
        const double ms = (fields[11].toDouble() + fields[12].toDouble()) * tick;
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        (name == "Xvfb" || name == "Xorg" ? cpu.server : cpu.others) += ms;
    }
    return cpu;
}

// What a launch cost the processor: this process, the X server, the window manager and tray.
struct LaunchCpu {
    double self = 0;
    DesktopCpu desktop;

    static LaunchCpu now() { return {cpuMs(), desktopCpuMs()}; }
    // Makes sense only while the same desktop programs keep running: one that ends in between
    // takes its ticks out of the later reading and lowers the difference, even below zero.
    LaunchCpu since(const LaunchCpu& before) const {
        return {self - before.self,
                {desktop.server - before.desktop.server, desktop.others - before.desktop.others}};
    }
};

// The floor under a restore that no pin can go below: plain frameless always-on-top Qt windows
// at the same frames, each painting a picture already at its size (or a flat note), mapped by
// the same window manager. How long until all are painted, and what that cost the processor.
struct BareWindows {
    double painted = 0;
    LaunchCpu cpu;
};

std::optional<BareWindows> bareWindows(const std::vector<PinRecord>& records) {
    std::vector<QImage> pictures;
    for (const PinRecord& record : records) {
        // Stays null for a note, and Bare::paintEvent() takes that as the sign to fill the window
        // with one colour. The pictures are all made before the clock starts, so only the windows'
        // own work is timed.
        QImage picture;
        if (record.kind == Kind::image) {
            picture = QImage(ScreenFrames::toQt(record.frame).size(), QImage::Format_RGB32);
            picture.fill(QColor(70, 110, 160));
        }
        pictures.push_back(picture);
    }
    class Bare final : public QWidget {
    public:
        explicit Bare(QImage picture)
            : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              m_picture(std::move(picture)) {
            setAttribute(Qt::WA_ShowWithoutActivating);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            if (m_picture.isNull())
                painter.fillRect(rect(), QColor(255, 240, 170));
            else
                painter.drawImage(0, 0, m_picture);
        }

    private:
        QImage m_picture;
    };
    FirstEvent painted(QEvent::Paint);
    std::vector<std::unique_ptr<Bare>> windows;
    // Comes before the clock starts, as walking through /proc takes time that must not count as
    // painting.
    const LaunchCpu before = LaunchCpu::now();
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto window = std::make_unique<Bare>(pictures[i]);
        window->setGeometry(ScreenFrames::toQt(records[i].frame));
        painted.watch(window.get());
        window->show();
        windows.push_back(std::move(window));
    }
    if (!processUntil([&] { return painted.count() == windows.size(); }))
        return std::nullopt;
    // Values in braces are worked out from left to right, so the elapsed time is taken before the
    // slower processor readings. Swapping the two members would add the walk through /proc to it.
    const BareWindows bare{msBetween(start, Clock::now()), LaunchCpu::now().since(before)};
    windows.clear();
    settle();
    return bare;
}

void clearDisplayCache() {
    QDir(DisplayCache::folder()).removeRecursively();
}

// Launches with whatever the store holds and gives nothing unless exactly `expectedPins` pins
// appear. Each must have an image view too, since `watch.expected` is held to the same number, so
// a store with notes in it fails here.
std::optional<LaunchRun> launchOnce(std::size_t expectedPins) {
    const double cpuBefore = cpuMs();
    auto app = std::make_unique<PinApp>(WindowSystem::create());
    const Clock::time_point start = Clock::now();
    StatusMenu tray(*app);
    tray.show();
    ShownWatch watch({});
    // Has to be connected before launch(), or pins adopted during that call could go unwatched
    // until a later signal.
    watchPinsOf(*app, watch);
    app->launch();
    const Clock::time_point returned = Clock::now();
    // Waits for the restore first and for the paints second. While pins are still arriving,
    // `expected` grows with them, and a moment when all pins so far are painted would end a single
    // wait too early.
    if (!processUntil([&] { return !app->isRestoring(); }))
        return std::nullopt;
    if (app->pins().size() != expectedPins || watch.expected != expectedPins)
        return std::nullopt;
    if (!processUntil([&] { return watch.painted.count() == watch.expected; }))
        return std::nullopt;
    // Handles what the last paint left in the queue, so that it still counts in `ready`.
    QCoreApplication::processEvents();
    const Clock::time_point ready = Clock::now();
    // The pool may still be finishing: the work the restore started counts in full.
    static_cast<void>(app->flushSaves(std::chrono::seconds(10)));
    // With no pins nothing is painted and latest() would give the clock's epoch, so the empty
    // launch uses its ready time as `standing`.
    const LaunchRun run{msBetween(start, returned),
                        expectedPins ? msBetween(start, watch.standing.latest())
                                     : msBetween(start, ready),
                        msBetween(start, ready), cpuMs() - cpuBefore};
    app.reset();
    settle();
    return run;
}

// Frames as pinning and then shrinking screenshots leaves them: overlapping, several sizes.
std::vector<PinRecord> seedRestoredPins() {
    // Used in turn by index: pin 0 is shown at 1152x648, pin 3 at 480x270, pin 4 at 1152x648
    // again.
    constexpr double scales[] = {0.6, 0.45, 0.3, 0.25};
    std::vector<PinRecord> records;
    for (int i = 0; i < restoredPins; ++i) {
        const QString id = Uuid::newString();
        const std::optional<QByteArray> png =
            Image::encodePng(screenshot(restoredSize, 100 + static_cast<unsigned>(i)));
        // writeAtomically() gives a value when it fails, as PinStore::save() does, so a true
        // result here means an error. The empty list tells the caller. Only the picture files are
        // written here; the caller saves the index.
        if (!png || FileSystem::writeAtomically(PinStore::imagePath(id), *png))
            return {};
        const double s = scales[i % std::size(scales)];
        // Five columns 300 apart and rows 180 apart: pin 7 is in column 2 of row 1, at 640, 220.
        const QRectF frame(40 + (i % 5) * 300, 40 + (i / 5) * 180, restoredSize.width() * s,
                           restoredSize.height() * s);
        records.push_back(PinRecord{id, Kind::image, frame, i % 3 ? 1.0 : 0.85, std::nullopt});
    }
    return records;
}

// Each round takes an empty launch, a cold one, a warm one and the bare windows, one after
// another, so a change in the machine's load reaches all four lists. One failed measurement ends
// the report with false.
bool reportLaunch() {
    const std::vector<PinRecord> records = seedRestoredPins();
    if (records.empty()) {
        std::printf("launch: the restored pins could not be written\n");
        return false;
    }
    std::vector<double> empty, full, fullReturned, emptyReturned, fullStanding, emptyCpu;
    std::vector<double> warm, warmStanding, warmCpu, coldCpu, bare, bareCpu;
    for (int i = 0; i < launchRuns; ++i) {
        // Only the index switches between empty and full. The picture files were written once by
        // seedRestoredPins(), so this relies on the empty launch leaving them in place.
        if (PinStore::save({}))
            return false;
        const std::optional<LaunchRun> none = launchOnce(0);
        if (PinStore::save(records))
            return false;
        // Cold: every picture decoded from its PNG, then kept for the warm launch after it.
        clearDisplayCache();
        const std::optional<LaunchRun> some = launchOnce(records.size());
        const std::optional<LaunchRun> cached = launchOnce(records.size());
        const std::optional<BareWindows> floor = bareWindows(records);
        if (!none || !some || !cached || !floor) {
            std::printf("launch: the restored pins were not all shown\n");
            return false;
        }
        // Reached only when all four measurements succeeded, so every list ends with launchRuns
        // values.
        empty.push_back(none->ready);
        full.push_back(some->ready);
        fullReturned.push_back(some->returned);
        emptyReturned.push_back(none->returned);
        fullStanding.push_back(some->standing);
        emptyCpu.push_back(none->cpu);
        coldCpu.push_back(some->cpu);
        warm.push_back(cached->ready);
        warmStanding.push_back(cached->standing);
        warmCpu.push_back(cached->cpu);
        bare.push_back(floor->painted);
        bareCpu.push_back(floor->cpu.self);
    }
    std::printf("launch -> ready (0 restored pins): %s\n", summary(empty).c_str());
    std::printf("launch -> ready (%d restored image pins %dx%d, display cache cold): %s\n",
                restoredPins, restoredSize.width(), restoredSize.height(), summary(full).c_str());
    std::printf("  of which: launch() returned at %.1f ms (%.1f ms with "
                "none), every window standing in place at %.1f ms\n",
                median(fullReturned), median(emptyReturned), median(fullStanding));
    std::printf("floor, %d bare frameless on-top Qt windows at the same frames, each painting a "
                "ready picture: all painted at %s, processor time %.1f ms\n",
                restoredPins, summary(bare).c_str(), median(bareCpu));
    std::printf("launch -> ready (the same, display cache warm): %s; every window standing at "
                "%.1f ms\n",
                summary(warm).c_str(), median(warmStanding));
    std::printf("  processor time in this process, launch until the restore's work is done: "
                "%.1f ms with none, %.1f ms cold, %.1f ms warm\n",
                median(emptyCpu), median(coldCpu), median(warmCpu));

    // The restore's decoding on its own, file by file.
    std::vector<double> decodes;
    // Measured over the whole loop and not file by file, because the cold goal sets it against the
    // restore of all the pins together.
    const double decodeCpuBefore = cpuMs();
    for (const PinRecord& record : records) {
        decodes.push_back(timeMs([&] {
            const std::optional<Image> image = Image::fromFile(PinStore::imagePath(record.id));
            if (image)
                static_cast<void>(image->decode());
        }));
    }
    const double decodeCpu = cpuMs() - decodeCpuBefore;
    std::printf("  restore decode of one %dx%d PNG (Image::fromFile + decode): %s, %.1f ms for "
                "all %d\n",
                restoredSize.width(), restoredSize.height(), summary(decodes).c_str(),
                median(decodes) * restoredPins, restoredPins);

    // Both medians come from the same rounds, and both include showing the tray, which comes
    // before launch() inside the timed span.
    const double trayRatio = median(fullReturned) / median(emptyReturned);
    const std::string pins = std::to_string(restoredPins) + " pins";
    printGoal("tray icon shown (launch handler returned), " + pins, ms(median(fullReturned)),
              "no pins " + ms(median(emptyReturned)), trayRatio, format("<= %.1fx", trayGoalRatio),
              trayRatio <= trayGoalRatio);
    const std::string floor = "bare windows " + ms(median(bare));
    printGoal("cold: every window standing, " + pins, ms(median(fullStanding)), floor,
              median(fullStanding) / median(bare), ms(standingGoalMs),
              median(fullStanding) <= standingGoalMs);
    printGoal("cold: every picture painted, " + pins, ms(median(full)), floor,
              median(full) / median(bare), ms(paintedGoalMs), median(full) <= paintedGoalMs);
    printGoal("warm: every window standing, " + pins, ms(median(warmStanding)), floor,
              median(warmStanding) / median(bare), ms(standingGoalMs),
              median(warmStanding) <= standingGoalMs);
    printGoal("warm: every picture painted, " + pins, ms(median(warm)), floor,
              median(warm) / median(bare), ms(warmPaintedGoalMs),
              median(warm) <= warmPaintedGoalMs);
    const double warmRatio = median(warmCpu) / median(emptyCpu);
    printGoal("warm: launch processor time, " + pins, ms(median(warmCpu)),
              "empty launch " + ms(median(emptyCpu)) + "; floor, bare windows " +
                  ms(median(bareCpu)) + format(" = %.1fx", median(bareCpu) / median(emptyCpu)),
              warmRatio, format("<= %.0fx", launchCpuGoalRatio), warmRatio <= launchCpuGoalRatio);
    // Takes off the empty launch to leave the restore's own share. With 700 ms cold, 100 ms empty
    // and 500 ms of decoding alone it is (700 - 100) / 500 = 1.2, just within the goal.
    const double coldRatio = (median(coldCpu) - median(emptyCpu)) / decodeCpu;
    printGoal("cold: restore's processor time (launch less the empty one)",
              ms(median(coldCpu) - median(emptyCpu)),
              "the PNGs decoded alone " + ms(decodeCpu) + "; floor, bare windows " +
                  ms(median(bareCpu)),
              coldRatio, format("<= %.1fx", coldCpuGoalRatio), coldRatio <= coldCpuGoalRatio);
    // True even with goals missed: false is kept for launches that could not be measured.
    return true;
}

// Resident memory of this process in MiB, as the kernel counts it: in all, anonymous (the heap)
// and shared (among others the windows' shared-memory images).
struct Resident {
    double total = 0;
    double anonymous = 0;
    double shared = 0;
};

// A line such as "VmRSS:   20480 kB" has its spacing reduced to single blanks, so the number is
// field 1, and 20480 / 1024 gives 20 MiB. If the file cannot be opened, all three figures stay 0.
Resident resident() {
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Passes over lines without a value, such as the empty piece after the last line break.
        if (fields.size() < 2)
            continue;
        const double mib = fields[1].toDouble() / 1024;
        if (fields[0] == "VmRSS:")
            r.total = mib;
        else if (fields[0] == "RssAnon:")
            r.anonymous = mib;
        else if (fields[0] == "RssShmem:")
            r.shared = mib;
    }
    return r;
}

// Run in a process of its own: launches with the store as it is, waits until every picture is
// painted and the restore has quieted down, then prints what stays resident.
int memoryChild() {
    // main() has already pointed this process at the data and cache folders its parent named, so
    // the launch finds the parent's pins or an empty store.
    auto app = std::make_unique<PinApp>(WindowSystem::create());
    StatusMenu tray(*app);
    tray.show();
    ShownWatch watch({});
    watchPinsOf(*app, watch);
    app->launch();
    if (!processUntil([&] { return !app->isRestoring(); }) ||
        !processUntil([&] { return watch.painted.count() == watch.expected; }))
        return 1;
    // Read before the rest below, so it covers the start-up and not the four seconds that follow.
    const double cpu = cpuMs();
    // Copies made after the first paints settle and resting ones are packed meanwhile.
    QEventLoop rest;
    QTimer::singleShot(4000, &rest, &QEventLoop::quit);
    rest.exec();
    const Resident r = resident();
    // reportMemory() reads this line back and wants six fields with single blanks between them:
    // the word, three sizes, the number of pins and the processor time. The two places have to
    // change together.
    std::printf("resident %.3f %.3f %.3f %zu %.1f\n", r.total, r.anonymous, r.shared,
                app->pins().size(), cpu);
    return 0;
}

// Resident memory and start-up processor time of a fresh process launched with 0 and with
// restoredPins 1920x1080 pins shown at 1152x648, several launches each, alternating.
bool reportMemory() {
    clearStore();
    clearDisplayCache();
    std::vector<PinRecord> records;
    const QSizeF shown = QSizeF(restoredSize) * memoryScale;
    for (int i = 0; i < restoredPins; ++i) {
        const QString id = Uuid::newString();
        const std::optional<QByteArray> png =
            Image::encodePng(screenshot(restoredSize, 200 + static_cast<unsigned>(i)));
        if (!png || FileSystem::writeAtomically(PinStore::imagePath(id), *png))
            return false;
        records.push_back(PinRecord{
            id, Kind::image, QRectF(QPointF(40 + i * 30, 40 + i * 15), shown), 1.0, std::nullopt});
    }
    if (PinStore::save(records))
        return false;
    // The launches without pins get this folder as their data folder, so the seeded store need not
    // be emptied and written again between them.
    QTemporaryDir emptyData;
    const QString withPins = qEnvironmentVariable("XDG_DATA_HOME");
    std::map<int, std::vector<Resident>> runs;
    std::map<int, std::vector<double>> cpu;
    // The cold and warm figures printed below read entries 0, 1 and 2 of the list, so there must
    // be at least three rounds. Entry 0 is the cold one only because the cache was cleared above
    // and no launch with pins came in between.
    for (int round = 0; round < 3; ++round) {
        for (const int pins : {0, restoredPins}) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The child makes a temporary directory of its own and would find no pins in it. These
            // two variables name the folders that it uses instead.
            environment.insert(QStringLiteral("TAVRIN_BENCH_DATA"),
                               pins ? withPins : emptyData.path());
            // The launches share one display cache, as one user's launches do: after the first
            // launch with pins, the others find it warm.
            environment.insert(QStringLiteral("TAVRIN_BENCH_CACHE"),
                               qEnvironmentVariable("XDG_CACHE_HOME"));
            child.setProcessEnvironment(environment);
            // Starts this same program again, because memory that earlier reports left in this
            // process would blur the figures.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--memory-child")});
            if (!child.waitForFinished(60000) || child.exitCode() != 0) {
                std::printf("memory: the launch with %d pins failed\n", pins);
                return false;
            }
            QList<QByteArray> fields;
            // Other output of the child is passed over. If it printed no such line, `fields` stays
            // empty and the size check below fails.
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("resident "))
                    fields = line.split(' ');
            }
            // The number of pins must match too: a child that restored too few would otherwise
            // report too little memory and seem to meet the goal.
            if (fields.size() != 6 || fields[4].toInt() != pins) {
                std::printf("memory: the launch with %d pins did not report\n", pins);
                return false;
            }
            runs[pins].push_back(
                {fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()});
            cpu[pins].push_back(fields[5].toDouble());
        }
    }
    const auto medianOf = [&](int pins, double Resident::*field) {
        std::vector<double> values;
        for (const Resident& r : runs[pins])
            values.push_back(r.*field);
        return median(values);
    };
    // Subtracting the launch without pins takes out what the program needs anyway: 130 MiB with 20
    // pins and 70 MiB with none are 3 MiB a pin.
    const auto perPin = [&](double Resident::*field) {
        return (medianOf(restoredPins, field) - medianOf(0, field)) / restoredPins;
    };
    const double display = shown.width() * shown.height() * 4 / (1024.0 * 1024.0);
    std::printf("memory, a fresh process launched with 0 and with %d restored %dx%d pins shown at "
                "%.0fx%.0f, median of 3 each:\n",
                restoredPins, restoredSize.width(), restoredSize.height(), shown.width(),
                shown.height());
    std::printf("  resident: %.1f MiB with none, %.1f MiB with %d (anonymous %.1f / %.1f, shared "
                "%.1f / %.1f)\n",
                medianOf(0, &Resident::total), medianOf(restoredPins, &Resident::total),
                restoredPins, medianOf(0, &Resident::anonymous),
                medianOf(restoredPins, &Resident::anonymous), medianOf(0, &Resident::shared),
                medianOf(restoredPins, &Resident::shared));
    std::printf("  per pin: %.2f MiB resident, of which %.2f anonymous and %.2f shared; one "
                "display copy is %.2f MiB\n",
                perPin(&Resident::total), perPin(&Resident::anonymous), perPin(&Resident::shared),
                display);
    // The first launch with pins found the display cache empty; the others warm.
    std::printf("  start-up processor time with %d pins: %.1f ms with the display cache cold (the "
                "first launch), %.1f ms and %.1f ms warm\n",
                restoredPins, cpu[restoredPins][0], cpu[restoredPins][1], cpu[restoredPins][2]);
    const double cpuRatio = median(cpu[restoredPins]) / median(cpu[0]);
    std::printf("start-up processor time of the process until every picture is painted: %s with "
                "%d pins, %s with none\n",
                summary(cpu[restoredPins]).c_str(), restoredPins, summary(cpu[0]).c_str());
    printGoal("start-up processor time of a fresh process, " + std::to_string(restoredPins) +
                  " pins (first cold, then warm)",
              ms(median(cpu[restoredPins])), "no pins " + ms(median(cpu[0])), cpuRatio,
              format("<= %.0fx", launchCpuGoalRatio), cpuRatio <= launchCpuGoalRatio);
    printGoal("resident memory per restored pin", format("%.2f MiB", perPin(&Resident::total)),
              format("one display copy %.2f MiB", display), perPin(&Resident::total) / display,
              format("<= %.1f MiB", memoryGoalMiB), perPin(&Resident::total) <= memoryGoalMiB);
    clearStore();
    return true;
}

// The steps of pinImage timed one by one, to tell where its time goes.
void reportPinSteps(const QImage& pixels, const QByteArray& png) {
    std::vector<double> decode, encode, save, window;
    for (int i = 0; i < 5; ++i) {
        decode.push_back(timeMs([&] {
            if (const std::optional<Image> image = Image::fromData(png))
                static_cast<void>(image->decode());
        }));
        encode.push_back(timeMs([&] { static_cast<void>(Image::encodePng(pixels)); }));
        // The 720x540 frame has the same 4:3 shape as the 4000x3000 picture that main() passes in.
        const PinRecord record{Uuid::newString(), Kind::image, QRectF(360, 180, 720, 540), 1.0,
                               std::nullopt};
        // Overwrites the index with a record that has no picture file, so main() clears the store
        // after this report.
        save.push_back(timeMs([&] { static_cast<void>(PinStore::save({record})); }));
        const std::unique_ptr<WindowSystem> windows = WindowSystem::create();
        std::unique_ptr<PinWindow> pin;
        window.push_back(timeMs([&] {
            pin = std::make_unique<PinWindow>(record, pixels, *windows);
            pin->showFloating();
        }));
        // The pin was built on a reference to `windows`, so it is destroyed first, and outside the
        // timed step.
        pin.reset();
        settle();
    }
    std::printf("steps of pinImage, each timed alone (%dx%d):\n", pixels.width(), pixels.height());
    std::printf("  PNG decode (Image::fromData + decode): %s\n", summary(decode).c_str());
    std::printf("  PNG encode (Image::encodePng, the background write's work): %s\n",
                summary(encode).c_str());
    std::printf("  PinStore::save of one record: %s\n", summary(save).c_str());
    std::printf("  PinWindow construction + showFloating(): %s\n", summary(window).c_str());
}

// One value for each key in both lists. Both count from the moment before the key is sent, so
// `durable` includes `ui`.
struct Typing {
    std::vector<double> ui;      // each keystroke's handling on the UI thread
    std::vector<double> durable; // keystroke until the text is on disk
};

// Types `count` keys into `editor`, one every keystrokeIntervalMs, the event loop running between
// them; nothing when a keystroke did not reach the disk or the text on disk is not what was typed.
std::optional<Typing> typeInto(PinApp& app, QPlainTextEdit* editor, int count) {
    // The check at the end looks for the typed text at the end of a record's text, so typing has
    // to start there.
    editor->moveCursor(QTextCursor::End);
    Typing typing;
    const QString letters = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString typedText;
    for (int i = 0; i < count; ++i) {
        // Goes round the 44 characters of the sentence: key 44 is "t" again.
        const QString key = letters.mid(i % letters.size(), 1);
        typedText += key;
        // All keys use the same key code. The editor inserts the event's text, so that is what
        // carries the letter.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, key);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, key);
        const Clock::time_point start = Clock::now();
        // sendEvent() returns only after the editor has handled the key, so the span holds
        // everything that runs directly from it, but not work queued for the event loop.
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        const Clock::time_point handled = Clock::now();
        // Blocks only this measuring loop: the application itself never waits here.
        if (!app.writer().waitUntilWritten(std::chrono::seconds(10))) {
            std::printf("keystrokes: a keystroke did not reach the disk\n");
            return std::nullopt;
        }
        const Clock::time_point onDisk = Clock::now();
        typing.ui.push_back(msBetween(start, handled));
        typing.durable.push_back(msBetween(start, onDisk));
        // The window repaints between keystrokes, as it does while someone types.
        QEventLoop pause;
        // The pause starts after the text is on disk, so keys are apart by this interval plus the
        // time the last one took.
        QTimer::singleShot(keystrokeIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    // Reads the index back from disk instead of asking the app for its records. A file that cannot
    // be read becomes empty bytes. One record whose text ends with all the typed keys is enough.
    const std::optional<std::vector<PinRecord>> stored =
        PinStore::decode(FileSystem::readAll(PinStore::indexPath()).value_or(QByteArray()));
    const bool found = stored && std::any_of(stored->begin(), stored->end(), [&](const auto& r) {
                           return r.text && r.text->endsWith(typedText);
                       });
    if (!found) {
        std::printf("keystrokes: the typed text is not on disk\n");
        return std::nullopt;
    }
    return typing;
}

// Typing into one note while 100 pins are open: what each keystroke costs the UI thread (the
// key's handling, including handing the records to the writer) and how long until the text is
// on disk (write, fsync, rename and the folder's fsync on the writer thread).
bool reportKeystrokes() {
    clearStore();
    auto app = std::make_unique<PinApp>(WindowSystem::create());
    std::mt19937 random(7);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(70, 110, 160));
    for (int i = 0; i < typingPins; ++i) {
        const QRectF frame(40 + (i % 10) * 120, 40 + (i / 10) * 80, 280, 220);
        if (i < typingPictures)
            app->open(PinRecord{Uuid::newString(), Kind::image, frame, 1.0, std::nullopt}, picture);
        else
            app->open(PinRecord{Uuid::newString(), Kind::note, frame, 1.0, sentence(random, 40)},
                      std::nullopt);
    }
    // Saves the pins before typing starts, and the flush below waits for it, so that work does not
    // fall into the first keystrokes.
    app->save();
    // Must be the pin opened last, which is a note. An image pin would have no editor, and the
    // check below would end the report.
    PinWindow* typed = app->pins().back();
    auto* editor = typed->findChild<QPlainTextEdit*>();
    if (!app->flushSaves(std::chrono::seconds(10)) || !editor) {
        std::printf("keystrokes: the pins could not be saved\n");
        return false;
    }
    const std::optional<Typing> typing = typeInto(*app, editor, keystrokes);
    if (!typing)
        return false;
    const std::vector<double>& ui = typing->ui;
    const std::vector<double>& durable = typing->durable;

    std::vector<PinRecord> records;
    for (PinWindow* pin : app->pins())
        records.push_back(pin->record());
    std::vector<double> synchronous, floor;
    // These saves go straight to PinStore, past the writer thread, with the records the open pins
    // hold after the typing, so their size matches what a keystroke writes.
    for (int i = 0; i < 100; ++i) {
        synchronous.push_back(timeMs([&] { static_cast<void>(PinStore::save(records)); }));
        // What the disk itself takes for one durable index: the writer thread can do no better.
        floor.push_back(timeMs([&] {
            static_cast<void>(PinStore::save(records));
            // Makes the renamed file's directory entry durable as well. The writer thread's figure
            // includes this step, so the floor must too.
            static_cast<void>(FileSystem::syncDirectory(PinStore::folder()));
        }));
    }

    // The goals use the 99th percentile and not the maximum, so with 300 keys the three slowest do
    // not decide them; they show only in the printed maximum.
    const double uiP99 = p99(ui);
    const double durableP99 = p99(durable);
    std::printf("keystroke in a note, %d pins open (%d notes, %d pictures), %d keystrokes, one "
                "every %d ms:\n",
                typingPins, typingPins - typingPictures, typingPictures, keystrokes,
                keystrokeIntervalMs);
    std::printf("  UI thread per keystroke: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", median(ui),
                uiP99, *std::max_element(ui.begin(), ui.end()));
    std::printf("  keystroke -> text durable on disk: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                median(durable), durableP99, *std::max_element(durable.begin(), durable.end()));
    std::printf("  for scale, the synchronous save a keystroke used to cost the UI thread "
                "(PinStore::save of %d records): p50 %.2f ms, p99 %.2f ms\n",
                typingPins, median(synchronous), p99(synchronous));
    std::printf("  the disk's floor, one index written, fsynced, renamed and its folder fsynced "
                "in a loop: p50 %.2f ms, p99 %.2f ms\n",
                median(floor), p99(floor));
    printGoal("UI thread per keystroke, p99", format("%.3f ms", uiP99),
              "synchronous save " + ms(p99(synchronous)), uiP99 / p99(synchronous),
              ms(keystrokeUiGoalMs), uiP99 <= keystrokeUiGoalMs);
    printGoal("keystroke to text durable on disk, p99", format("%.2f ms", durableP99),
              "the disk's floor " + format("%.2f ms", p99(floor)), durableP99 / p99(floor),
              ms(keystrokeDurableGoalMs), durableP99 <= keystrokeDurableGoalMs);
    app.reset();
    settle();
    return true;
}

// 150 notes and 150 1920x1080 pictures restored: when every window stands with the display
// cache warm, and how long keystrokes in a note take to reach the disk while they come.
bool reportManyPins() {
    // Starts from an empty store and an empty cache, so the first of the launches below is the
    // cold one.
    clearStore();
    clearDisplayCache();
    std::mt19937 random(11);
    std::vector<PinRecord> records;
    for (int i = 0; i < manyNotes + manyPictures; ++i) {
        // Twenty columns 90 apart and fifteen rows 60 apart: pin 45 is in column 5 of row 2, at
        // 470, 140.
        const QPointF at(20 + (i % 20) * 90, 20 + (i / 20) * 60);
        if (i % 2) {
            const QString id = Uuid::newString();
            const std::optional<QByteArray> png =
                Image::encodePng(screenshot(restoredSize, 300 + static_cast<unsigned>(i)));
            if (!png || FileSystem::writeAtomically(PinStore::imagePath(id), *png))
                return false;
            records.push_back(
                PinRecord{id, Kind::image, QRectF(at, QSizeF(restoredSize) * 0.25), 1.0, {}});
        } else {
            records.push_back(PinRecord{Uuid::newString(), Kind::note, QRectF(at, QSizeF(240, 160)),
                                        1.0, sentence(random, 30)});
        }
    }
    if (PinStore::save(records))
        return false;
    // Launches, waits until every window stands and every picture is painted; `meanwhile` runs
    // once the first note is open, while the rest are still coming.
    struct ManyRun {
        double standing = 0; // every window painted
        double painted = 0;  // and every picture
        LaunchCpu cpu;
    };
    // Gives nothing when the pins did not all show or `meanwhile` reported a failure. An empty
    // `meanwhile` skips that step, as the cold and warm launches do.
    const auto launch = [&](std::function<bool(PinApp&, QPlainTextEdit*)> meanwhile) {
        std::optional<ManyRun> run;
        const LaunchCpu before = LaunchCpu::now();
        auto app = std::make_unique<PinApp>(WindowSystem::create());
        const Clock::time_point start = Clock::now();
        StatusMenu tray(*app);
        tray.show();
        ShownWatch watch({});
        watchPinsOf(*app, watch);
        app->launch();
        QPlainTextEdit* note = nullptr;
        // `meanwhile` runs only if a note turned up in time. It runs event loops of its own, and
        // through those the remaining pins keep arriving while it types.
        if (meanwhile && (!processUntil([&] {
                for (PinWindow* pin : app->pins()) {
                    if (!note)
                        note = pin->findChild<QPlainTextEdit*>();
                }
                return note != nullptr;
            }) || !meanwhile(*app, note)))
            return run;
        // All the conditions are needed. The paint of a window may show only a placeholder, so
        // pictures are counted apart, and notes are covered by `windows` alone. The two sizes make
        // sure that no pin is missing.
        const bool shown = processUntil([&] {
            return !app->isRestoring() && app->pins().size() == records.size() &&
                   watch.windows.count() == records.size() &&
                   watch.painted.count() == std::size_t(manyPictures);
        });
        // Taken before the flush below, so unlike in launchOnce() the processor time leaves out
        // work still pending after the last paint.
        if (shown)
            run =
                ManyRun{msBetween(start, watch.windows.latest()),
                        msBetween(start, std::max(watch.windows.latest(), watch.painted.latest())),
                        LaunchCpu::now().since(before)};
        static_cast<void>(app->flushSaves(std::chrono::seconds(30)));
        app.reset();
        settle();
        return run;
    };
    // The first launch fills the cache.
    const std::optional<ManyRun> cold = launch({});
    std::vector<double> warm, warmPainted, warmSelf, warmServer, warmOthers;
    std::vector<double> bare, bareSelf, bareServer, bareOthers;
    // A launch or a floor that fails adds nothing here; its list stays short and the size check
    // below reports it.
    for (int i = 0; i < 3; ++i) {
        // The floor measured between the launches, on the same desktop.
        if (const std::optional<BareWindows> floor = bareWindows(records)) {
            bare.push_back(floor->painted);
            bareSelf.push_back(floor->cpu.self);
            bareServer.push_back(floor->cpu.desktop.server);
            bareOthers.push_back(floor->cpu.desktop.others);
        }
        if (const std::optional<ManyRun> run = launch({})) {
            warm.push_back(run->standing);
            warmPainted.push_back(run->painted);
            warmSelf.push_back(run->cpu.self);
            warmServer.push_back(run->cpu.desktop.server);
            warmOthers.push_back(run->cpu.desktop.others);
        }
    }
    std::optional<Typing> typing;
    // A separate launch, so the keystrokes do not weigh on the warm figures above.
    const bool typed = launch([&](PinApp& app, QPlainTextEdit* note) {
                           // For 50 keys p99() gives the largest value, so a single slow write
                           // decides the goal below.
                           typing = typeInto(app, note, 50);
                           return typing.has_value();
                       }).has_value();
    // `typed` can be true only if `typing` holds a value, which is why it may be dereferenced
    // after this check.
    if (!cold || warm.size() != 3 || bare.size() != 3 || !typed) {
        std::printf("many pins: the restored pins were not all shown\n");
        return false;
    }
    const int pins = manyNotes + manyPictures;
    std::printf("launch with %d notes and %d pictures %dx%d shown at a quarter: every window "
                "standing at %.1f ms with the display cache cold, %s warm; every picture painted "
                "at %.1f ms warm\n",
                manyNotes, manyPictures, restoredSize.width(), restoredSize.height(),
                cold->standing, summary(warm).c_str(), median(warmPainted));
    std::printf("  processor time of a warm launch: Tavrin %.0f ms, X server %.0f ms, window "
                "manager and tray %.0f ms\n",
                median(warmSelf), median(warmServer), median(warmOthers));
    std::printf("  floor, %d bare frameless on-top Qt windows at the same frames, each painting "
                "a ready picture: all painted at %s; processor time: this process %.0f ms, X "
                "server %.0f ms, window manager and tray %.0f ms\n",
                pins, summary(bare).c_str(), median(bareSelf), median(bareServer),
                median(bareOthers));
    std::printf("  keystrokes in a note while the others are restored: to disk p50 %.2f ms, p99 "
                "%.2f ms\n",
                median(typing->durable), p99(typing->durable));
    printGoal("warm: every window of " + std::to_string(pins) + " standing", ms(median(warm)),
              "bare windows " + ms(median(bare)), median(warm) / median(bare),
              ms(manyStandingGoalMs), median(warm) <= manyStandingGoalMs);
    // Nothing was measured to compare with, so the goal itself is the reference, and a ratio above
    // 1 means it was missed.
    printGoal("keystroke to disk while " + std::to_string(pins) + " pins are restored, p99",
              format("%.2f ms", p99(typing->durable)), "the goal " + ms(manyKeystrokeDurableGoalMs),
              p99(typing->durable) / manyKeystrokeDurableGoalMs, ms(manyKeystrokeDurableGoalMs),
              p99(typing->durable) <= manyKeystrokeDurableGoalMs);
    clearStore();
    clearDisplayCache();
    return true;
}

// Ten Pin Screen Area picks of a small area with a note on screen: what stays resident.
bool reportAreaPicks() {
    clearStore();
    auto app = std::make_unique<PinApp>(WindowSystem::create());
    app->newNote(QStringLiteral("in the way"));
    static_cast<void>(app->flushSaves(std::chrono::seconds(10)));
    settle();
    const auto pick = [&] {
        const std::size_t before = app->pins().size();
        app->pinArea();
        // The picker is not taken to be there when pinArea() returns, so the press and release
        // have to wait for it.
        if (!processUntil([&] { return app->areaPicker() != nullptr; }))
            return false;
        // From 100, 100 to 300, 250 is the 200x150 area named in the printed text.
        app->areaPicker()->press({100, 100});
        app->areaPicker()->release({300, 250});
        // Waits for the new pin and also for the picker to go, or the next pick might find the old
        // picker and press on that.
        const bool pinned = processUntil(
            [&] { return app->pins().size() == before + 1 && app->areaPicker() == nullptr; });
        // Waits out the writing of the picture, so memory in use only for that is not in the
        // reading after the pick.
        static_cast<void>(app->flushSaves(std::chrono::seconds(10)));
        settle();
        return pinned;
    };
    // Read with the application running and its note saved, so the difference at the end is due to
    // the picks alone.
    const double before = resident().total;
    std::vector<double> after;
    for (int i = 0; i < areaPicks; ++i) {
        if (!pick()) {
            std::printf("area picks: the area was not pinned\n");
            return false;
        }
        const Resident now = resident();
        after.push_back(now.total);
        std::printf("  after pick %d: resident %.1f MiB (anonymous %.1f, shared %.1f)\n", i + 1,
                    now.total, now.anonymous, now.shared);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // size() is in device-independent pixels: a screen of 1920x1080 at a ratio of 2 has 3840x2160
    // real ones.
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    std::printf("Pin Screen Area on a %dx%d screen, %d picks of 200x150 with a note on screen: "
                "resident %.1f MiB before, %.1f MiB after the first, %.1f MiB after the last\n",
                pixels.width(), pixels.height(), areaPicks, before, after.front(), after.back());
    const double grown = after.back() - before;
    printGoal("resident memory after " + std::to_string(areaPicks) + " Pin Screen Area picks",
              format("%.1f MiB", after.back()), format("before %.1f MiB", before),
              after.back() / before, format("<= before + %.0f MiB", areaGoalMiB),
              grown <= areaGoalMiB);
    app.reset();
    settle();
    clearStore();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The store settles its folder on first use, so the environment must be set before that.
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QByteArray base = QFile::encodeName(root.path());
    // Moving HOME would hide the X authority file of a real session.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY") && !qEnvironmentVariableIsEmpty("HOME"))
        qputenv("XAUTHORITY", qgetenv("HOME") + "/.Xauthority");
    qputenv("HOME", base + "/home");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    // Worked out this early because the folders must be set before the application object exists;
    // the child's own work starts only after the common set-up.
    const bool memoryRun = argc > 1 && qstrcmp(argv[1], "--memory-child") == 0;
    if (memoryRun) {
        // Replaces the two folders just set with the parent's. HOME and the config folder stay in
        // the child's own temporary directory.
        qputenv("XDG_DATA_HOME", qgetenv("TAVRIN_BENCH_DATA"));
        qputenv("XDG_CACHE_HOME", qgetenv("TAVRIN_BENCH_CACHE"));
    }
    // A folder already set in the environment wins over the one the build supplies.
    if (qEnvironmentVariableIsEmpty("TAVRIN_BUNDLE_DIR"))
        qputenv("TAVRIN_BUNDLE_DIR", TAVRIN_BENCH_BUNDLE_DIR);

    // Must come before the QApplication below, whose constructor loads the platform plug-in and so
    // settles the choice for good.
    DisplayServer::preferX11();
    // Asked in advance because Qt ends the process by itself when it cannot load a platform, and
    // then no clear message or exit code of our own would come out.
    if (const std::optional<QString> reason = DisplayServer::unavailableReason()) {
        std::fprintf(stderr, "pin_app_bench: %s\n", qPrintable(*reason));
        return 1;
    }
    const Clock::time_point started = Clock::now();
    QApplication app(argc, argv);
    const double startup = msBetween(started, Clock::now());
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    // Windows come and go between runs. Otherwise closing the last one would ask the application
    // to quit and could end a later event loop early.
    QApplication::setQuitOnLastWindowClosed(false);
    DialogTranslator::install(DialogTranslator::startupCode());
    Image::allowLargeImages();
    Settings::set(QStringLiteral("welcomed"), true);
    if (memoryRun)
        return memoryChild();
    // The launch figures alone, for comparing changes to the restore.
    if (argc > 1 && qstrcmp(argv[1], "--launch") == 0)
        return reportLaunch() ? 0 : 1;
    if (argc > 1 && qstrcmp(argv[1], "--memory") == 0)
        return reportMemory() ? 0 : 1;
    if (argc > 1 && qstrcmp(argv[1], "--many") == 0)
        return reportManyPins() ? 0 : 1;
    // Run on a 4K screen by scripts/bench.sh.
    if (argc > 1 && qstrcmp(argv[1], "--area") == 0)
        return reportAreaPicks() ? 0 : 1;
    std::printf("platform %s, files under %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(root.path()));
    // For scale: the process start-up that comes before any launch figure below.
    std::printf("QApplication construction: %.1f ms\n", startup);

    const QImage pixels = screenshot(pinnedSize, 1);
    const QByteArray png = clipboardPng(pixels);
    std::printf("pinned picture: %dx%d, %.1f MB as clipboard PNG\n", pixels.width(),
                pixels.height(), png.size() / 1e6);

    // The first window of a process also pays for fonts, styles and platform set-up.
    const std::optional<PinRun> first = pinOnce([&] { return Image(pixels); });
    if (!first) {
        std::printf("pinImage: the first pin was not shown\n");
        return 1;
    }
    std::printf("first pin of the process, shown after %.1f ms (not counted below)\n",
                first->shown);

    const QByteArray clipboard = clipboardPng(screenshot(clipboardSize, 2));
    const auto reportClipboard = [&] {
        return reportPin(
            "clipboard PNG", clipboardSize, clipboardGoalRatio,
            [&] { return Image::fromData(clipboard).value_or(Image()); },
            [&] { return decodeAloneMs(clipboard); });
    };
    // Stands after the first pin, unlike the other options, so the one-time start-up costs are
    // already paid and do not reach the clipboard figures.
    if (argc > 1 && qstrcmp(argv[1], "--clipboard") == 0)
        return reportClipboard() ? 0 : 1;
    // Each report runs only if the one before it succeeded. The first passes no reference, so its
    // times are printed without a goal.
    const bool ok =
        reportPin("decoded", pinnedSize, shownGoalRatio, [&] { return Image(pixels); }) &&
        reportPin(
            "PNG", pinnedSize, shownGoalRatio,
            [&] { return Image::fromData(png).value_or(Image()); },
            [&] { return decodeAloneMs(png); }) &&
        reportClipboard();
    if (!ok)
        return 1;
    reportPinSteps(pixels, png);
    clearStore();
    if (!reportKeystrokes())
        return 1;
    clearStore();
    if (!reportMemory())
        return 1;
    // The area picks are not part of the whole series; they run only with --area.
    return reportLaunch() && reportManyPins() ? 0 : 1;
}
