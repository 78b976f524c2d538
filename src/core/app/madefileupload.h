#pragma once

#include <string>

namespace ambrel::app {

class Tmyambrel;

// Uploads a file a picture tool has just made to the current server definition and adds the
// link that results to the list. An FTP definition goes through the run's password and
// directory prompts and its own connection, closed at the end; a form definition gives the
// link cut from the result page as it is (its `cuturl` text is not removed). The progress
// window is shown meanwhile, its bars left alone. FTP, HTTP and file errors throw; the
// progress window is closed and the connection dropped on every way out. False when the
// current definition names no kind, and nothing was sent: the caller keeps the file and
// tells the person so (kMadeFileNotUploaded). The upload goes through the upload history
// (RecordedUploads).
bool uploadMadeFile(Tmyambrel& app, const std::string& madeFile);

inline constexpr const char* kMadeFileNotUploaded =
    "The current upload target is neither an FTP account nor an upload form: nothing was "
    "uploaded and the file is kept";

}  // namespace ambrel::app
