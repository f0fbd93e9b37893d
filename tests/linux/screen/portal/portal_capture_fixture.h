#pragma once
// A PortalCapture opened on a node of the test's PipeWire daemon (pipewire_test_daemon.h): the
// mock portal (portal_test_support.h) hands over a connection to the daemon and the node, as
// the desktop portal hands over the compositor's screen cast, and the test links the node to
// the capture's stream while the capture waits for its first format.

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/linux/screen/portal/pipewire_stream.h"
#include "platform/linux/screen/portal/portal_capture.h"
#include "tests/linux/screen/portal/pipewire_test_daemon.h"
#include "tests/linux/screen/portal/portal_test_support.h"
#include "tests/support/temp_folder.h"

namespace halo::testing {

class PortalCastTest : public PipeWireTest {
  protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        EnsureQtApplication();
        if (!bus_.Running()) {
            GTEST_SKIP() << "cannot start a private D-Bus daemon (dbus-daemon)";
        }
    }

    // Starts the mock portal offering the node named `name`, with more of the mock's parameters
    // (JSON members, each after a comma) in `extraParameters`.
    void OfferNode(const std::string& name, const std::string& extraParameters = "") {
        producerName_ = name;
        linux_layer::PipeWireStream finder;  // only to learn the node's id
        linux_layer::PipeWireTarget target;
        target.nodeName = name;
        ASSERT_NO_THROW(finder.Open(target, kPatience));
        const std::uint32_t node = finder.NodeId();
        finder.Close();
        ASSERT_TRUE(bus_.StartPortal("{\"node_id\": " + std::to_string(node) +
                                     ", \"pipewire_socket\": \"" + daemon_->Socket().string() +
                                     "\"" + extraParameters + "}"));
    }

    linux_layer::PortalCaptureOptions Options() const {
        linux_layer::PortalCaptureOptions options;
        options.portal.settingsFolder = settings_.Path();
        options.portal.busAddress = bus_.Address();
        options.portal.callTimeout = std::chrono::seconds(10);
        options.portal.consentTimeout = std::chrono::seconds(10);
        options.formatTimeout = kPatience;
        return options;
    }

    // As a tick sees the source: whether it is lost once it judged why its cast ended.
    static bool Judged(linux_layer::PortalCapture& capture) {
        return capture.AdvanceRecovery() == halovane::Recovery::None && capture.Lost();
    }

    // Waits (running the event loop) for a frame newer than the first `after`.
    static bool WaitForFrames(const linux_layer::PortalCapture& capture, std::uint64_t after) {
        return ProcessEventsUntil([&] { return capture.Stream().FrameCount() > after; }, kPatience);
    }

    // Opens `capture`, linking its stream to the producer while Open waits for the format.
    void OpenLinked(linux_layer::PortalCapture& capture) {
        Linked([&] { ASSERT_NO_THROW(capture.Open()); });
    }
    // Runs `start` (which waits for the cast's first format) while the producer is linked to
    // the stream it makes.
    template <typename Start>
    void Linked(Start&& start) {
        QTimer linker;
        bool linked = false;
        QObject::connect(&linker, &QTimer::timeout,
                         [&] { linked = linked || TryLink(producerName_); });
        linker.start(100);
        start();
        EXPECT_TRUE(linked);
    }

    MockPortalBus bus_;
    TempFolder settings_;
    std::string producerName_;
};

}  // namespace halo::testing
