/*
 * Drives the tray item and its menu over a real session bus, the way a desktop panel would. The
 * fixture puts a watcher on the bus from its own thread and connection, then launches the
 * application with a StatusMenu. The name the item registers with the watcher tells Panel whom to
 * call, and the test goes from the item's properties to the menu path, the layout, an opening and
 * a click. The application and Panel share the main thread, so each wait has to keep its event
 * loop turning. The watcher must own its name before the tray is made, and teardown runs the other
 * way round.
 */
#include "app/PinApp.h"
#include "app/StatusMenu.h"
#include "lang/Lang.h"
#include "pins/PinWindow.h"
#include "platform/Settings.h"
#include "tests/app/TavrinOverFakeKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// An upper bound in milliseconds for a single wait, not a delay: qWaitFor returns as soon as its
// condition holds, so only a failing run takes this long.
constexpr int WaitMs = 10000;
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Stands in for the panel's StatusNotifierWatcher: it takes the items that register. It answers
// on a connection and a thread of its own, since Qt asks it questions while waiting for the
// answer.
class StandInWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        // The test polls from the main thread while registrations arrive on the watcher's thread.
        // The list is returned by value, so the caller's copy needs no lock.
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }

public slots:
    // The slot's name is the D-Bus method name that items call, so renaming it breaks
    // registration. The string kept here is later used as the destination of Panel's calls.
    void RegisterStatusNotifierItem(const QString& service) {
        const QMutexLocker lock(&m_mutex);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// Counts the menu's announcements that its layout changed.
class LayoutUpdates final : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    // The parameter types must match both the signal's D-Bus signature and the SLOT() text in the
    // test, or the connection fails at run time, not at compile time.
    void updated(uint, int) { ++count; }
};

// One item of the menu's layout as a dbusmenu client reads it.
struct MenuItem {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuItem> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    // A dbusmenu item leaves out properties that have their default value, so a missing "visible"
    // means true.
    bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
};

// Reads one (id, properties, children) structure. The argument is a cursor that moves with each
// extraction, so the reads must follow the wire order. Children arrive as variants that each wrap
// the same structure, hence the unwrapping and the recursion; an item without children ends the
// loop at once.
MenuItem readItem(const QDBusArgument& argument) {
    MenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.push_back(readItem(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

// Every item as "id label", submenus included, by id.
QStringList describe(const MenuItem& root) {
    // The map sorts by id, so two layouts with the same items in a different order describe alike.
    // The root itself is left out, and a repeated id would keep only the label read last.
    std::map<int, QString> labels;
    // A lambda cannot name itself, so it is handed itself as the first argument to recurse into
    // submenus.
    const auto collect = [&labels](const auto& self, const MenuItem& item) -> void {
        for (const MenuItem& child : item.children) {
            labels[child.id] = child.label();
            self(self, child);
        }
    };
    collect(collect, root);
    QStringList items;
    for (const auto& [id, label] : labels)
        items << QStringLiteral("%1 %2").arg(id).arg(label);
    return items;
}

// Searches depth first, an item before its submenu, and gives the first exact match or null. The
// pointer leads into the tree passed in, so that tree must outlive it.
const MenuItem* find(const MenuItem& item, const QString& label) {
    for (const MenuItem& child : item.children) {
        if (child.label() == label)
            return &child;
        if (const MenuItem* found = find(child, label))
            return found;
    }
    return nullptr;
}

struct Layout {
    uint revision = 0;
    MenuItem root;
    QStringList items; // as describe() gives them
};

// A panel's side of the bus: it calls without blocking, since the item answers on this thread.
class Panel {
public:
    explicit Panel(QString item) : m_item(std::move(item)) {}

    std::optional<QDBusMessage> call(const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_item, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message);
        // Waiting this way runs the event loop, which lets the tray item handle the call and send
        // its answer. A timeout gives nothing and records no failure here, while an error reply
        // records one; callers have to check the result in both cases.
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, WaitMs))
            return std::nullopt;
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
            return std::nullopt;
        }
        return reply;
    }
    QVariant itemProperty(const QString& name) {
        const auto reply =
            call(QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), name});
        // Properties.Get wraps its value in a variant, which is taken off here. A failed call
        // gives an invalid QVariant, which turns into an empty string or path in the checks that
        // follow.
        return reply ? reply->arguments().value(0).value<QDBusVariant>().variant() : QVariant();
    }
    std::optional<Layout> layout(const QString& menuPath) {
        // Parent 0 is the root, depth -1 asks for the whole tree, and the empty list asks for all
        // properties. The reply holds the revision and then the root item.
        const auto reply =
            call(menuPath, menuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (!reply || reply->arguments().size() != 2)
            return std::nullopt;
        Layout layout;
        layout.revision = reply->arguments()[0].toUInt();
        layout.root = readItem(reply->arguments()[1].value<QDBusArgument>());
        layout.items = describe(layout.root);
        return layout;
    }
    QDBusConnection& bus() { return m_bus; }
    const QString& item() const { return m_item; }

private:
    QString m_item;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

class TrayOverDBus : public ::testing::Test, public TavrinOverFakeKeys {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "Qt offers the D-Bus tray with the xcb platform only";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService))
            << "the test's own bus has no panel";
        // The watcher comes first: Qt decides once whether the tray speaks D-Bus.
        m_thread.start();
        // Calls to an exported object are delivered in the thread it lives in, so the move is what
        // lets the watcher answer while the main thread is blocked.
        watcher.moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("stand-in watcher"));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllProperties));
        // The name is claimed after the object is registered, so nobody who sees the service
        // appear can find it without its object.
        ASSERT_TRUE(bus.registerService(watcherService));

        Settings::set("welcomed", true);
        // The test looks menu items up by their Vietnamese labels, so the language is fixed before
        // the menu is built.
        Lang::shared().setChoice(AppLanguage::vi);
        start({}, [this](PinApp& started) {
            tray = std::make_unique<StatusMenu>(started);
            tray->show();
        });
        turn();
    }
    // This also runs after a skipped SetUp, when nothing was started: stop() copes with empty
    // pointers, and waiting for a thread that never ran returns at once. The wait matters
    // otherwise, since destroying a running QThread aborts the program.
    void TearDown() override {
        stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in watcher"));
        m_thread.quit();
        m_thread.wait();
    }
    // The menu was built over the controller, so it goes before the controller does. start() calls
    // this too, at first with no tray to reset.
    void stop() override {
        tray.reset();
        TavrinOverFakeKeys::stop();
    }

    StandInWatcher watcher;
    std::unique_ptr<StatusMenu> tray;

private:
    QThread m_thread;
};

TEST_F(TrayOverDBus, APanelReadsTheItemAndUsesTheMenuByStableIds) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !watcher.items().isEmpty(); }, WaitMs))
        << "the item registers with the watcher";
    Panel panel(watcher.items().first());

    EXPECT_EQ(panel.itemProperty(QStringLiteral("IconName")).toString(), "tavrin")
        << "the icon the package installs in the icon theme";
    // The tooltip is an icon name, a list of pixmaps, a title and a description. The pixmaps are
    // read only to move the cursor on to the title.
    const QDBusArgument toolTip =
        panel.itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString toolTipIcon;
    QString toolTipTitle;
    toolTip.beginStructure();
    toolTip >> toolTipIcon;
    toolTip.beginArray();
    while (!toolTip.atEnd()) {
        toolTip.beginStructure();
        int width = 0;
        int height = 0;
        QByteArray pixels;
        toolTip >> width >> height >> pixels;
        toolTip.endStructure();
    }
    toolTip.endArray();
    toolTip >> toolTipTitle;
    toolTip.endStructure();
    EXPECT_EQ(toolTipTitle, "Tavrin");
    const QString menuPath =
        panel.itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());

    const std::optional<Layout> before = panel.layout(menuPath);
    ASSERT_TRUE(before);
    const MenuItem* newNote = find(before->root, "Ghi chú nổi mới");
    ASSERT_TRUE(newNote) << "the menu as the panel reads it";
    // Kept from before the opening on purpose: the click below uses this id after AboutToShow.
    const int newNoteId = newNote->id;
    const MenuItem* closeAll = find(before->root, "Đóng tất cả ghim (0)");
    ASSERT_TRUE(closeAll);
    // The hidden item is still part of the layout, so its id can be compared once a pin makes it
    // visible.
    EXPECT_FALSE(closeAll->visible()) << "no pins yet";
    const int closeAllId = closeAll->id;

    LayoutUpdates updates;
    // Connected before AboutToShow is called, so that announcements made during the opening are
    // counted.
    ASSERT_TRUE(panel.bus().connect(panel.item(), menuPath, menuInterface,
                                    QStringLiteral("LayoutUpdated"), &updates,
                                    SLOT(updated(uint, int))));
    const auto shown = panel.call(menuPath, menuInterface, QStringLiteral("AboutToShow"), {0});
    ASSERT_TRUE(shown);
    const bool updateNeeded = shown->arguments().value(0).toBool();
    // Read after the answer: what the opening changed has been announced by then.
    const std::optional<Layout> after = panel.layout(menuPath);
    ASSERT_TRUE(after);
    // Any one sign counts as a change: a new revision, other ids or labels, or an announcement.
    const bool layoutChanged =
        after->revision != before->revision || after->items != before->items || updates.count;
    EXPECT_EQ(updateNeeded, layoutChanged)
        << "the answer to AboutToShow says whether the layout changed; " << updates.count
        << " layout changes, revision " << before->revision << " then " << after->revision;
    EXPECT_EQ(after->items, before->items) << "the same items under the same ids";

    // A panel that did not read the layout again clicks an id it had before the opening.
    const auto clicked = panel.call(
        menuPath, menuInterface, QStringLiteral("Event"),
        {newNoteId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    ASSERT_TRUE(clicked);
    // Runs what the click may have queued, so that the pin exists before it is counted.
    turn();
    EXPECT_EQ(app->pins().size(), 1u) << "the click on the earlier id opened a note";

    // The state changed: the items follow in place, under the same ids.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The layout is read afresh on each poll; `item` points into `now`, so it is used only
            // inside this lambda.
            const std::optional<Layout> now = panel.layout(menuPath);
            const MenuItem* item = now ? find(now->root, "Đóng tất cả ghim (1)") : nullptr;
            return item && item->visible() && item->id == closeAllId;
        },
        WaitMs))
        << "Close All Pins shows, under its id";
    const std::optional<Layout> later = panel.layout(menuPath);
    ASSERT_TRUE(later);
    // Keeps the ids and drops the labels, since the count in a label has changed: "12 Đóng tất cả
    // ghim (1)" becomes "12".
    const auto ids = [](const QStringList& items) {
        QStringList numbers;
        for (const QString& item : items)
            numbers << item.section(u' ', 0, 0);
        return numbers;
    };
    EXPECT_EQ(ids(later->items), ids(before->items));
}

} // namespace

#include "TrayOverDBusDesktopTest.moc"
