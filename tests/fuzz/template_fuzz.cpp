// libFuzzer target: link templates evaluated on any answer. Every failure must be a
// TemplateError; text without braces or backslashes comes out unchanged. Built with
// -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/transfer/responsetemplate.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The template, the answer body, one header's name and value, the file name.
    const auto parts = ambrel::fuzz::fields(input, 5);
    using ambrel::transfer::ApiAnswer;
    const ApiAnswer answer{
        parts[1], {{parts[2], parts[3]}, {"Location", parts[3]}}, parts[4], "https://h/"};
    try {
        const std::string value = ambrel::transfer::evaluateTemplate(parts[0], answer);
        if (parts[0].find_first_of("{\\") == std::string::npos) {
            ambrel::fuzz::check(value == parts[0]);
        }
    } catch (const ambrel::transfer::TemplateError&) {
        ambrel::fuzz::check(parts[0].find('{') != std::string::npos);
    }
    return 0;
}
