// The Linux programs in the user's language: both windows under a Russian, an English, the C and
// an unsupported locale (every label's text, and no text wider or taller than its control), and
// the box texts that the cores and the Linux layer make in English, as they are made, shown in
// Russian.

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "halovane/config_error.h"
#include "halovane/halovane_app.h"
#include "halovane/halovane_window_layout.h"
#include "halovane/read_only_file.h"
#include "halovane/settings_parser.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "link/driver_library.h"
#include "platform/linux/halovane/halovane_window.h"
#include "platform/linux/tintcheck/tintcheck_window.h"
#include "platform/linux/ui/program_start.h"
#include "platform/linux/ui/shown_text.h"
#include "platform/linux/ui/translation.h"
#include "tintcheck/tintcheck_app.h"
#include "tintcheck/tintcheck_window_layout.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo::qt {
namespace {

namespace hl = halovane::layout;
namespace tl = tintcheck::layout;

struct LocaleCase {
    const char* locale;
    const char* language;  // the catalogue installed
    QStringList labels;    // Halovane's fixed labels, in the layout's order
    QStringList trayMenu;
};

const QString kBrightnessRu = QString::fromUtf8(hl::kFixedLabels[2].text);
const QString kSaturationRu = QString::fromUtf8(hl::kFixedLabels[3].text);

std::vector<LocaleCase> LocaleCases() {
    const QStringList english = {"x", "__", "Light", "Saturation"};
    const QStringList englishMenu = {"Show", "Start at login", "Share the screen again", "Quit"};
    return {
        // The window labels exactly as the Windows program shows them.
        {"ru_RU",
         "ru",
         {"x", "__", kBrightnessRu, kSaturationRu},
         {"Показать", "Запускать при входе", "Снова открыть доступ к экрану", "Выход"}},
        {"en_US", "en", english, englishMenu},
        {"C", "en", english, englishMenu},
        // No catalogue of its own: English.
        {"de_DE", "en", english, englishMenu},
    };
}

// The widest texts a value label shows.
constexpr const char* kWidestValues[5] = {"255", "255", "255", "-255", "+255"};

class TranslationTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The other tests of this program see the English texts.
        InstallTranslation(QLocale(QLocale::English));
    }
};

// Fails when `text` in `label`'s font is wider or taller than `box`.
void ExpectFits(const QLabel& label, const QString& text, const halo::layout::Box& box) {
    const QFontMetrics metrics(label.font());
    EXPECT_LE(metrics.horizontalAdvance(text), box.width) << text.toStdString();
    EXPECT_LE(metrics.height(), box.height) << text.toStdString();
}

TEST_F(TranslationTest, HalovaneWindowSpeaksTheLocalesLanguageAndEveryTextFitsItsControl) {
    for (const LocaleCase& c : LocaleCases()) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(InstallTranslation(QLocale(QString::fromLatin1(c.locale))), c.language);
        halovane::qt::HalovaneWindow window;
        window.Create();
        for (int i = 0; i < 5; ++i) {
            window.SetLabelText(static_cast<halovane::ValueLabel>(i), kWidestValues[i]);
        }
        // Labels are created in the layout's order: the four fixed ones, then the values.
        const QList<QLabel*> labels =
            window.Widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 9);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(labels[i]->text(), c.labels[i]);
            ExpectFits(*labels[i], labels[i]->text(), hl::kFixedLabels[i].box);
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(labels[4 + i]->text(), kWidestValues[i]);
            ExpectFits(*labels[4 + i], labels[4 + i]->text(), hl::kValueLabels[i].box);
        }
        // A label that takes its text's size stays clear of the value label beside it.
        EXPECT_LE(labels[2]->geometry().right(), hl::kValueLabels[3].box.left);
        EXPECT_LE(labels[3]->geometry().right(), hl::kValueLabels[4].box.left);
        QStringList menu;
        for (const QAction* action : window.TrayMenu()->actions()) {
            if (!action->isSeparator()) {
                menu.append(action->text());
            }
        }
        EXPECT_EQ(menu, c.trayMenu);
        // The caption is a web address in every language.
        EXPECT_EQ(window.Widget()->windowTitle(), QString::fromUtf8(halovane::kApplicationTitle));
        window.Destroy();
    }
}

TEST_F(TranslationTest, TintcheckNumbersFitTheirLabelsInEveryLocale) {
    for (const LocaleCase& c : LocaleCases()) {
        SCOPED_TRACE(c.locale);
        InstallTranslation(QLocale(QString::fromLatin1(c.locale)));
        tintcheck::qt::TintcheckWindow window;
        window.Create();
        const QList<QLabel*> labels =
            window.Widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // The swatch (no text), then the three numbers.
        ASSERT_EQ(labels.size(), 4);
        EXPECT_TRUE(labels[0]->text().isEmpty());
        for (int i = 0; i < 3; ++i) {
            window.SetLabelText(static_cast<tintcheck::NumberLabel>(i), "255");
            EXPECT_EQ(labels[1 + i]->text(), "255");
            ExpectFits(*labels[1 + i], "255", tl::kNumbers[i]);
        }
        EXPECT_EQ(window.Widget()->windowTitle(), QString::fromUtf8(tintcheck::kWindowTitle));
        window.Destroy();
    }
}

struct ShownCase {
    std::string english;  // as the program makes it
    QString russian;
};

// Box texts made by the code that makes them, where that is at hand, else as it makes them.
std::vector<ShownCase> ShownCases() {
    std::vector<ShownCase> cases;
    const QString noSuchFile = QString::fromUtf8(std::strerror(ENOENT));

    // A serial port that is not there: the link's report and the driver's reason.
    halo::FakeDialogs dialogs;
    const halo::D2xxApi serial = halo::ChooseDriver(dialogs, "/nonexistent/ttyHALO");
    halo::DeviceLink link(serial, dialogs);
    link.OpenByIndex();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    if (!dialogs.shown.empty()) {
        cases.push_back({dialogs.shown[0].text,
                         "FT_Open - Устройство не найдено....\n/nonexistent/ttyHALO не найден (" +
                             noSuchFile + "): подключён ли контроллер?"});
    }
    // The vendor's library missing.
    dialogs.shown.clear();
    halo::LoadDriverLibrary(dialogs, "libhalo_missing.so");
    EXPECT_EQ(dialogs.shown.size(), 1u);
    if (!dialogs.shown.empty()) {
        cases.push_back(
            {dialogs.shown[0].text,
             "Не удалось загрузить библиотеку драйвера FTDI D2XX libhalo_missing.so. Установите "
             "драйвер FTDI D2XX от производителя контроллера или поместите libhalo_missing.so "
             "туда, где её находит системный загрузчик библиотек."});
    }
    // Settings errors, as the error box of start-up shows them.
    std::string conversion;
    halo::ConversionErrorMessage("12a", conversion);
    cases.push_back(
        {halo::AppendFullStop(conversion), "'12a' не является допустимым целым числом."});
    cases.push_back({halo::AppendFullStop(halo::SystemErrorMessage(2)), "Файл не найден."});
    cases.push_back(
        {halo::AppendFullStop(halo::SystemErrorMessage(5)), "Доступ к файлу запрещён."});
    cases.push_back(
        {halo::AppendFullStop(halo::SystemErrorMessage(87)), "Ошибка ввода-вывода 87."});
    // The command line.
    const char* unknown[] = {"halovane", "--colour"};
    cases.push_back({ParseCommandLine(2, unknown).error,
                     "Неизвестный аргумент «--colour»; программа принимает --port ПУТЬ и --help"});
    const char* noPath[] = {"halovane", "--port"};
    cases.push_back({ParseCommandLine(2, noPath).error,
                     "Для --port нужен путь к последовательному устройству, например --port "
                     "/dev/ttyUSB0"});
    // Fixed texts.
    cases.push_back({"Error", "Ошибка"});
    cases.push_back({"Problem playing sound file", "Не удалось воспроизвести звуковой файл"});
    cases.push_back({"FT_Write - General IO Error...", "FT_Write - Общая ошибка ввода-вывода..."});
    cases.push_back(
        {"Cannot open the settings folder /home/a b: " + std::string(std::strerror(ENOENT)),
         "Не удалось открыть папку настроек /home/a b: " + noSuchFile});
    // A web address, and a text of no pattern, stay as they are.
    cases.push_back({halovane::kApplicationTitle, QString::fromUtf8(halovane::kApplicationTitle)});
    cases.push_back({"Something else - Device Not Found", "Something else - Device Not Found"});
    return cases;
}

TEST_F(TranslationTest, BoxTextsOfTheCoresAndTheLinuxLayerAreShownInTheUsersLanguage) {
    const std::vector<ShownCase> cases = ShownCases();
    InstallTranslation(QLocale(QStringLiteral("ru_RU")));
    for (const ShownCase& c : cases) {
        EXPECT_EQ(TranslateShownText(c.english), c.russian) << c.english;
    }
    for (const char* locale : {"en_US", "de_DE"}) {
        InstallTranslation(QLocale(QString::fromLatin1(locale)));
        for (const ShownCase& c : cases) {
            EXPECT_EQ(TranslateShownText(c.english), QString::fromStdString(c.english)) << locale;
        }
    }
}

}  // namespace
}  // namespace halo::qt
