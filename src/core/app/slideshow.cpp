#include "core/app/slideshow.h"

#include "core/app/pictures.h"

namespace ambrel::app {

int slideshowWait(Tmyambrel& app) {
    return wholeNumber(app.generalSettings().timebetweenpictures);
}

bool slideshowFits(Tmyambrel& app) {
    return app.generalSettings().resizetoscreen;
}

}  // namespace ambrel::app
