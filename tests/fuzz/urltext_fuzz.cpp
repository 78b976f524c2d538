// libFuzzer target: the address texts of transfers on any bytes: the request encoding
// (decodes back to the address), the credentials of an address, the numbered and free file
// names, the upload result cut and the form fields of a definition. Built with
// -DAMBREL_FUZZ=ON and clang.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/text.h"
#include "core/transfer/textrules.h"
#include "core/web/address.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using namespace ambrel::transfer;

void checkEncoding(const std::string& url) {
    const std::string encoded = urlencode(url);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        check(byte < 128 && std::string_view(" #*+<>").find(encoded[i]) == std::string_view::npos);
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        check(i + 2 < encoded.size());
        const int high = ambrel::storage::hexDigitValue(encoded[i + 1]);
        const int low = ambrel::storage::hexDigitValue(encoded[i + 2]);
        check(high >= 0 && low >= 0 && (encoded[i + 1] < 'a') && (encoded[i + 2] < 'a'));
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    check(decoded == url);
}

void checkCredentials(const std::string& url) {
    const Credentials c = credentialsFromUrl(url);
    const std::size_t scheme = url.find("://");
    const std::string_view authority =
        std::string_view(url).substr(scheme == std::string::npos ? 0 : scheme + 3);
    check(c.user.find(':') == std::string::npos && c.password.find('@') == std::string::npos);
    check(authority.starts_with(c.user));
    if (!c.password.empty()) {
        check(authority.starts_with(c.user + ":" + c.password + "@"));
    }
    const ambrel::web::Credentials asked = ambrel::web::credentialsIn(url);
    check(asked.user.size() + asked.password.size() <= url.size());
    const std::string bare = ambrel::web::withoutCredentials(url);
    check(bare.size() <= url.size());
    for (const std::string& part : {ambrel::web::directoryOf(url), ambrel::web::siteRootOf(url)}) {
        check(std::string_view(url).starts_with(part));
    }
    const std::string host = ambrel::web::hostPrefix(url);
    check(host.starts_with("http://") || host.starts_with("https://"));
}

void checkNames(const std::string& name, std::uint64_t k) {
    const std::string numbered = numberedName(name, k);
    const std::string mark = "_" + std::to_string(k) + ".";
    std::string back;
    for (std::size_t i = 0; i < numbered.size();) {
        if (numbered.compare(i, mark.size(), mark) == 0) {
            back += '.';
            i += mark.size();
        } else {
            back += numbered[i++];
        }
    }
    check(back == (name.find('.') == std::string::npos ? name + "." : name));
    if (isUsableFileName(name) && name.size() < 200) {
        // The name and perhaps its first variant are taken: the free name is another one.
        const std::string folder = ambrel::fuzz::scratchFolder() + "names/";
        ::mkdir(folder.c_str(), 0700);
        std::vector<std::string> taken = {folder + name};
        if (k % 2 == 1) {
            taken.push_back(folder + numberedName(name, 1));
        }
        for (const std::string& path : taken) {
            std::ofstream{path};
        }
        const std::string free = freelocalname(folder.substr(0, folder.size() - 1), name);
        struct stat st {};
        check(free != name && ::lstat((folder + free).c_str(), &st) != 0);
        for (const std::string& path : taken) {
            std::remove(path.c_str());
        }
    }
}

void checkCut(const std::string& page, const std::string& begin, const std::string& basis,
              const std::string& end) {
    const std::string link = parsepostresult(page, begin, basis, end);
    check(link.starts_with(basis));
    const std::string cut = link.substr(basis.size());
    check(cut.size() < page.size() || cut.empty());
    check(page.find(cut) != std::string::npos);
    if (!end.empty() && !cut.empty() && page.find(cut + end) == std::string::npos) {
        // Without the end string after it, the cut runs to the page's last character.
        check(page.substr(0, page.size() - 1).ends_with(cut));
    }
    const std::string removed = removeAll(link, end);
    check(end.empty() ? removed == link : (link.size() - removed.size()) % end.size() == 0);
}

void checkFields(const std::string& text) {
    for (const PostField& field : readPostFields(text)) {
        check(text.find("<" + field.name + ">" + field.value + "</" + field.name + ">") !=
              std::string::npos);
        (void)isPictureField(field);
    }
    const std::string type = pictureContentType(text);
    check(type.starts_with("image/") || type == "application/octet-stream");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string whole(input);
    checkEncoding(whole);
    checkCredentials(whole);
    checkFields(whole);
    // "page \x01 begin \x01 basis \x01 end", and the begin as a file name.
    const auto parts = ambrel::fuzz::fields(input, 4);
    checkCut(parts[0], parts[1], parts[2], parts[3]);
    checkNames(parts[1], size % 1000);
    return 0;
}
