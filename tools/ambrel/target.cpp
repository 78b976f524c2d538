// ambrel target: the upload targets of Upload settings from a terminal.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "core/app/s3bucketdialog.h"
#include "core/app/targetdialog.h"
#include "core/secrets/secretstore.h"
#include "core/servers/definition.h"
#include "core/servers/definitionsecrets.h"
#include "core/servers/ftpform.h"
#include "core/servers/s3form.h"
#include "core/servers/sftpform.h"
#include "core/storage/textfile.h"
#include "core/transfer/target.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"
#include "options.h"
#include "session.h"

namespace ambrel::cli {

namespace {

constexpr const char* kCheckName = "myambrel-test.png";

// The kind a definition's text names, as the uploads choose it.
std::string kindOf(const std::string& text) {
    transfer::TargetKind kind{};
    return transfer::definitionKind(servers::ServerDefinition{text}, kind)
               ? std::string(transfer::targetKindName(kind))
               : "unknown";
}

// The one-line elements of a definition, in file order.
std::vector<std::pair<std::string, std::string>> elements(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::regex element(R"(<([A-Za-z@_]+)>([^\r\n]*?)</\1>)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
         it != std::sregex_iterator(); ++it) {
        out.emplace_back((*it)[1].str(), (*it)[2].str());
    }
    return out;
}

bool isSecret(const std::string& key) {
    return key == "pass" || key == "secret";
}

// Which field options each kind takes; the others are refused rather than dropped unseen.
const std::set<std::string>& optionsOf(const std::string& kind) {
    static const std::set<std::string> ftp = {"--host", "--port", "--user",    "--password",
                                              "--dir",  "--url",  "--passive", "--password-stdin"};
    static const std::set<std::string> sftp = {"--host", "--port", "--user", "--password",
                                               "--key",  "--dir",  "--url",  "--password-stdin"};
    static const std::set<std::string> s3 = {
        "--endpoint", "--bucket", "--region", "--access-key", "--secret",
        "--prefix",   "--url",    "--acl",    "--path-style", "--password-stdin"};
    return kind == "ftp" ? ftp : kind == "sftp" ? sftp : s3;
}

}  // namespace

void defineTargetCommand(CLI::App& app, Options& o) {
    CLI::App* sub = app.add_subcommand(
        "target",
        "add, list, show, remove or test the upload targets of Upload settings: "
        "target add KIND NAME [options], target list, target show NAME, target remove NAME, "
        "target test NAME, target secure [NAME...] (the passwords and keys of the named targets, "
        "or of all, move from their files to the desktop keyring)");
    sub->add_option("--home", o.home, "keep the lists and options in DIR, as the window's --home")
        ->type_name("DIR");
    sub->add_flag("--json", o.json, "write the result as one JSON object on standard output");
    sub->add_flag("--yes,-y", o.yes, "trust the server's certificate or host key without asking");
    sub->add_option("ACTION", o.items,
                    "add KIND NAME, list, show NAME, remove NAME, test NAME, secure [NAME...]")
        ->required()
        ->type_name("ACTION");
    struct Field {
        const char* name;
        std::optional<std::string>* value;
        const char* what;
    };
    const Field fields[] = {
        {"--host", &o.host, "the server's host (ftp, sftp)"},
        {"--port", &o.port, "the server's port (ftp: 21, sftp: 22)"},
        {"--user,-u", &o.user, "the login (ftp, sftp)"},
        {"--password,-p", &o.password,
         "the password, or the key's passphrase (ftp, sftp); left out, asked at each upload"},
        {"--key", &o.key, "the private key file to log in with (sftp)"},
        {"--dir", &o.dir, "the upload folder (ftp, sftp)"},
        {"--url", &o.url, "the public address the pictures' links start with"},
        {"--endpoint", &o.endpoint, "the S3 endpoint (https:// unless it says otherwise)"},
        {"--bucket", &o.bucket, "the bucket (s3)"},
        {"--region", &o.region, "the region (s3; default us-east-1)"},
        {"--access-key", &o.accessKey, "the access key (s3)"},
        {"--secret", &o.secret, "the secret key (s3); left out, asked at each upload"},
        {"--prefix", &o.prefix, "the folder in the bucket (s3)"},
        {"--acl", &o.acl, "an ACL header for buckets that need one, as public-read (s3)"},
    };
    std::vector<std::pair<std::string, CLI::Option*>> given;
    for (const Field& f : fields) {
        CLI::Option* option = sub->add_option(f.name, *f.value, f.what)->type_name("TEXT");
        given.emplace_back(std::string(f.name).substr(0, std::string(f.name).find(',')), option);
    }
    given.emplace_back("--path-style",
                       sub->add_flag("--path-style", o.pathStyle,
                                     "address the bucket as endpoint/bucket/key (s3)"));
    given.emplace_back("--passive",
                       sub->add_flag("--passive", o.passive, "upload in passive mode (ftp)"));
    given.emplace_back(
        "--password-stdin",
        sub->add_flag("--password-stdin", o.passwordStdin,
                      "add: read the password (ftp, sftp) or the secret key (s3) from the first "
                      "line of standard input, so it shows in no process list"));
    sub->add_flag("--no-check", o.noCheck,
                  "add: save without connecting once first (nothing is trusted then)");

    sub->callback([&o, given] {
        o.command = "target";
        const std::vector<std::string>& items = o.items;
        const std::string& action = items.front();
        const std::size_t names = action == "add" ? 3 : action == "list" ? 1 : 2;
        if (action != "add" && action != "list" && action != "show" && action != "remove" &&
            action != "test" && action != "secure") {
            throw CLI::ValidationError(
                "ACTION", "add, list, show, remove, test or secure, not \"" + action + "\"");
        }
        if (action != "secure" && items.size() != names) {
            throw CLI::ValidationError("ACTION", action == "add" ? "target add takes KIND and NAME"
                                                 : action == "list"
                                                     ? "target list takes no name"
                                                     : "target " + action + " takes one NAME");
        }
        if (action != "add") {
            for (const auto& [name, option] : given) {
                if (option->count() > 0) {
                    throw CLI::ValidationError(name, "only target add takes " + name);
                }
            }
            return;
        }
        const std::string& kind = items[1];
        if (kind == "html") {
            throw CLI::ValidationError("KIND",
                                       "an html target is made from its form: \"Add Html "
                                       "upload\" in Upload settings analyses the page");
        }
        if (kind == "api") {
            throw CLI::ValidationError(
                "KIND",
                "an api target needs its request and answer templates: make it from a "
                "custom-uploader file with ambrel import-uploader FILE");
        }
        if (kind != "ftp" && kind != "sftp" && kind != "s3") {
            throw CLI::ValidationError("KIND", "ftp, sftp or s3, not \"" + kind + "\"");
        }
        for (const auto& [name, option] : given) {
            if (option->count() > 0 && optionsOf(kind).count(name) == 0) {
                std::string message = name;
                message += " does not apply to " + kind + " targets";
                throw CLI::ValidationError(name, message);
            }
        }
    });
}

void Session::target() {
    const std::vector<std::string>& items = m_options.items;
    const std::string& action = items.front();
    const std::string& folder = m_app->programFolder();
    servers::UploadSettingsList& list = m_app->uploadSettings();
    const std::string defaultName = list.current();  // as started, the stored default

    const auto textOf = [&](const std::string& name) {
        return servers::loadDefinition(folder, name).text;
    };
    const auto findTarget = [&](const std::string& name) {
        const auto& all = list.names();
        const auto it = std::find(all.begin(), all.end(), name);
        if (it == all.end()) {
            m_ui.fail("There is no target named \"" + name + "\" (see ambrel target list)");
            return -1;
        }
        return static_cast<int>(it - all.begin());
    };
    // Connects once as an upload would, trusting the certificate or host key on the way (the
    // terminal is asked, or --yes answers); touches nothing on the server but FTP's folder.
    const auto check = [&](const std::string& name, const std::string& kind) {
        const std::string path = servers::definitionPath(folder, name);
        transfer::Transfers& transfers = m_app->transfers();
        if (kind == "ftp") {
            const transfer::FtpRun run(transfers);
            transfer::ftpprepare(transfers, path);
            transfer::ftpdisconnect(transfers);
            return;
        }
        const auto target = app::openDefinedTarget(transfers, name, path);
        const transfer::TargetRun run(*target);
        target->prepare();
        target->freeName(kCheckName);
    };

    if (action == "list") {
        for (const std::string& name : list.names()) {
            const std::string kind = kindOf(textOf(name));
            const bool isDefault = name == defaultName;
            std::string line = name;
            line += '\t';
            line += kind;
            line += isDefault ? "\tdefault" : "";
            result(line, {{"name", name}, {"kind", kind}, {"default", isDefault}});
        }
        return;
    }

    if (action == "show") {
        const std::string& name = items[1];
        if (findTarget(name) < 0) {
            return;
        }
        const std::string text = textOf(name);
        result("name: " + name, {{"name", name}});
        result("kind: " + kindOf(text), {{"kind", kindOf(text)}});
        for (const auto& [key, value] : elements(text)) {
            const std::string shown = isSecret(key) && !value.empty() ? "(set)" : value;
            std::string line = key;
            line += ": ";
            line += shown;
            result(line, {{key, shown}});
        }
        return;
    }

    if (action == "remove") {
        const std::string& name = items[1];
        const int index = findTarget(name);
        if (index < 0) {
            return;
        }
        const std::string text = textOf(name);
        list.select(index);
        list.deleteSelected(folder);
        m_app->secretKeeper().forget(name, text);
        result("removed " + name, {{"name", name}, {"removed", true}});
        return;
    }

    if (action == "secure") {
        const std::vector<std::string> named(items.begin() + 1, items.end());
        for (const std::string& name : named) {
            if (findTarget(name) < 0) {
                return;
            }
        }
        try {
            const std::vector<std::string> moved =
                servers::moveSecretsToKeyring(folder, m_app->secretKeeper(), named);
            for (const std::string& name : moved) {
                result("secured " + name, {{"name", name}, {"secured", true}});
            }
            if (moved.empty()) {
                result("no target's file holds a password or key", nlohmann::json::object());
            }
        } catch (const secrets::StoreError& e) {
            m_ui.fail(std::string(e.what()) + " The passwords and keys stay in the files in " +
                      folder + "upfiles/.");
        }
        return;
    }

    if (action == "test") {
        const std::string& name = items[1];
        if (findTarget(name) < 0) {
            return;
        }
        const auto target =
            app::openDefinedTarget(m_app->transfers(), name, servers::definitionPath(folder, name));
        const std::string link = app::testTarget(*target);
        result("ok: " + link + " went up and was removed again", {{"name", name}, {"link", link}});
        return;
    }

    // add KIND NAME
    const std::string& kind = items[1];
    const std::string& name = items[2];
    Options o = m_options;  // a copy: --password-stdin fills its password
    if (o.passwordStdin) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        (kind == "s3" ? o.secret : o.password) = line;
    }
    const auto value = [](const std::optional<std::string>& v) { return v.value_or(""); };
    std::string refusal;
    std::string text;
    if (kind == "ftp") {
        servers::FtpDefinition d;
        d.url = value(o.url);
        d.host = value(o.host);
        d.port = o.port.value_or("21");
        d.login = value(o.user);
        d.pass = value(o.password);
        d.dir = value(o.dir);
        d.passive = o.passive;
        refusal = servers::ftpSaveRefusal(folder, name, d, servers::FtpDialogKind::Add);
        text = servers::ftpDefinitionText(d);
    } else if (kind == "sftp") {
        servers::SftpDefinition d;
        d.url = value(o.url);
        d.host = value(o.host);
        d.port = o.port.value_or("22");
        d.login = value(o.user);
        d.keyFile = o.key ? std::filesystem::absolute(*o.key).string() : "";
        d.secret = value(o.password);
        d.dir = value(o.dir);
        refusal = servers::sftpSaveRefusal(folder, name, d, true);
        text = servers::sftpDefinitionText(d);
    } else {
        servers::S3Definition d;
        d.endpoint = value(o.endpoint);
        d.region = value(o.region);
        d.bucket = value(o.bucket);
        d.prefix = value(o.prefix);
        d.accessKey = value(o.accessKey);
        d.secret = value(o.secret);
        d.pathStyle = o.pathStyle;
        d.linkRoot = value(o.url);
        d.acl = value(o.acl);
        refusal = app::s3SaveRefusal(folder, name, d, true);
        text = servers::s3DefinitionText(d);
    }
    if (!refusal.empty()) {
        m_ui.fail(refusal);
        return;
    }
    // Written before the check, so that what the check trusts is kept for this definition;
    // a check that fails takes the file away again: a target is only listed once it works.
    servers::writeDefinition(folder, name, text, m_app->secretKeeper());
    if (!o.noCheck) {
        try {
            check(name, kind);
        } catch (const std::exception& e) {
            std::error_code ec;
            std::filesystem::remove(servers::definitionPath(folder, name), ec);
            m_app->secretKeeper().forget(name, text);
            m_ui.fail(std::string(e.what()) + " (\"" + name +
                      "\" was not added; --no-check adds it without connecting)");
            return;
        }
    }
    list.add(folder, name);
    result("added " + name + " (" + kind + (o.noCheck ? ", not checked)" : ", checked)"),
           {{"name", name}, {"kind", kind}, {"checked", !o.noCheck}});
}

}  // namespace ambrel::cli
