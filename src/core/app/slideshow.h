#pragma once

#include <string>

#include "core/app/app.h"
#include "core/slideshow/slideshow.h"

namespace ambrel::app {

// The show's entries: the picture list as the main window shows it.
class PictureListSlides final : public slideshow::SlideSource {
public:
    explicit PictureListSlides(Tmyambrel& app) : m_app(app) {}
    int count() const override { return m_app.pictures().size(); }
    std::string path(int index) const override { return m_app.pictures().at(index).path; }
    int firstSelected() const override { return m_app.pictures().firstSelected(); }

private:
    Tmyambrel& m_app;
};

// The general settings' wait between pictures in milliseconds; throws std::invalid_argument
// ("'text' is not a valid integer value") when it is not a whole number.
int slideshowWait(Tmyambrel& app);
// Whether pictures are fitted to the screen.
bool slideshowFits(Tmyambrel& app);

}  // namespace ambrel::app
