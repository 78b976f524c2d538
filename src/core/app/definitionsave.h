#pragma once

#include <functional>
#include <string>

namespace ambrel::app {

class Tmyambrel;

// After a definition dialog wrote its file: the name is listed in Upload settings
// (UploadSettingsList::add: a name already listed is not listed twice, and neither the current
// definition nor the default moves with a new one, so uploads go where the person last said),
// and listChanged, when set, is told, also when listing throws: the file is written either
// way, and the window must show it.
void listSavedDefinition(Tmyambrel& app, const std::string& name,
                         const std::function<void()>& listChanged);

}  // namespace ambrel::app
