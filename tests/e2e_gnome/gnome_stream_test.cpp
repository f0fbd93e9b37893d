// PipeWireStream against the screen cast of a real GNOME desktop (headless mutter, started by
// gnome_session.py run-with-cast, which also starts the cast through mutter's own interface in
// its metadata pointer mode): the format GNOME offers is agreed on, a still screen gives one
// buffer and nothing after it, so every later copy reads nothing, and moving the pointer over the
// zones never puts it into their pictures.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/screen/portal/pipewire_stream.h"
#include "tests/support/qt_test_support.h"

namespace {

using halo::linux_layer::PipeWireStream;
using halo::linux_layer::PipeWireTarget;

constexpr auto kPatience = std::chrono::seconds(10);
// The halves gnome_session.py paints, as blue, green, red.
constexpr std::uint8_t kLeft[3] = {0x40, 0x80, 0xC0};
constexpr std::uint8_t kRight[3] = {0x40, 0x30, 0x20};

// A zone's copy: 4 bytes a pixel.
struct Zone {
    std::uint32_t x, y;
    std::uint16_t width, height;
    std::vector<std::uint8_t> pixels;
    Zone(std::uint32_t zx, std::uint32_t zy, std::uint16_t w, std::uint16_t h)
        : x(zx), y(zy), width(w), height(h), pixels(4u * w * h) {}
    // Every pixel has this blue, green and red.
    bool All(const std::uint8_t (&colour)[3]) const {
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            if (pixels[i] != colour[0] || pixels[i + 1] != colour[1] ||
                pixels[i + 2] != colour[2]) {
                return false;
            }
        }
        return true;
    }
};

// Moves the pointer through mutter's remote desktop, as a mouse would.
class Pointer {
  public:
    Pointer() {
        QDBusMessage create = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService,
            QStringLiteral("CreateSession"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(create);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            session_ = reply.arguments().at(0).value<QDBusObjectPath>().path();
            ok_ = Call(QStringLiteral("Start"), {});
        }
    }
    bool Ok() const { return ok_; }
    bool Move(double dx, double dy) {
        return Call(QStringLiteral("NotifyPointerMotionRelative"), {dx, dy});
    }

  private:
    bool Call(const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, session_, kService + QStringLiteral(".Session"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }
    const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    QString session_;
    bool ok_ = false;
};

class GnomeStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* node = std::getenv("HALO_GNOME_NODE");
        const char* size = std::getenv("HALO_GNOME_SIZE");
        if (node == nullptr || size == nullptr ||
            std::sscanf(size, "%ux%u", &width_, &height_) != 2) {
            GTEST_SKIP() << "not run by gnome_session.py run-with-cast";
        }
        halo::testing::EnsureQtApplication();
        PipeWireTarget target;
        target.nodeId = static_cast<std::uint32_t>(std::strtoul(node, nullptr, 10));
        ASSERT_NO_THROW(stream_.Open(target));
        ASSERT_TRUE(stream_.WaitForFormat(kPatience)) << stream_.EndReason();
        ASSERT_TRUE(stream_.WaitForFrame(0, kPatience)) << stream_.EndReason();
    }

    // A tick: every zone copied as the capture does; whether any of them copied.
    bool Tick(std::vector<Zone>& zones) {
        bool any = false;
        for (std::size_t i = 0; i < zones.size(); ++i) {
            Zone& zone = zones[i];
            any |= stream_.CopyZone(static_cast<int>(i), zone.x, zone.y, zone.width, zone.height,
                                    zone.pixels.data(), 4u * zone.width);
        }
        return any;
    }

    std::vector<Zone> EdgeZones() const {
        const auto w = static_cast<std::uint16_t>(width_ / 10);
        const auto h = static_cast<std::uint16_t>(height_ / 10);
        return {Zone(0, height_ / 3, w, h), Zone(width_ - w, height_ / 3, w, h),
                Zone(width_ / 4, 0, w, h), Zone(3 * width_ / 4, height_ - h, w, h)};
    }

    PipeWireStream stream_;
    unsigned width_ = 0;
    unsigned height_ = 0;
};

TEST_F(GnomeStreamTest, GnomesFormatIsAgreedOnInMemory) {
    const PipeWireStream::Format format = stream_.CurrentFormat();
    EXPECT_STREQ(format.name, "BGRx");
    EXPECT_EQ(format.width, width_);
    EXPECT_EQ(format.height, height_);
}

TEST_F(GnomeStreamTest, AStillScreenIsReadOnceAndThePointerNeverColoursAZone) {
    std::vector<Zone> zones = EdgeZones();
    EXPECT_TRUE(Tick(zones));
    EXPECT_TRUE(zones[0].All(kLeft));
    EXPECT_TRUE(zones[1].All(kRight));
    EXPECT_TRUE(zones[2].All(kLeft));
    EXPECT_TRUE(zones[3].All(kRight));

    // GNOME sends nothing more for a still screen: fifty ticks read nothing.
    const std::uint64_t buffers = stream_.FrameCount();
    for (int tick = 0; tick < 50; ++tick) {
        EXPECT_FALSE(Tick(zones)) << "tick " << tick;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stream_.FrameCount(), buffers);

    // The pointer crosses the zones: whatever GNOME sends meanwhile (a headless mutter draws
    // the pointer itself and sends the whole picture again without it; with a pointer plane it
    // sends pointer-only buffers), no tick sees the pointer in a zone.
    Pointer pointer;
    ASSERT_TRUE(pointer.Ok());
    for (int step = 0; step < 40; ++step) {
        ASSERT_TRUE(pointer.Move(step < 20 ? 48.0 : -48.0, step % 2 == 0 ? 27.0 : -27.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        Tick(zones);
        EXPECT_TRUE(zones[0].All(kLeft) && zones[1].All(kRight) && zones[2].All(kLeft) &&
                    zones[3].All(kRight))
            << "step " << step;
    }
    EXPECT_FALSE(stream_.Ended()) << stream_.EndReason();
}

}  // namespace
