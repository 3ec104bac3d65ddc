// Qt's own texts (the standard buttons of boxes, the file dialogs) in the program's language, Chinese.
#pragma once

namespace lumavo::ui {

// Installs Qt's Chinese translation from Qt's translations folder into the application, once per
// application; false when no such translation is installed.
bool InstallQtTranslations();

}  // namespace lumavo::ui
