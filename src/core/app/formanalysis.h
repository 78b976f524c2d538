#pragma once

#include <string>

#include "core/app/app.h"
#include "core/web/pagefetch.h"

namespace ambrel::app {

// The analysis of an upload form (GetpostinfoInHTMLDoc): fetches the page at the address as
// typed, offers each of its forms in turn (its text, then "Use this form ?"), and leaves in
// the link list the chosen form's target address, made absolute, followed by one line
// "name=value" per field, names and values in the page's own case. The link list is cleared first
// and stays empty after "no form". A form without a target says "Warning: guessing url !" and uses
// the page address. A failed fetch throws web::FetchError (no authorization retry here).
void GetpostinfoInHTMLDoc(Tmyambrel& app, web::PageFetcher& pages, const std::string& address);

}  // namespace ambrel::app
