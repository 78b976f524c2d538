// ambrel import-uploader: a custom uploader file becomes an API upload definition.
#include <cstdio>

#include "core/app/importuploader.h"
#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "session.h"

namespace ambrel::cli {

void Session::importUploader() {
    const std::string& file = m_options.items.front();
    const app::UploaderImport done =
        app::importUploader(m_app->programFolder(), file, m_options.name, m_ui,
                            m_app->uploadSettings(), &m_app->secretKeeper());
    if (!done.unknownKeys.empty()) {
        std::string keys;
        for (const std::string& key : done.unknownKeys) {
            keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
        }
        std::fprintf(stderr, "ambrel: keys of %s not used, left out: %s\n", file.c_str(),
                     keys.c_str());
    }
    if (!done.written) {
        m_ui.fail("The upload \"" + done.name + "\" exists already and was kept as it was");
        return;
    }
    const std::string path = servers::definitionPath(m_app->programFolder(), done.name);
    const servers::ApiDefinition d =
        servers::readApiDefinition(servers::loadDefinition(m_app->programFolder(), done.name));
    result("Wrote " + path + ": the API upload \"" + done.name + "\", " + d.requestMethod + " " +
               d.requestUrl,
           {{"name", done.name},
            {"file", path},
            {"method", d.requestMethod},
            {"address", d.requestUrl},
            {"unknownKeys", done.unknownKeys}});
}

}  // namespace ambrel::cli
