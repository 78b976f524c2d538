// libFuzzer target: custom-uploader files on any text, and the API definition's file text,
// which must give back every value it was written with. Built with -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/servers/apiform.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using namespace ambrel::servers;

void roundTrip(const ApiDefinition& d, bool utf8) {
    const ServerDefinition file{apiDefinitionText(d)};
    check(file.isApi());
    const ApiDefinition back = readApiDefinition(file);
    if (utf8) {
        check(back == d);
        return;
    }
    // Bytes that are not UTF-8 only change inside the pair lists.
    check(back.name == d.name && back.requestUrl == d.requestUrl &&
          back.requestMethod == d.requestMethod && back.destinationType == d.destinationType &&
          back.body == d.body && back.fileFormName == d.fileFormName && back.data == d.data &&
          back.url == d.url && back.thumbnailUrl == d.thumbnailUrl &&
          back.deletionUrl == d.deletionUrl && back.errorMessage == d.errorMessage &&
          back.parameters.size() == d.parameters.size() &&
          back.headers.size() == d.headers.size() && back.arguments.size() == d.arguments.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as a custom-uploader file: taken whole or refused whole.
    try {
        const ApiImport imported = parseSxcu(input);
        check(!imported.definition.requestUrl.empty());
        check(isApiMethod(imported.definition.requestMethod));
        roundTrip(imported.definition, true);
    } catch (const ApiDefinitionError&) {
    }

    // The input as a definition's file text.
    try {
        const ApiDefinition read = readApiDefinition(ServerDefinition{std::string(input)});
        roundTrip(read, true);
    } catch (const ApiDefinitionError&) {
    }

    // The input as the values of a definition: eleven texts, then pair lists.
    const auto parts = ambrel::fuzz::fields(input, 14);
    ApiDefinition d;
    d.name = parts[0];
    d.destinationType = parts[1];
    d.requestMethod = isApiMethod(parts[2]) ? parts[2] : "POST";
    d.requestUrl = parts[3];
    d.fileFormName = parts[4];
    d.data = parts[5];
    d.url = parts[6];
    d.thumbnailUrl = parts[7];
    d.deletionUrl = parts[8];
    d.errorMessage = parts[9];
    if (!apiBodyFromName(parts[10], d.body)) {
        d.body = ApiBody::Binary;
    }
    ApiPairs* lists[] = {&d.parameters, &d.headers, &d.arguments};
    for (std::size_t l = 0; l < 3; ++l) {
        const auto cells = ambrel::fuzz::fields(parts[11 + l], 16, '\x02');
        for (std::size_t i = 0; i + 1 < cells.size() && !(cells[i].empty() && cells[i + 1].empty());
             i += 2) {
            lists[l]->emplace_back(cells[i], cells[i + 1]);
        }
    }
    roundTrip(d, false);
    return 0;
}
