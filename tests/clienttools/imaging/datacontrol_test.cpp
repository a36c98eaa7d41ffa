// The clipboard holder's offer on the compositor's own clipboard, for native Wayland programs.
// The test compositor (weston) offers no data-control protocol, so a stand-in compositor of
// the test's own offers one and asks for the text as a pasting Wayland program's compositor does.
#include "datacontrol.h"
#include "testenv.h"
#include "xclipboard.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

namespace {
using namespace Qt::StringLiterals;
using namespace clipboardtest;
namespace dc = orivex::datacontrol;

// A compositor with one seat and the data-control managers of the given families, which keeps
// what a client offers and selects.
class StandInCompositor {
public:
    StandInCompositor(const QString& runtimeDir, const std::vector<const dc::Family*>& families)
        : display_(wl_display_create()) {
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
        socketMade_ = wl_display_add_socket(display_, "orivex-stand-in") == 0;
        qputenv("XDG_RUNTIME_DIR", before);
        wl_global_create(display_, &wl_seat_interface, 1, this,
                         [](wl_client* client, void*, uint32_t version, uint32_t id) {
                             wl_resource_create(client, &wl_seat_interface, int(version), id);
                         });
        for (const dc::Family* family : families) {
            contexts_.push_back(std::make_unique<Context>(Context{this, family}));
            wl_global_create(display_, family->manager, int(family->version), contexts_.back().get(),
                             bindManager);
        }
    }
    ~StandInCompositor() {
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    bool listening() const { return socketMade_; }

    // Handles what clients sent, waiting up to ms for it.
    void dispatch(int ms) {
        wl_event_loop_dispatch(wl_display_get_event_loop(display_), ms);
        wl_display_flush_clients(display_);
    }
    bool waitFor(const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor(
            [&] {
                dispatch(10);
                return done();
            },
            ms);
    }

    // What a pasting program gets for the type: the compositor asks the selection's source.
    std::optional<QByteArray> paste(const char* mimeType) {
        if (!selected)
            return std::nullopt;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return std::nullopt;
        wl_resource_post_event(selected, dc::Send, mimeType, ends[1]);
        wl_display_flush_clients(display_);
        ::close(ends[1]);
        QByteArray got;
        bool ended = false;
        waitFor(
            [&] {
                char chunk[256];
                const auto read = ::read(ends[0], chunk, sizeof(chunk));
                if (read > 0)
                    got.append(chunk, read);
                ended = read == 0;
                return ended;
            },
            5000);
        ::close(ends[0]);
        return ended ? std::optional(got) : std::nullopt;
    }
    // Another program copies: the selection's source is told it is no longer the selection.
    void copyElsewhere() {
        if (selected)
            wl_resource_post_event(selected, dc::Cancelled);
        wl_display_flush_clients(display_);
    }

    QStringList offered;
    QString managerBound;
    wl_resource* selected = nullptr;

    // What each data-control object of the stand-in belongs to.
    struct Context {
        StandInCompositor* self;
        const dc::Family* family;
    };

private:
    static void bindManager(wl_client* client, void* data, uint32_t version, uint32_t id);

    wl_display* display_;
    bool socketMade_ = false;
    std::vector<std::unique_ptr<Context>> contexts_;
};

// The requests of the data-control objects, in protocol order.
StandInCompositor::Context* context(wl_resource* resource) {
    return static_cast<StandInCompositor::Context*>(wl_resource_get_user_data(resource));
}
void destroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}
struct SourceRequests {
    void (*offer)(wl_client*, wl_resource*, const char*);
    void (*destroy)(wl_client*, wl_resource*);
};
const SourceRequests kSource{[](wl_client*, wl_resource* source, const char* type) {
                                 context(source)->self->offered << QString::fromUtf8(type);
                             },
                             destroyResource};
struct DeviceRequests {
    void (*setSelection)(wl_client*, wl_resource*, wl_resource*);
    void (*destroy)(wl_client*, wl_resource*);
    void (*setPrimarySelection)(wl_client*, wl_resource*, wl_resource*);
};
const DeviceRequests kDevice{
    [](wl_client*, wl_resource* device, wl_resource* source) { context(device)->self->selected = source; },
    destroyResource, [](wl_client*, wl_resource*, wl_resource*) {}};
struct ManagerRequests {
    void (*createDataSource)(wl_client*, wl_resource*, uint32_t);
    void (*getDataDevice)(wl_client*, wl_resource*, uint32_t, wl_resource*);
    void (*destroy)(wl_client*, wl_resource*);
};
const ManagerRequests kManager{
    [](wl_client* client, wl_resource* manager, uint32_t id) {
        StandInCompositor::Context* at = context(manager);
        wl_resource* source =
            wl_resource_create(client, at->family->source, wl_resource_get_version(manager), id);
        wl_resource_set_implementation(source, &kSource, at, [](wl_resource* gone) {
            if (context(gone)->self->selected == gone)
                context(gone)->self->selected = nullptr;
        });
    },
    [](wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
        StandInCompositor::Context* at = context(manager);
        wl_resource* device =
            wl_resource_create(client, at->family->device, wl_resource_get_version(manager), id);
        wl_resource_set_implementation(device, &kDevice, at, nullptr);
    },
    destroyResource};

void StandInCompositor::bindManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* at = static_cast<Context*>(data);
    wl_resource* manager = wl_resource_create(client, at->family->manager, int(version), id);
    wl_resource_set_implementation(manager, &kManager, at, nullptr);
    at->self->managerBound = QString::fromLatin1(at->family->manager->name);
}

TEST(DataControlOfferTest, TheTextIsOfferedOnTheCompositorsClipboardWhereItOffersDataControl) {
    ORIVEX_REQUIRE_SERVICE(display, "ORIVEX_TEST_DISPLAY", "Xvfb");
    const QString text = u"$$DFWIN$$ OPEN -n\"Zoë, Ann\" -c\"77\" -r -a"_s;
    const struct {
        std::vector<const dc::Family*> families;
        QString used;
    } cases[] = {
        {{&dc::wlrFamily()}, u"zwlr_data_control_manager_v1"_s},
        // The standard protocol where the compositor offers both.
        {{&dc::wlrFamily(), &dc::extFamily()}, u"ext_data_control_manager_v1"_s},
    };
    const QString holderPath =
        QFileInfo(QStringLiteral(OVCLIENTTOOLS_EXE)).absolutePath() + u"/ovclipboardholder"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used.toStdString());
        QTemporaryDir runtime;
        StandInCompositor compositor(runtime.path(), c.families);
        ASSERT_TRUE(compositor.listening());
        QProcessEnvironment env = sessionWith(display, u"orivex-stand-in"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        env.insert(u"ORIVEX_CLIPBOARD_TEXT"_s, text);
        QProcess holder;
        holder.setProcessEnvironment(env);
        holder.start(holderPath);
        // The starter answers once the X clipboard is taken; the Wayland offer follows.
        ASSERT_TRUE(holder.waitForFinished(20000));
        ASSERT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().constData();
        ASSERT_TRUE(compositor.waitFor([&] { return compositor.selected != nullptr; }, 10000));
        EXPECT_EQ(compositor.managerBound, c.used);
        EXPECT_EQ(compositor.offered, (QStringList{u"text/plain;charset=utf-8"_s, u"text/plain"_s,
                                                   u"UTF8_STRING"_s, u"STRING"_s, u"TEXT"_s}));
        EXPECT_EQ(compositor.paste("text/plain;charset=utf-8"), text.toUtf8());
        EXPECT_EQ(compositor.paste("STRING"), text.toLatin1());
        // The X clipboard is served as well, for the programs under Wine.
        Paster wine(display);
        EXPECT_EQ(wine.paste(), text);
        // A copy in a native Wayland program ends the holder, so that a Wine program does not
        // paste the old text.
        compositor.copyElsewhere();
        EXPECT_TRUE(compositor.waitFor([] { return holdersRunning() == 0; }, 10000));
    }
}

} // namespace
