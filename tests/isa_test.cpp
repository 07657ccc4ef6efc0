// The tables of per-processor variants: each entry's function is the one
// built for the set the entry names (a processor handed code for a set it
// lacks stops at its first instruction), and the pick is the widest set the
// processor has, or the one MODE13_ISA names.
#include "expand_kernels.h"
#include "fire_kernels.h"
#include "plasma_kernels.h"
#include "random_kernels.h"
#include "transform_kernels.h"
#include "window_scale_kernels.h"

#include <gtest/gtest.h>

#include "run_program.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pc::Isa;

// A variant's file: its function and what the file says it was compiled
// for. A kernel's files are listed by set, from the baseline up: the set
// each one's name promises is its place in the list.
template<class Function>
struct File {
    Function function;
    Isa (*built_for)();
};

// The sets in order, and what each needs of the processor, asked here of
// the compiler's own test rather than of cpu_runs.
constexpr Isa every_set[] = {Isa::baseline, Isa::avx2, Isa::avx512};
bool processor_has(Isa isa) {
#if defined(__x86_64__)
    if (isa == Isa::avx512)
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    if (isa == Isa::avx2) return __builtin_cpu_supports("avx2");
#endif
    return isa == Isa::baseline;
}

// The set the pick should be: MODE13_ISA's where set, else the widest the
// processor has.
Isa expected_pick() {
    const char* forced = std::getenv("MODE13_ISA");
    Isa widest = Isa::baseline;
    for (Isa isa : every_set) {
        if (forced != nullptr && *forced != '\0' && pc::isa_name(isa) == forced) return isa;
        if (processor_has(isa)) widest = isa;
    }
    return widest;
}

template<class Function>
void expect_table(std::string_view what, std::span<const pc::IsaVariant<Function>> table,
                  const std::vector<File<Function>>& files) {
    SCOPED_TRACE(std::string(what));
    // Every file is compiled for the set its name says.
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(pc::isa_name(files[i].built_for()), pc::isa_name(every_set[i]))
            << "the " << pc::isa_name(every_set[i]) << " file's compiler options";
    // One entry per file, from the plainest up, each naming the set its
    // function's file was compiled for.
    ASSERT_EQ(table.size(), files.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ", labelled " +
                     std::string(pc::isa_name(table[i].isa)));
        EXPECT_EQ(pc::isa_name(table[i].isa), pc::isa_name(every_set[i])) << "entries out of order";
        const File<Function>* file = nullptr;
        for (const File<Function>& f : files)
            if (f.function == table[i].function) file = &f;
        ASSERT_NE(file, nullptr) << "a function of no variant's file";
        EXPECT_EQ(pc::isa_name(file->built_for()), pc::isa_name(table[i].isa))
            << "the function of the " << pc::isa_name(every_set[file - files.data()]) << " file";
    }
    // The pick: the entry of the expected set.
    const Isa want = expected_pick();
    const Function picked = pc::fastest<Function>(table);
    const File<Function>* picked_file = nullptr;
    for (const File<Function>& f : files)
        if (f.function == picked) picked_file = &f;
    ASSERT_NE(picked_file, nullptr);
    EXPECT_EQ(pc::isa_name(picked_file->built_for()), pc::isa_name(want)) << "picked";
}

TEST(IsaVariants, EachEntryIsItsSetsFunctionAndTheWidestAllowedIsPicked) {
    expect_table<fire::UpdateFunction>("the fire's update pass", fire::update_variants, {
        {fire::baseline::update, fire::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
            {fire::avx2::update, fire::avx2::built_for},
            {fire::avx512::update, fire::avx512::built_for},
#endif
    });
    expect_table<runner::ExpandFunction>(
        "the widening of a field to the screen", runner::expand_variants, {
            {runner::baseline::expand, runner::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
                {runner::avx2::expand, runner::avx2::built_for},
                {runner::avx512::expand, runner::avx512::built_for},
#endif
        });
    expect_table<spin3d::TransformFunction>("the point transform", spin3d::transform_variants, {
        {spin3d::baseline::transform, spin3d::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
            {spin3d::avx2::transform, spin3d::avx2::built_for},
            {spin3d::avx512::transform, spin3d::avx512::built_for},
#endif
    });
    expect_table<plasma::RenderScreenFunction>(
        "the plasma drawn onto the screen", plasma::render_screen_variants, {
            {plasma::baseline::render_screen, plasma::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
                {plasma::avx2::render_screen, plasma::avx2::built_for},
                {plasma::avx512::render_screen, plasma::avx512::built_for},
#endif
        });
    expect_table<pc::FillFunction>("the generator's many draws", pc::fill_variants, {
        {pc::baseline::fill, pc::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
            {pc::avx2::fill, pc::avx2::built_for}, {pc::avx512::fill, pc::avx512::built_for},
#endif
    });
    expect_table<pc::window::MixRowsFunction>(
        "the window's mixing of rows", pc::window::mix_rows_variants, {
            {pc::window::baseline::mix_rows, pc::window::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
                {pc::window::avx2::mix_rows, pc::window::avx2::built_for},
                {pc::window::avx512::mix_rows, pc::window::avx512::built_for},
#endif
        });
    expect_table<pc::window::MixColumnsFunction>(
        "the window's mixing of columns", pc::window::mix_columns_variants, {
            {pc::window::baseline::mix_columns, pc::window::baseline::built_for},
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
                {pc::window::avx2::mix_columns, pc::window::avx2::built_for},
                {pc::window::avx512::mix_columns, pc::window::avx512::built_for},
#endif
        });
}

// The test above again in a process of its own with MODE13_ISA naming each
// set the processor runs: the pick follows it. A set it does not run, or no
// set, is refused in one line naming the variable (78).
TEST(IsaVariants, MODE13_ISAForcesThePickAndBadValuesAreRefused) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* given = std::getenv("MODE13_ISA");
    const std::string suite_set = given != nullptr ? given : "";
    const std::vector<std::string> only_the_table{
        "--gtest_filter=IsaVariants.EachEntryIsItsSetsFunctionAndTheWidestAllowedIsPicked"};
    for (Isa isa : every_set) {
        const std::string name(pc::isa_name(isa));
        SCOPED_TRACE("MODE13_ISA=" + name);
        setenv("MODE13_ISA", name.c_str(), 1);
        test::RunResult r = test::run_program(self, only_the_table, {});
        unsetenv("MODE13_ISA");
        if (processor_has(isa)) {
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.exit_code, 78) << r.out << r.err;
            EXPECT_EQ(r.err, "MODE13_ISA: " + name + ": this processor does not run it\n");
        }
    }
    for (std::string_view bad : {"sse2", "AVX2", "avx2 ", "avx\x01"}) {
        SCOPED_TRACE(std::string(bad));
        setenv("MODE13_ISA", std::string(bad).c_str(), 1);
        test::RunResult r = test::run_program(self, only_the_table, {});
        unsetenv("MODE13_ISA");
        EXPECT_EQ(r.exit_code, 78);
        const std::string shown = bad == "avx\x01" ? "avx\\x01" : std::string(bad);
        EXPECT_EQ(r.err, "MODE13_ISA: " + shown + ": not baseline, avx2 or avx512\n");
    }
    if (!suite_set.empty()) setenv("MODE13_ISA", suite_set.c_str(), 1);
}

} // namespace
