// ScreenCastPortal against a mock desktop portal (screencast_portal_mock.py, a python3-dbusmock
// template) on a private session bus: the four steps and their options, the restore token kept
// in the settings folder, the user's refusal, failed steps, answers that never come, and a
// session that the portal closes or a portal that leaves the bus.

#include "platform/linux/screen/portal/portal_screencast.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/linux/screen/portal/portal_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using halo::linux_layer::ScreenCastOptions;
using halo::linux_layer::ScreenCastPortal;
using halo::testing::MockPortalBus;
using halo::testing::TempFolder;
using Outcome = ScreenCastPortal::Outcome;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because the
// stream's iterator is at its end from the start.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test has its own private bus and its own settings folder, so restore tokens written by one
// test never reach another.
class ScreenCastPortalTest : public ::testing::Test {
  protected:
    // The Qt application object is made before anything else, because the bus calls and
    // ProcessEventsUntil run Qt's event loop; without a dbus-daemon the whole test is skipped
    // before its body runs.
    void SetUp() override {
        halo::testing::EnsureQtApplication();
        if (!bus_.Running()) {
            GTEST_SKIP() << "cannot start a private D-Bus daemon (dbus-daemon)";
        }
    }

    // Starts the mock with `parameters` (JSON) and checks it is there.
    void StartPortal(const std::string& parameters = "{}") {
        // The mock is started by each test rather than in SetUp, so every test picks its own
        // parameters and one test can run with no portal on the bus at all.
        ASSERT_TRUE(bus_.StartPortal(parameters)) << "the mock portal did not come up";
    }

    // Both timeouts are ten seconds, well beyond what the mock needs to answer; tests of waits
    // that never end shorten consentTimeout themselves.
    ScreenCastOptions Options() const {
        ScreenCastOptions options;
        options.settingsFolder = settings_.Path();
        options.busAddress = bus_.Address();
        options.callTimeout = std::chrono::seconds(10);
        options.consentTimeout = std::chrono::seconds(10);
        return options;
    }

    // The token file's name comes from ScreenCastPortal itself, so these tests look where the
    // portal writes.
    std::filesystem::path TokenFile() const {
        return settings_.Path() / ScreenCastPortal::kRestoreTokenFile;
    }

    MockPortalBus bus_;
    TempFolder settings_;
};

TEST_F(ScreenCastPortalTest, AStartedCastGivesTheStreamAndKeepsTheTokenForTheNextRun) {
    StartPortal(R"({"node_id": 77, "width": 1280, "height": 720})");
    {
        ScreenCastPortal portal;
        ASSERT_EQ(portal.Begin(Options()), Outcome::Started) << portal.Text();
        EXPECT_EQ(portal.GetStream().nodeId, 77u);
        EXPECT_EQ(portal.GetStream().width, 1280);
        EXPECT_EQ(portal.GetStream().height, 720);
        // The descriptor is handed over only once; after that the caller owns it, so the test
        // closes it itself.
        const int fd = portal.TakePipeWireFd();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(portal.TakePipeWireFd(), -1);  // handed over once
        close(fd);
        EXPECT_FALSE(portal.SessionClosed());
    }
    // Checked after the inner scope ends, so the list holds the four steps of the first Begin in
    // the order the portal made them.
    EXPECT_EQ(bus_.Calls(),
              (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
    // One monitor, no pointer, lasting permission; nothing to restore on a first run.
    const QVariantMap first = bus_.SelectOptions();
    EXPECT_EQ(first.value("types").toUInt(), 1u);
    EXPECT_EQ(first.value("multiple").toBool(), false);
    EXPECT_EQ(first.value("cursor_mode").toUInt(), 1u);
    EXPECT_EQ(first.value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(first.contains("restore_token"));
    EXPECT_EQ(ReadFile(TokenFile()), "restore-token-1\n");
    // Zero-initialised so that a failed stat leaves no garbage; the mode is masked with 0777 to
    // compare only the permission bits.
    struct stat status {};
    ASSERT_EQ(stat(TokenFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Ending the portal object closed its session (the call is sent without waiting).
    halo::testing::ProcessEventsUntil([&] { return bus_.SessionCloses() >= 1u; },
                                      std::chrono::seconds(5));
    // The wait above returns as soon as one Close arrives; this then shows that exactly one was
    // sent.
    EXPECT_EQ(bus_.SessionCloses(), 1u);

    // The next run hands the token back and keeps the new one; no temporary file is left.
    ScreenCastPortal again;
    // The earlier portal was destroyed and its session closed, but the token file stays for this
    // second run.
    ASSERT_EQ(again.Begin(Options()), Outcome::Started) << again.Text();
    EXPECT_EQ(bus_.SelectOptions().value("restore_token").toString(), "restore-token-1");
    EXPECT_EQ(ReadFile(TokenFile()), "restore-token-2\n");
    // Exactly one entry, the token file, means the new token replaced the old one without leaving
    // any other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ScreenCastPortalTest, OlderPortalsGetOnlyTheOptionsTheyKnow) {
    // Version 3: cursor modes but no restore tokens; only the embedded pointer is offered.
    StartPortal(R"({"version": 3, "cursor_modes": 2})");
    // A token is written before Begin to show that a version 3 portal is neither sent it nor
    // causes it to be rewritten.
    std::ofstream(TokenFile()) << "stale\n";
    ScreenCastPortal portal;
    ASSERT_EQ(portal.Begin(Options()), Outcome::Started) << portal.Text();
    const QVariantMap options = bus_.SelectOptions();
    EXPECT_EQ(options.value("cursor_mode").toUInt(), 2u);
    EXPECT_FALSE(options.contains("persist_mode"));
    EXPECT_FALSE(options.contains("restore_token"));
    EXPECT_EQ(ReadFile(TokenFile()), "stale\n");
}

TEST_F(ScreenCastPortalTest, AUsedTokenIsDroppedWhenThePortalGivesNoNewOne) {
    // With give_token false the mock answers Start without a new token.
    StartPortal(R"({"give_token": false})");
    std::ofstream(TokenFile()) << "restore-token-old\n";
    ScreenCastPortal portal;
    ASSERT_EQ(portal.Begin(Options()), Outcome::Started) << portal.Text();
    EXPECT_EQ(bus_.SelectOptions().value("restore_token").toString(), "restore-token-old");
    // The token that was sent is not kept for the next run when no new one replaces it.
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
}

TEST_F(ScreenCastPortalTest, TheUsersRefusalIsToldApartFromFailures) {
    // Response 1 at Start must come out as Refused, not as Failed.
    StartPortal(R"({"start_response": 1})");
    ScreenCastPortal portal;
    EXPECT_EQ(portal.Begin(Options()), Outcome::Refused);
    EXPECT_NE(portal.Text().find("Sharing the screen with Halovane was declined"),
              std::string::npos)
        << portal.Text();
    EXPECT_EQ(portal.TakePipeWireFd(), -1);
    // A refused cast writes no token.
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
    halo::testing::ProcessEventsUntil([&] { return bus_.SessionCloses() >= 1u; },
                                      std::chrono::seconds(5));
    // The session made before the refusal is still closed once.
    EXPECT_EQ(bus_.SessionCloses(), 1u);
}

// One failing step: the mock's parameters for it and a part of the text the user must see.
struct FailureCase {
    const char* name;
    const char* parameters;
    // The name becomes the test's suffix through the name generator at the instantiation, so it
    // must be a valid test name.
    const char* expected;  // part of the text
};

class ScreenCastPortalFailureTest : public ScreenCastPortalTest,
                                    public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScreenCastPortalFailureTest, AFailedStepEndsWithATextForTheUser) {
    StartPortal(GetParam().parameters);
    ScreenCastOptions options = Options();
    // With the consent wait cut to one second, the unanswered Start fails fast; the eight-second
    // bound below would catch a wait that ran on the ten-second call timeout instead.
    options.consentTimeout = std::chrono::seconds(1);
    ScreenCastPortal portal;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(portal.Begin(options), Outcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8));
    // Every failure carries the same opening sentence, and each step adds its own part after it.
    EXPECT_NE(portal.Text().find("Halovane cannot read the screen of this Wayland session"),
              std::string::npos);
    EXPECT_NE(portal.Text().find(GetParam().expected), std::string::npos) << portal.Text();
    EXPECT_EQ(portal.TakePipeWireFd(), -1);
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
}

// Each case makes one step of the mock fail: an error response at one of the first three steps, a
// Start that is never answered, or a session closed by the portal during Start.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScreenCastPortalFailureTest,
    ::testing::Values(
        FailureCase{"CreateSession", R"({"create_response": 2})",
                    "could not create a screen-cast session (response 2)"},
        FailureCase{"SelectSources", R"({"select_response": 2})",
                    "could not select the screen to share (response 2)"},
        FailureCase{"Start", R"({"start_response": 2})",
                    "could not start sharing the screen (response 2)"},
        FailureCase{"NoAnswer", R"({"start_response": -1})",
                    "did not start sharing the screen within 1 second"},
        FailureCase{"ClosedDuringStart", R"({"close_on_start": true})",
                    "closed the screen-cast session while it was to start sharing the screen"}),
    [](const ::testing::TestParamInfo<FailureCase>& entry) { return entry.param.name; });

// No mock is started here, so the portal's name has no owner on the bus.
TEST_F(ScreenCastPortalTest, WithoutAPortalOnTheBusTheTextSaysSo) {
    ScreenCastPortal portal;
    EXPECT_EQ(portal.Begin(Options()), Outcome::Failed);
    EXPECT_NE(portal.Text().find("there is no desktop portal (org.freedesktop.portal.Desktop)"),
              std::string::npos)
        << portal.Text();
}

TEST_F(ScreenCastPortalTest, APortalThatLeavesWhileTheUserIsAskedEndsTheWait) {
    StartPortal(R"({"start_response": -1})");
    // The mock leaves 1.5 seconds in, while Start is still unanswered; the timer fires from the
    // event loop that Begin runs while it waits.
    QTimer::singleShot(1500, [this] { bus_.StopPortal(); });
    ScreenCastOptions options = Options();
    // A thirty-second consent wait means that only the portal leaving can end Begin within fifteen
    // seconds.
    options.consentTimeout = std::chrono::seconds(30);
    ScreenCastPortal portal;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(portal.Begin(options), Outcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
    EXPECT_NE(portal.Text().find("left the session bus"), std::string::npos) << portal.Text();
}

TEST_F(ScreenCastPortalTest, ASessionClosedByThePortalIsReported) {
    StartPortal();
    ScreenCastPortal portal;
    ASSERT_EQ(portal.Begin(Options()), Outcome::Started) << portal.Text();
    bus_.CloseSession();
    // The Closed signal reaches the client only while the event loop runs, so the loop is run
    // until SessionClosed is set.
    EXPECT_TRUE(halo::testing::ProcessEventsUntil([&] { return portal.SessionClosed(); }));
    // A closed session is not closed again: a Close sent anyway would arrive within this wait.
    portal.End();
    halo::testing::ProcessEventsUntil([&] { return bus_.SessionCloses() > 0u; },
                                      std::chrono::milliseconds(300));
    EXPECT_EQ(bus_.SessionCloses(), 0u);
}

TEST_F(ScreenCastPortalTest, APortalThatLeavesAfterTheStartIsNoClosedSession) {
    StartPortal();
    ScreenCastPortal portal;
    ASSERT_EQ(portal.Begin(Options()), Outcome::Started) << portal.Text();
    bus_.StopPortal();
    // First confirm that the name is really gone from the bus, so the check below concerns the
    // portal leaving and not a portal still present.
    ASSERT_TRUE(halo::testing::ProcessEventsUntil([&] { return !bus_.NameHasOwner(); }));
    // Give the client time to hear of it; the stream may go on without the portal.
    halo::testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    // The portal leaving the bus does not count as the session being closed.
    EXPECT_FALSE(portal.SessionClosed());
    portal.End();  // after the portal left: neither hangs nor crashes
}

}  // namespace
