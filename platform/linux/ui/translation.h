#pragma once
// The Linux programs speak the user's language: Russian for a Russian locale, English for any
// other. Both catalogues are built into the program (Qt resources), so nothing is looked up on
// disk at run time.

#include <QLocale>
#include <QString>

namespace halo::qt {

// Installs the catalogue for `locale`'s languages in the application object (which must exist):
// every later tr() and QCoreApplication::translate() answers in that language. Replaces a
// catalogue installed before. Returns the language installed: "ru" or "en".
QString InstallTranslation(const QLocale& locale = QLocale::system());

}  // namespace halo::qt
