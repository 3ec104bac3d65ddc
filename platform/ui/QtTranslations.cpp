/*
 * Loads Qt's Chinese texts on the first call for an application and answers later calls from the
 * remembered result.
 */
#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace lumavo::ui {

bool InstallQtTranslations() {
    static QPointer<QTranslator> installed;  // owned by the application
    static QPointer<QCoreApplication> triedFor;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // A failed load is remembered too and not tried again; an application object made later gets
    // its own try.
    if (triedFor == app) return !installed.isNull();
    triedFor = app;
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace lumavo::ui
