#include "platform/linux/ui/translation.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

// The catalogues live in a Qt resource of this static library; naming its initialiser keeps it
// linked in. It has to be called from the global namespace.
static void InitTranslationResource() {
    Q_INIT_RESOURCE(halo_translations);
}

namespace halo::qt {

namespace {

constexpr char kCatalogueFolder[] = ":/i18n";
constexpr char kCatalogueName[] = "halovane";

// The language whose catalogue a locale gets: the first of its user-interface languages that
// has one, else English.
QString CatalogueLanguage(const QLocale& locale) {
    for (const QString& name : locale.uiLanguages()) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Russian) {
            return QStringLiteral("ru");
        }
        if (language == QLocale::English) {
            return QStringLiteral("en");
        }
    }
    return QStringLiteral("en");
}

}  // namespace

QString InstallTranslation(const QLocale& locale) {
    InitTranslationResource();
    // One translator for the program's life; installing it again moves it to the front.
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    const QString language = CatalogueLanguage(locale);
    if (translator.load(QStringLiteral("%1_%2").arg(QLatin1String(kCatalogueName), language),
                        QLatin1String(kCatalogueFolder))) {
        QCoreApplication::installTranslator(&translator);
    }
    return language;
}

}  // namespace halo::qt
