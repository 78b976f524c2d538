#pragma once

#include <memory>

#include "core/secrets/secretstore.h"

namespace ambrel::secrets {

// The desktop's keyring over the Secret Service (GNOME Keyring, KWallet, KeePassXC), through
// libsecret. Secrets go to the default collection; a locked collection is unlocked through
// the desktop's own prompt, and a dismissed prompt is a StoreError.
//
// Nothing when no Secret Service answers on the session bus within a short wait: no session
// bus (a server, a test), an address that leads nowhere, or a bus where no keyring runs or
// can be started. Never starts a session bus of its own.
std::unique_ptr<SecretStore> openDesktopKeyring();

}  // namespace ambrel::secrets
