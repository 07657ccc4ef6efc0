// The registry's programs, for the core that holds them all.
#include "core_programs.h"

#include "program_entries.h"
#include "program_list.h"

#include <array>
#include <string_view>

namespace core {

namespace {

constexpr std::array<Program, registry::list.size()> all = [] {
    std::array<Program, registry::list.size()> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = {registry::list[i].name, registry::list[i].description, registry::entries[i],
                   registry::list[i].takes_file};
    return list;
}();

constexpr std::size_t named(std::string_view name) {
    std::size_t i = 0;
    while (i < all.size() && all[i].name != name) ++i;
    return i;
}

constexpr std::size_t first_taking_a_file() {
    std::size_t i = 0;
    while (i < all.size() && !all[i].takes_file) ++i;
    return i;
}

// The core's own choice of what runs first.
static_assert(named("fire2x2") < all.size());

} // namespace

const char* const library_name = "mode13";
const std::span<const Program> programs{all};
const std::size_t default_program = named("fire2x2");
const std::size_t content_program = first_taking_a_file();

} // namespace core
