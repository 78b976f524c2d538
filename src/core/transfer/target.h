#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ambrel::servers {
struct ServerDefinition;
}

namespace ambrel::transfer {

class Transfers;

// The kinds of upload target, each one class behind UploadTarget, chosen by the marker its
// definition file carries.
enum class TargetKind { Ftp, Html, Api, S3, Sftp };

// "ftp", "html", "api", "s3", "sftp": the word the history, `ambrel` and the messages use.
std::string_view targetKindName(TargetKind kind);
// False when the word names no kind.
bool targetKindFromName(std::string_view name, TargetKind& kind);

// The kind a definition's text names, in the order the upload has always asked: a file that
// holds "<html>" is a form even when one of its fields is called "ftp". False for a file that
// names none (a missing definition, a damaged file).
bool definitionKind(const servers::ServerDefinition& definition, TargetKind& kind);

// What one upload gave.
struct UploadedFile {
    std::string link;        // the public link, added to the list
    std::string thumbnail;   // the thumbnail link; "" when the target gives none
    std::string deletion;    // what remove() takes: the remote path (FTP, SFTP), the key
                             // (S3), the deletion address (API, a form that gives one); ""
                             // when the target gives no way to delete it
    std::string remoteName;  // the name or key the file got on the target, "" when unknown
};

// One run of uploads to one target: prepare once (the password asked, the turn at the target
// taken, the connection made, the folder entered), upload each file, finish. The FTP run's
// one login stays one login however many files go up. Failures throw the kind's error
// (FtpError, HttpError, TargetError …) with a text ready to show; the object stays usable for
// finish().
//
// Each member reads the definition file afresh when it needs a value, as the uploads always
// have: a definition edited while a run waits is used as it is then.
class UploadTarget {
public:
    virtual ~UploadTarget() = default;
    UploadTarget(const UploadTarget&) = delete;
    UploadTarget& operator=(const UploadTarget&) = delete;

    TargetKind kind() const { return m_kind; }
    // The definition's name (its file is "upfiles/" + name + ".txt").
    const std::string& name() const { return m_name; }
    // The definition file's path.
    const std::string& definitionPath() const { return m_definitionPath; }

    // Before the first upload or removal. Calling it again within the run does nothing.
    virtual void prepare() = 0;
    // Sends the local file's bytes under a free name made from sourcePath's file name (the
    // picture's own path or address; the bytes may come from a downloaded copy).
    virtual UploadedFile upload(const std::string& localFile, const std::string& sourcePath) = 0;
    // The name upload() would give sourcePath now, for kinds that choose names (FTP, SFTP,
    // S3); the kinds whose host names the file give sourcePath's file name.
    virtual std::string freeName(const std::string& sourcePath) = 0;
    // Deletes what an upload's deletion handle names. Throws when the target refuses; an
    // empty handle throws TargetError saying the target gave no way to delete it.
    virtual void remove(const std::string& deletion) = 0;
    // After the last upload, also when the run ended by an error or a cancel: the connection
    // closed, the turn at the target given back. Never throws.
    virtual void finish() noexcept = 0;

protected:
    UploadTarget(TargetKind kind, std::string name, std::string definitionPath)
        : m_kind(kind), m_name(std::move(name)), m_definitionPath(std::move(definitionPath)) {}

private:
    TargetKind m_kind;
    std::string m_name;
    std::string m_definitionPath;
};

// A target refused or could not do what was asked, for reasons of its own (not an FTP or HTTP
// failure of the connection): the text is ready to show.
class TargetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The definition file at definitionPath, with the secrets its file leaves empty (a password, a
// key, an S3 secret) taken from the run's keyring when it has one. Every kind reads its
// definition through here, so a secret moved to the keyring is found by each.
servers::ServerDefinition readTargetDefinition(Transfers& transfers,
                                               const std::string& definitionPath);

// The target of the definition called name in the data folder programFolder (with its
// trailing "/"). Throws TargetError when the definition is missing or names no kind.
std::unique_ptr<UploadTarget> openTarget(Transfers& transfers, const std::string& programFolder,
                                         const std::string& name);

// The same for the definition file at definitionPath, under the name name (a definition
// being tried out before it is saved).
std::unique_ptr<UploadTarget> openTargetAt(Transfers& transfers, const std::string& name,
                                           const std::string& definitionPath);

// Ends a run however the scope is left: finish() on the way out.
class TargetRun {
public:
    explicit TargetRun(UploadTarget& target) : m_target(target) {}
    ~TargetRun() { m_target.finish(); }
    TargetRun(const TargetRun&) = delete;
    TargetRun& operator=(const TargetRun&) = delete;

private:
    UploadTarget& m_target;
};

}  // namespace ambrel::transfer
