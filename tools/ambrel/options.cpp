#include "options.h"

#include "core/export/linkformats.h"
#include "historycommand.h"

namespace ambrel::cli {

namespace {

// The options every command takes. They are defined on the program too, bound to the same
// fields, so that they may come before the command as well (ambrel --home DIR list).
void addCommon(CLI::App& sub, Options& o) {
    sub.add_option("--home", o.home, "keep the lists and options in DIR, as the window's --home")
        ->type_name("DIR");
    sub.add_flag("--json", o.json, "write the result as one JSON object on standard output");
    sub.add_flag("--yes,-y", o.yes, "answer yes to every yes/no question");
}

void addGroup(CLI::App& sub, Options& o, const char* what) {
    sub.add_option("--group,-g", o.group, what)->type_name("GROUP");
}

void addAdd(CLI::App& sub, Options& o, const char* what) {
    sub.add_flag("--add,-a", o.add, what);
}

void addCredentials(CLI::App& sub, Options& o) {
    sub.add_option("--user,-u", o.user,
                   "user name for an address that asks for one (401); else asked on the terminal")
        ->type_name("NAME");
    sub.add_option("--password,-p", o.password,
                   "password for such an address or for an FTP server definition without one")
        ->type_name("TEXT");
}

CLI::App* command(CLI::App& app, Options& o, const char* name, const char* description) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->callback([&o, name] { o.command = name; });
    addCommon(*sub, o);
    return sub;
}

}  // namespace

void defineCommands(CLI::App& app, Options& o) {
    app.description(
        "My Ambrel from a terminal: the picture lists, transfers and picture tools of the "
        "window, over the same data folder, lists, options and server definitions.");
    app.require_subcommand(0, 1);
    addCommon(app, o);
    app.add_option("--generate", o.generate, "write the man page or a completion script")
        ->check(CLI::IsMember({"man", "bash", "zsh"}))
        ->group("");
    app.footer(
        "Exit status: 0 when everything succeeded, 1 when an item failed (each failure is "
        "written on standard error), 2 for a usage error.\n"
        "The options above may also follow the command. Run ambrel COMMAND --help for a "
        "command's options.");

    CLI::App* add = command(app, o, "add", "add links or local files to a group, as pasting does");
    addGroup(*add, o, "the group to add to (default: default)");
    add->add_option("LINK", o.items, "web addresses and local files")
        ->required()
        ->type_name("LINK");

    CLI::App* list = command(app, o, "list", "print a group's entries: name, tab, path");
    addGroup(*list, o, "the group to print (default: default)");

    command(app, o, "groups", "print the names of the groups");

    CLI::App* download =
        command(app, o, "download", "download addresses into the download folder under free names");
    addAdd(*download, o, "add each downloaded file to the group");
    addGroup(*download, o, "the group --add adds to (default: default)");
    addCredentials(*download, o);
    download->add_option("URL", o.items, "web addresses")->required()->type_name("URL");

    CLI::App* upload = command(app, o, "upload",
                               "upload files or addresses with a server definition and print "
                               "each resulting link");
    upload->add_option("--to,-t", o.definition, "the server definition (FTP or HTML form)")
        ->required()
        ->type_name("DEFINITION");
    addAdd(*upload, o, "add each resulting link to the group");
    addGroup(*upload, o, "the group --add adds to (default: default)");
    addCredentials(*upload, o);
    upload
        ->add_option("--directory", o.directory,
                     "the upload directory for an FTP definition that leaves it empty")
        ->type_name("FOLDER");
    auto* again =
        upload->add_flag("--again", o.again,
                         "send files the upload history says the definition already holds again");
    auto* reuse = upload->add_flag(
        "--reuse", o.reuse,
        "print the recorded link of files the definition already holds instead of sending "
        "them (the default for API, S3 and SFTP definitions)");
    again->excludes(reuse);
    reuse->excludes(again);
    upload->add_option("FILE", o.items, "local files or web addresses")
        ->required()
        ->type_name("FILE");

    CLI::App* grab = command(app, o, "grab",
                             "print (or add) the pictures or links of a web page that the "
                             "window's grab would add");
    auto* pictures = grab->add_flag("--pictures", o.pictures, "grab the page's pictures");
    auto* links = grab->add_flag("--links", o.links, "grab the page's links");
    pictures->excludes(links);
    links->excludes(pictures);
    grab->add_flag("--src", o.src, "use the \"src\" of every tag");
    grab->add_option("--include", o.include, "keep only addresses matching the pattern")
        ->type_name("PATTERN");
    grab->add_option("--exclude", o.exclude, "leave out addresses matching the pattern")
        ->type_name("PATTERN");
    addAdd(*grab, o, "add what was grabbed to the group");
    addGroup(*grab, o, "the group --add adds to, and whose entries count as listed");
    addCredentials(*grab, o);
    grab->add_option("URL", o.items, "the page's address")
        ->required()
        ->expected(1)
        ->type_name("URL");

    CLI::App* check = command(app, o, "check",
                              "remove the entries whose picture is gone (missing file or "
                              "not-found address) and print them");
    addGroup(*check, o, "the group to check (default: default)");
    check->add_flag("--dry-run,-n", o.dryRun, "print what would be removed, remove nothing");

    CLI::App* remove =
        command(app, o, "remove", "remove entries from a group, as \"Remove online\" does");
    addGroup(*remove, o, "the group to remove from (default: default)");
    remove
        ->add_option("--online", o.definition,
                     "also delete the files on this definition's server: through the upload "
                     "history, or where the link says on an FTP server")
        ->type_name("DEFINITION");
    remove->add_flag("--delete-files", o.deleteFiles, "also delete local files from the disk");
    remove
        ->add_option("--password,-p", o.password,
                     "password for an FTP server definition without one")
        ->type_name("TEXT");
    remove->add_option("ENTRY", o.items, "entries, by path or by name")
        ->required()
        ->type_name("ENTRY");

    CLI::App* resize =
        command(app, o, "resize", "make JPEG thumbnails in the conversion folder and print them");
    auto* ratio = resize->add_option("--ratio", o.ratio, "percent of the size")->type_name("N");
    auto* width = resize->add_option("--width", o.width, "width in pixels")->type_name("N");
    auto* height = resize->add_option("--height", o.height, "height in pixels")->type_name("N");
    ratio->excludes(width)->excludes(height);
    width->excludes(height);
    addAdd(*resize, o, "add each thumbnail to the group");
    addGroup(*resize, o, "the group --add adds to (default: default)");
    resize->add_option("FILE", o.items, "pictures, local or web")->required()->type_name("FILE");

    CLI::App* convert =
        command(app, o, "convert", "convert pictures into the conversion folder and print them");
    convert->add_option("--to,-t", o.to, "the format to convert to")
        ->required()
        ->check(CLI::IsMember({"jpg", "bmp"}))
        ->type_name("jpg|bmp");
    convert->add_option("--frame", o.frame, "the frame of an animated GIF (default: the first)")
        ->type_name("N");
    addAdd(*convert, o, "add each converted picture to the group");
    addGroup(*convert, o, "the group --add adds to (default: default)");
    convert->add_option("FILE", o.items, "pictures, local or web")->required()->type_name("FILE");

    CLI::App* wallpaper = command(app, o, "wallpaper", "make a picture the desktop's wallpaper");
    wallpaper->add_option("--frame", o.frame, "the frame of an animated GIF (default: the first)")
        ->type_name("N");
    addAdd(*wallpaper, o, "add the wallpaper bitmap made from it to the group");
    addGroup(*wallpaper, o, "the group --add adds to (default: default)");
    wallpaper->add_option("FILE", o.items, "a picture, local or web")
        ->required()
        ->expected(1)
        ->type_name("FILE");

    CLI::App* gif =
        command(app, o, "gif", "make an animated GIF of a video's frames, as \"Avi to gif\" does");
    gif->add_option("--ms", o.milliseconds, "how long each frame shows, in milliseconds")
        ->type_name("N")
        ->capture_default_str();
    gif->add_option("--step", o.step, "take every N-th frame")
        ->type_name("N")
        ->capture_default_str();
    gif->add_option("--to,-t", o.definition, "also upload the GIF with this server definition")
        ->type_name("DEFINITION");
    auto* noLocal = gif->add_flag("--no-local-file", o.noLocalFile,
                                  "with --to: keep only the uploaded GIF, not the local file");
    addAdd(*gif, o, "add the GIF (or, with --to, its link) to the group");
    addGroup(*gif, o, "the group --add adds to (default: default)");
    addCredentials(*gif, o);
    gif->add_option("VIDEO", o.items, "the video, then the GIF to write")
        ->required()
        ->expected(2)
        ->type_name("FILE");
    gif->callback([&o, noLocal] {
        o.command = "gif";
        if (noLocal->count() > 0 && o.definition.empty()) {
            throw CLI::RequiredError("--to (for --no-local-file)");
        }
    });

    CLI::App* linkForms = command(app, o, "links",
                                  "print the links of a group's entries in a form people paste: "
                                  "one entry a line, in list order");
    linkForms
        ->add_option("--format,-f", o.format,
                     "url, html, bbcode, markdown, or a template of your own in which {url}, "
                     "{name}, {thumb} and {filename} stand for each entry's values")
        ->type_name("url|html|bbcode|markdown|TEMPLATE")
        ->check(CLI::Validator(
            [](const std::string& value) {
                return linkexport::linkFormNamed(value) || linkexport::hasLinkPlaceholder(value)
                           ? std::string()
                           : "neither url, html, bbcode, markdown nor a template with {url}, "
                             "{name}, {thumb} or {filename}: " +
                                 value;
            },
            "", ""))
        ->capture_default_str();
    addGroup(*linkForms, o, "the group whose entries to print (default: default)");
    linkForms->add_option("ENTRY", o.items, "entries, by path or by name (default: all)")
        ->type_name("ENTRY");

    CLI::App* sweep = command(app, o, "sweep",
                              "check every entry of a group at once: live, dead, placeholder "
                              "(a host's shared \"removed\" picture), not a picture or "
                              "unreachable; print the ones not live");
    addGroup(*sweep, o, "the group to sweep (default: default)");
    sweep->add_option("--jobs,-j", o.jobs, "requests in flight to one host")
        ->type_name("N")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    sweep->add_flag("--remove", o.removeGone,
                    "remove the dead, placeholder and not-a-picture entries from the group in "
                    "one write (unreachable ones stay)");
    sweep->footer(
        "Exit status: 0 when every entry left is live, 3 when entries that are not live remain "
        "(found without --remove, or unreachable), 1 when the sweep failed or was interrupted, "
        "2 for a usage error. A progress line is drawn on standard error when it is a "
        "terminal.");
    CLI::App* importUploader =
        command(app, o, "import-uploader",
                "import a custom uploader file (.sxcu) as an API upload definition, listed in "
                "the upload settings; replacing a definition of the same name asks first");
    importUploader
        ->add_option("--name,-n", o.name,
                     "the definition's name (default: the file's \"Name\", else its file name)")
        ->type_name("NAME");
    importUploader->add_option("FILE", o.items, "the custom uploader file")
        ->required()
        ->expected(1)
        ->type_name("FILE");

    // Checked once parsed: a resize needs one of its three modes.
    resize->callback([&o] {
        o.command = "resize";
        if (!o.ratio && !o.width && !o.height) {
            throw CLI::RequiredError("--ratio, --width or --height");
        }
    });
    grab->callback([&o] {
        o.command = "grab";
        if (!o.pictures && !o.links) {
            throw CLI::RequiredError("--pictures or --links");
        }
    });

    CLI::App* uploads =
        command(app, o, "history",
                "print the upload history, newest first: time, target, kind, "
                "link and source of each upload; with --json, one array holding every "
                "field of each");
    uploads->add_option("--target", o.historyTarget, "only the uploads to this target")
        ->type_name("TARGET");
    uploads
        ->add_option("--since", o.since,
                     "only the uploads at or after this UTC date or time "
                     "(2026-12-01, 2026-12-01T10:00)")
        ->type_name("DATE")
        ->check(CLI::Validator(sinceProblem, "", ""));
    uploads
        ->add_option("QUERY", o.items,
                     "only the uploads whose source, target, remote name or links hold this text")
        ->expected(0, 1)
        ->type_name("QUERY");
    defineTargetCommand(app, o);
}

}  // namespace ambrel::cli
