#include "core/app/definitionsave.h"

#include "core/app/app.h"

namespace ambrel::app {

void listSavedDefinition(Tmyambrel& app, const std::string& name,
                         const std::function<void()>& listChanged) {
    try {
        app.uploadSettings().add(app.programFolder(), name);
    } catch (...) {
        if (listChanged) {
            listChanged();
        }
        throw;
    }
    if (listChanged) {
        listChanged();
    }
}

}  // namespace ambrel::app
