#pragma once

#include <functional>
#include <vector>

#include "core/list/picturelist.h"

namespace ambrel::app {

class Tmyambrel;

// Check links (fxChecklinks): removes the selected entries whose picture is gone, a local
// file that no longer exists or an address whose request fails with the current server
// definition's not-found code ("404" by default), then saves the list and says "done".
// Nothing happens without a selection. removed hears of each entry as it leaves the list.
void fxChecklinks(Tmyambrel& app, const std::function<void(const list::Entry&)>& removed = {});

// The same check without removing anything: the selected entries fxChecklinks would remove,
// last row first.
std::vector<list::Entry> deadLinks(Tmyambrel& app);

}  // namespace ambrel::app
