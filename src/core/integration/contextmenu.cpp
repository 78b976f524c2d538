/*
 * Installs, removes and keeps in step the browser's context-menu entries. Each entry is a key in
 * the per-user store, a flag in the general settings and a key in the options file.
 * switchContextEntry installs or removes one entry's key and then mirrors the change into the
 * options file. installSwitchedOnEntries replays the install at start-up for each flag that is on.
 * Every change first reloads the store through refresh.
 */
#include "core/integration/contextmenu.h"

#include "core/storage/tagfile.h"
#include "core/storage/textfile.h"

namespace ambrel::integration {

namespace {

// Pointers to the GeneralSettings flags, in the same order as kContextMenuEntries, so an entry's
// index selects its flag.
constexpr std::array<bool storage::GeneralSettings::*, kContextMenuEntries.size()> kFlags = {
    &storage::GeneralSettings::iecaddtolist, &storage::GeneralSettings::ieccopytoclip,
    &storage::GeneralSettings::ieccopyandadd};

// Another process (a second start, the hand-over tool) may have changed the store since it
// was loaded; a change made from an old view would undo theirs.
bool refresh(platform::RegistryStore& registry) {
    // A failed reload makes refresh return false, and the callers then change nothing in the
    // store.
    try {
        registry.reload();
        return true;
    } catch (const storage::IoError&) {
        return false;
    }
}

}  // namespace

std::string contextMenuTarget(const std::string& programFolder, const ContextMenuEntry& entry) {
    std::string target;
    for (char c : programFolder) {
        target += c;
        if (c == '\\') {
            target += '\\';
        }
    }
    return target + entry.scriptFile;
}

bool& contextMenuFlag(storage::GeneralSettings& settings, std::size_t index) {
    // at() throws std::out_of_range for an index past the last entry instead of reading past the
    // table.
    return settings.*kFlags.at(index);
}

bool contextMenuFlag(const storage::GeneralSettings& settings, std::size_t index) {
    return settings.*kFlags.at(index);
}

bool installContextEntry(platform::RegistryStore& registry, const std::string& programFolder,
                         const ContextMenuEntry& entry) {
    const std::string key = contextMenuKey(entry);
    // The key is looked up again after it is created, so a create that reports success but leaves
    // no key still counts as a failure.
    if (!refresh(registry) || !registry.createKey(key) || !registry.keyExists(key)) {
        return false;
    }
    // The default value, under the empty name, is the target page. Contexts is stored as a single
    // binary byte.
    return registry.setString(key, "", contextMenuTarget(programFolder, entry)) &&
           registry.setBinary(key, "Contexts", std::string(1, kImageContext));
}

bool removeContextEntry(platform::RegistryStore& registry, const ContextMenuEntry& entry) {
    const std::string key = contextMenuKey(entry);
    if (!refresh(registry) || !registry.keyExists(key)) {
        return false;
    }
    return registry.deleteKey(key);
}

std::string switchContextEntry(platform::RegistryStore& registry, const std::string& programFolder,
                               std::size_t index, bool on) {
    // at() throws for an index beyond the three entries, before anything is written.
    const ContextMenuEntry& entry = kContextMenuEntries.at(index);
    const bool done = on ? installContextEntry(registry, programFolder, entry)
                         : removeContextEntry(registry, entry);
    if (!done) {
        return registry.failure();
    }
    // With no options file there is nothing to mirror the flag into, and the store change stands
    // alone.
    if (!storage::fileExists(programFolder + storage::kOptionsFile)) {
        return {};
    }
    storage::OptionsEdit edit(programFolder);
    // The edit is made and committed only when OptionsEdit reports that the file existed.
    if (edit.existed()) {
        edit.flag(entry.optionKey, on);
        edit.commit();
    }
    return {};
}

void installSwitchedOnEntries(platform::RegistryStore& registry, const std::string& programFolder,
                              const storage::GeneralSettings& settings) {
    for (std::size_t i = 0; i < kContextMenuEntries.size(); ++i) {
        // Each switch's result is ignored, so one failing entry does not stop the others.
        if (contextMenuFlag(settings, i)) {
            switchContextEntry(registry, programFolder, i, true);
        }
    }
}

}  // namespace ambrel::integration
