// libFuzzer target: the upload form analysis on whatever bytes come in (the form choice, the
// target and the field lines) against its literal reading, with the properties every answer
// must have. Built with -DAMBREL_FUZZ=ON and clang.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/web/formanalysis.h"
#include "fuzzsupport.h"
#include "web/reference_form.h"

namespace {

using ambrel::fuzz::check;

void checkForm(std::string_view form, std::string_view address) {
    const ambrel::test::ReferenceForm reference(form);
    check(ambrel::web::formAction(form) == reference.action());
    check(ambrel::web::formFieldLines(form) == reference.fields());
    if (const auto action = ambrel::web::formAction(form)) {
        check(action->size() < form.size());
        check(action->find('"') == std::string::npos);
        check(form.find(*action) != std::string_view::npos);
        check(
            ambrel::web::isAbsoluteFormAddress(ambrel::web::completeFormAddress(*action, address)));
    }
    const auto lines = ambrel::web::formFieldLines(form);
    // At most one line per tag, each made of two quoted texts of the form and an "=".
    check(lines.size() <= static_cast<std::size_t>(std::count(form.begin(), form.end(), '<')));
    for (const std::string& line : lines) {
        check(line.find('=') != std::string::npos);
        check(line.size() <= form.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ambrel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // "address \x01 page": the first part is the page's address, the rest its text.
    const std::size_t cut = input.find('\x01');
    const std::string_view address =
        cut == std::string_view::npos ? "http://h/a/b.html" : input.substr(0, cut);
    const std::string_view page = cut == std::string_view::npos ? input : input.substr(cut + 1);

    std::string scan(page);
    for (char& c : scan) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c | 0x20);
        }
    }
    const test::ReferenceForm reference(scan);
    std::size_t previousEnd = 0;
    for (auto form = web::nextForm(scan, 0); form; form = web::nextForm(scan, form->end)) {
        check(form == reference.nextForm(previousEnd + 1));
        check(form->begin >= previousEnd && form->begin < form->end && form->end <= scan.size());
        const std::string_view text =
            std::string_view(scan).substr(form->begin, form->end - form->begin);
        check(text.starts_with("<form") && text.ends_with("/form>"));
        checkForm(text, address);
        previousEnd = form->end;
    }
    check(!reference.nextForm(previousEnd + 1));
    // The pieces on any text at all, not only on a form cut from a lower-cased page.
    checkForm(page, address);
    check(web::isAbsoluteFormAddress(web::completeFormAddress(page, address)));
    check(web::isAbsoluteFormAddress(web::guessedFormAddress(address)));
    return 0;
}
