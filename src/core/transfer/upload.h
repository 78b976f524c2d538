#pragma once

#include <cstdint>
#include <string>

namespace ambrel::transfer {

class Transfers;

// The port of a definition as a number. Throws std::invalid_argument naming the text when
// it is not a whole number from 0 to 65535.
long portNumber(const std::string& text);

// The FTP and HTML steps of an upload, shared by the Upload command and the picture tools.
// Each reads the definition file (its path given) at the moment it needs a value. FTP and
// HTTP failures throw (FtpError, HttpError); a port that is not a number throws
// std::invalid_argument.

// Sets up the FTP client from the definition and logs in unless a session is still open (an
// open session keeps its server and login, and goes back to the folder it logged in to); then
// changes into the start directory when there is one.
void ftpconnect(Transfers& transfers, const std::string& definition);
// True when the session can change into the folder; it comes back to where it was.
bool FTPDirectoryExists(Transfers& transfers, const std::string& folder);
void ftpdisconnect(Transfers& transfers);

// One FTP upload run of a command, from before its ftpprepare to its end however it ends.
// While the outermost one lives, the lock ftpprepare takes on the target stays held and each
// remote folder is listed at most once; both go with it.
class FtpRun {
public:
    explicit FtpRun(Transfers& transfers);
    ~FtpRun();
    FtpRun(const FtpRun&) = delete;
    FtpRun& operator=(const FtpRun&) = delete;

private:
    Transfers& m_transfers;
};

// The run's password and upload directory (asked for when the definition leaves them
// empty), the run's turn at the target (it waits while another run of this data folder
// uploads to the same server, login and folder; see FtpRun), the connection, and the upload
// directory made (one level) and entered. Gives the upload directory. Throws
// storage::IoError when the target's lock file cannot be made.
std::string ftpprepare(Transfers& transfers, const std::string& definition);

// How many numbered names ftpuploadfile tries before it gives up.
inline constexpr std::uint64_t kMaxNumberedNames = 1000;

// The first free name in the current remote folder made from the source path's file name: a
// name is free when SIZE says the server has no such file or only an empty one; when SIZE
// answers anything else (a refused command), the folder's listing, read once per run,
// decides. Throws FtpError when the server reports a size for the name and its first
// kMaxNumberedNames numbered names, or when neither SIZE nor the listing can tell.
std::string ftpfreename(Transfers& transfers, const std::string& sourcePath,
                        const std::string& uploadDirectory);

// Stores the local file in the current remote folder under ftpfreename's name, and gives its
// public link. Throws what ftpfreename throws. A store that fails deletes what it left under the
// name (logging in again when the failure ended the session, unless the person ended it)
// and throws the store's error.
std::string ftpuploadfile(Transfers& transfers, const std::string& definition,
                          const std::string& localFile, const std::string& sourcePath,
                          const std::string& uploadDirectory);

// The multipart POST of the fields text's fields with the file; gives the result page.
std::string upfile(Transfers& transfers, const std::string& localFile,
                   const std::string& fieldsText, const std::string& postUrl);
// Posts the file to the definition's form and gives the link cut out of the result page.
std::string htmluploadfile(Transfers& transfers, const std::string& definition,
                           const std::string& localFile);

}  // namespace ambrel::transfer
