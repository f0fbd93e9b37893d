#pragma once
// A DeviceLink wired to the scripted fake driver and the recording dialogs.

#include <gtest/gtest.h>

#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {

class DeviceLinkTest : public ::testing::Test {
  protected:
    static DialogRecord ErrorBox(std::string text) { return {"Error", std::move(text)}; }

    FakeD2xx driver;
    FakeDialogs dialogs;
    DeviceLink link{driver.Api(), dialogs};
};

}  // namespace halo
