// The capture contract (tests/support/capture_contract.h) against PortalCapture, reached through
// the mock portal on the test's own PipeWire node (pipewire_test_producer.h), which sends each
// picture as BGRx: once without video damage, and once with damage that covers exactly what
// changed since the picture before, so that only the zones it touches are copied again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/linux/screen/portal/portal_capture.h"
#include "tests/linux/screen/portal/pipewire_test_producer.h"
#include "tests/linux/screen/portal/portal_capture_fixture.h"
#include "tests/support/capture_contract.h"

namespace halo::testing {
namespace {

using halo::linux_layer::PortalCapture;

// The smallest rectangle holding every pixel in which two pictures differ; none when they are
// the same.
std::optional<DamageRect> Difference(const ContractPicture& before, const ContractPicture& after) {
    int left = kContractWidth, top = kContractHeight, right = -1, bottom = -1;
    for (int y = 0; y < kContractHeight; ++y) {
        for (int x = 0; x < kContractWidth; ++x) {
            if (before[y * kContractWidth + x] != after[y * kContractWidth + x]) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    return DamageRect{left, top, static_cast<std::uint32_t>(right - left + 1),
                      static_cast<std::uint32_t>(bottom - top + 1)};
}

class PortalContractScreen : public ContractScreen {
  public:
    PortalContractScreen(PortalCapture& capture, TestProducer& producer)
        : capture_(capture), producer_(producer) {}

    halovane::ScreenCapture& Capture() override { return capture_; }
    // Show returns once the stream holds the picture: the next tick pins it.
    bool ReadsAtTheTick() const override { return true; }

    // Sends the picture and waits until the stream holds it. The first buffers of a new link can
    // be lost while the link is still being made: the picture goes again until one arrives.
    void Show(const ContractPicture& picture) override {
        ProducerFrame frame;
        frame.picture = [&picture](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t rgb = picture[y * kContractWidth + x];
            return Colour{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb >> 16)};
        };
        // The first picture changes the whole screen. Without a difference the list stays
        // empty, which says that anything may have changed.
        const std::optional<DamageRect> changed =
            previous_.empty() ? DamageRect{0, 0, kContractWidth, kContractHeight}
                              : Difference(previous_, picture);
        if (changed) {
            frame.damage.push_back(*changed);
        }
        previous_ = picture;
        const linux_layer::PipeWireStream& stream = capture_.Stream();
        const std::uint64_t before = stream.FrameCount();
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        do {
            ASSERT_TRUE(producer_.Send(frame)) << "no free buffer to send";
        } while (!stream.WaitForFrame(before, std::chrono::milliseconds(500)) &&
                 std::chrono::steady_clock::now() < deadline);
        ASSERT_GT(stream.FrameCount(), before) << stream.EndReason();
    }

  private:
    PortalCapture& capture_;
    TestProducer& producer_;
    ContractPicture previous_;
};

// With or without video damage, and the scene.
class PortalCaptureContractTest
    : public PortalCastTest,
      public ::testing::WithParamInterface<std::tuple<bool, ContractScene>> {
  protected:
    // Starts the test's node, sending damage or not, and the mock portal that offers it.
    void StartCast(bool damage) {
        const std::string name = NewName();
        producer_ = std::make_unique<TestProducer>(ProducerShape{
            name, "BGRx", kContractWidth, kContractHeight, 4 * kContractWidth, 0, damage});
        ASSERT_EQ(producer_->Problem(), "");
        ASSERT_NO_FATAL_FAILURE(OfferNode(name));
    }

    std::unique_ptr<TestProducer> producer_;
};

TEST_P(PortalCaptureContractTest, EveryZoneOfEveryTickShowsOnePaintedPicture) {
    ASSERT_NO_FATAL_FAILURE(StartCast(std::get<0>(GetParam())));
    PortalCapture capture(Options());
    ASSERT_NO_FATAL_FAILURE(OpenLinked(capture));
    ASSERT_FALSE(capture.Lost()) << capture.LostText();
    ASSERT_EQ(capture.Size().width, static_cast<std::uint32_t>(kContractWidth));
    ASSERT_EQ(capture.Size().height, static_cast<std::uint32_t>(kContractHeight));
    PortalContractScreen screen(capture, *producer_);
    ContractRun(screen).Run(std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, PortalCaptureContractTest,
    ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(kContractScenes)),
    [](const ::testing::TestParamInfo<std::tuple<bool, ContractScene>>& tested) {
        return std::string(std::get<0>(tested.param) ? "Damage_" : "NoDamage_") +
               std::get<1>(tested.param).name;
    });

}  // namespace
}  // namespace halo::testing
