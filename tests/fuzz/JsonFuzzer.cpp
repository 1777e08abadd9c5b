// JSON from outside (the service's reply, settings files) through the
// exception-free reader and its member helpers.
#include <cstddef>
#include <cstdint>

#include "engine/JsonReader.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

// Asks for every member as text, integer, number and object whatever its type, so the helpers also
// meet values that do not fit. Nested objects are followed down to depth 4, five levels with the
// outermost at 0; arrays are not entered.
void readMembers(const nlohmann::json& object, int depth) {
    if (!object.is_object() || depth > 4) {
        return;
    }
    for (const auto& [name, value] : object.items()) {
        if (!engine::JsonReader::hasMember(object, name)) {
            fuzzsupport::broken("a member of the object is not found by its name");
        }
        (void)engine::JsonReader::getString(object, name);
        (void)engine::JsonReader::getInteger(object, name);
        (void)engine::JsonReader::getNumber(object, name);
        if (const nlohmann::json* inner = engine::JsonReader::getObject(object, name)) {
            readMembers(*inner, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static makes the sink change happen once, on the first input.
    static const bool quiet = (fuzzsupport::quietLog(), true);
    (void)quiet;
    // Refusing the text is a valid outcome, so there is nothing to check then.
    if (const auto parsed = engine::JsonReader::parse(fuzzsupport::textOf(data, size))) {
        readMembers(*parsed, 0);
    }
    return 0;
}
