// The capture contract (tests/support/capture_contract.h) against the picture screen of
// tools/fakes: the reference the real sources are held to.

#include <gtest/gtest.h>

#include "tests/support/capture_contract.h"
#include "tools/fakes/picture_screen.h"

namespace halo::testing {
namespace {

// Adapts PictureScreen to the ContractScreen interface that ContractRun drives. The screen is
// opened at construction, Show forwards each contract picture, and ReadsAtTheTick returns true.
class FakeContractScreen : public ContractScreen {
  public:
    FakeContractScreen() { screen_.Open(); }
    halovane::ScreenCapture& Capture() override { return screen_; }
    void Show(const ContractPicture& picture) override { screen_.Show(picture); }
    bool ReadsAtTheTick() const override { return true; }

  private:
    halovane::PictureScreen screen_{kContractWidth, kContractHeight};
};

class PictureScreenContractTest : public ::testing::TestWithParam<ContractScene> {};

// Each scene runs on a freshly constructed and opened screen.
TEST_P(PictureScreenContractTest, EveryZoneOfEveryTickShowsOnePaintedPicture) {
    FakeContractScreen screen;
    ContractRun(screen).Run(GetParam());
}

// gtest names each instantiation after the scene's name, so those names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, PictureScreenContractTest, ::testing::ValuesIn(kContractScenes),
                         [](const ::testing::TestParamInfo<ContractScene>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace halo::testing
