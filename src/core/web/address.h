#pragma once

#include <string>
#include <string_view>

namespace ambrel::web {

// A counted slash is a "/" that is neither the first nor the second slash of a "://".

// The number of counted slashes in the address.
int geturlnumlevel(std::string_view address);

// The address cut just after its n-th counted slash; empty when it has fewer. For n = 0: up
// to the last uncounted slash before the first counted one ("http://" for "http://host").
std::string geturlpathlevel(std::string_view address, int n);

// The directory (cut after the last counted slash) and the site root (after the first).
std::string directoryOf(std::string_view address);
std::string siteRootOf(std::string_view address);

// The address with its "/.." steps folded: every step drops two levels of the directory and
// the file part is kept.
std::string cleanslahdotslash(std::string_view address);

// The path with its "." and ".." segments removed as a browser removes them (RFC 3986,
// 5.2.4): a ".." takes back the segment before it and never climbs above the first "/".
std::string removeDotSegments(std::string_view path);

// A value such as "../pic.jpg" made absolute against the directory of the address it was
// found on (the address's path up to its last "/", without query or fragment), its dot
// segments removed; the value's own query and fragment are kept. Scheme, credentials and host
// stay as the address spells them.
std::string resolveAgainstDirectory(std::string_view value, std::string_view address);

// "https://" for an https address, else "http://", then the host and a port other than the
// scheme's default; credentials are left out.
std::string hostPrefix(std::string_view address);

// The address without the "user:password@" part of its authority.
std::string withoutCredentials(std::string_view address);

// The credentials an address such as "http://user:password@host/" carries, taken as the
// authorization retry takes them: the user from the 8th character to the first ":" at or
// after the 7th, the password after it to the first "@" at or after the 7th. Positions run
// from the end of the scheme's "://" when the scheme is not "http".
struct Credentials {
    std::string user;
    std::string password;
};
Credentials credentialsIn(std::string_view address);

}  // namespace ambrel::web
