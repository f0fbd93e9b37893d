// The Linux zone editor's window on Qt's offscreen platform: the panel grows to hold its lines
// (a long real path, the Russian texts) without cutting them or squeezing the buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <string>

#include "halozones/editor_controller.h"
#include "halozones/led_test_link.h"
#include "halozones/settings_storage.h"
#include "halozones/zone_document.h"
#include "platform/linux/halozones/screen_picture.h"
#include "platform/linux/halozones/zone_editor_window.h"
#include "platform/linux/ui/translation.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/fakes/fake_d2xx.h"

namespace halozones::qt {
namespace {

// Every line of the status is shown whole: the label is as tall as its wrapped text needs and
// lies inside the panel; every button is as tall as its caption needs.
void ExpectPanelFits(const ZoneEditorWindow& window) {
    QLabel* status = window.StatusLabel();
    QFrame* panel = window.Panel();
    ASSERT_FALSE(status->text().isEmpty());
    EXPECT_GE(status->height(), status->heightForWidth(status->width()))
        << status->text().toStdString();
    EXPECT_LE(status->geometry().bottom(), panel->contentsRect().bottom());
    EXPECT_GE(status->geometry().top(), 0);
    for (const QPushButton* button : panel->findChildren<QPushButton*>()) {
        EXPECT_GE(button->height(), button->minimumSizeHint().height())
            << button->text().toStdString();
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << button->text().toStdString();
    }
    EXPECT_LE(panel->geometry().right(), window.width());
    EXPECT_LE(panel->geometry().bottom(), window.height());
}

class ZoneEditorWindowTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ZoneEditorWindowTest, ThePanelGrowsForALongPathAndTheSaveMessage) {
    halo::qt::InstallTranslation(QLocale(QString::fromLatin1(GetParam())));
    halo::testing::TempFolder folder;
    // A real settings path, deep enough to wrap.
    const std::filesystem::path deep = folder.Path() / ".config" / "halovane" / "profiles" /
                                       "living-room-monitor-left-of-the-window" / "evening";
    std::filesystem::create_directories(deep);
    const std::string path = (deep / "config.txt").string();
    halo::testing::WriteText(path,
                             "Channels = 42;\nRight_X = 90;\nRight_Y = 75;\nRight_W = 10;\n"
                             "Right_H = 25;\n");
    SystemSettingsStorage storage;
    ZoneDocument document(storage);
    document.Open(path);
    halo::FakeD2xx driver;
    LedTestLink leds([&](halo::MessageDialogs&) { return driver.Api(); });
    EditorController editor(document, leds);
    ScreenPicture picture(nullptr, "no screen in this test");
    document.SetScreen({1920, 1080});
    ZoneEditorWindow window(editor, picture);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    window.ReportOpenState();
    QApplication::processEvents();
    ExpectPanelFits(window);
    const int before = window.Panel()->height();

    // A save: its message names the path again, a line more; the panel grows with it.
    editor.Run(Command::NextZone);
    editor.Run(Command::MoveLeft);
    editor.Run(Command::Save);
    // The window shows the controller's lines at its next tick.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * EditorController::kTickMs);
    while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(window.StatusLabel()->text().contains(QString::fromStdString(path)));
    ExpectPanelFits(window);
    EXPECT_GT(window.Panel()->height(), before);
    window.close();
    halo::qt::InstallTranslation(QLocale(QLocale::English));
}

INSTANTIATE_TEST_SUITE_P(Languages, ZoneEditorWindowTest, ::testing::Values("en_GB", "ru_RU"));

}  // namespace
}  // namespace halozones::qt
