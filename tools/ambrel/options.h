#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ambrel::cli {

// What the command line asked for; one set of fields serves every command.
struct Options {
    std::string command;
    std::optional<std::string> home;
    bool json = false;
    bool yes = false;
    std::string group;
    bool add = false;
    std::vector<std::string> items;  // the links, addresses or files the command works on
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> directory;
    std::string definition;  // upload --to, remove --online
    bool pictures = false;
    bool links = false;
    bool src = false;
    std::string include;
    std::string exclude;
    bool dryRun = false;
    bool deleteFiles = false;
    std::optional<int> ratio;
    std::optional<int> width;
    std::optional<int> height;
    std::string to;
    std::optional<int> frame;
    int milliseconds = 50;
    int step = 1;
    bool noLocalFile = false;
    std::string format = "url";  // links: a form's name or a template
    std::string generate;        // man, bash or zsh: the documents made from these definitions
    std::string historyTarget;   // history --target
    std::string since;           // history --since
    int jobs = 8;                // sweep: requests in flight to one host
    bool removeGone = false;     // sweep --remove
    std::string name;            // import-uploader: the definition's name
    bool again = false;          // upload: send bytes the target already holds again
    bool reuse = false;          // upload: give the recorded link of bytes the target holds
    // target: the fields of a definition, by the names the dialogs give them
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::optional<std::string> key;
    std::optional<std::string> dir;
    std::optional<std::string> url;
    std::optional<std::string> endpoint;
    std::optional<std::string> bucket;
    std::optional<std::string> region;
    std::optional<std::string> accessKey;
    std::optional<std::string> secret;
    std::optional<std::string> prefix;
    std::optional<std::string> acl;
    bool pathStyle = false;
    bool passive = false;
    bool noCheck = false;
    bool passwordStdin = false;  // target add: the password or secret from standard input
};

// The "target" command, defined on app.
void defineTargetCommand(CLI::App& app, Options& options);

// Defines every command and its options on app, bound to options. The man page and the
// shell completions are written from the same definitions.
void defineCommands(CLI::App& app, Options& options);

// The man page (roff) and the completion scripts for bash and zsh.
std::string manPage(const CLI::App& app);
std::string bashCompletion(const CLI::App& app);
std::string zshCompletion(const CLI::App& app);

}  // namespace ambrel::cli
