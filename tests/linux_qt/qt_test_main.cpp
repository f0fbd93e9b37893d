// The Qt layer's tests run inside one application object on Qt's offscreen platform: no display
// is needed, and there is no notification area.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QLocale>

#include "platform/linux/ui/translation.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The tests expect the English texts, whatever the locale they run under.
    halo::qt::InstallTranslation(QLocale(QLocale::English));
    return RUN_ALL_TESTS();
}
