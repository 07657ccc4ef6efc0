// pt3: makes and inspects point files for spin3d. It builds clouds from
// shapes, turns 3D models (anything the Open Asset Import Library reads, and
// .xyz text) into clouds that fit the safe range, and describes a point file.
// Where the build has no importer (pt3_no_models.cpp: the library is not
// there for the system), it reads .xyz text only.

#include "escaped.h"
#include "outcome.h"
#include "point_file.h"
#include "pt3_models.h"
#include "pt3_points.h"
#include "pt3_system.h"
#include "system.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using pt3::fit_to_radius;
using pt3::import_model;
using pt3::is_finite;
using pt3::Model;
using pt3::spread;
using pt3::thin_evenly;
using pt3::Vec3;
using pt3::without_duplicates;
using spin3d::Point;

// The help text comes in two halves because main prints what pt3::models_read() returns between
// them. This half ends in the middle of a sentence, at "Turns a ", so that text has to read on
// from here and lead into the start of usage_rest.
constexpr std::string_view usage_text =
    R"(pt3 - make and inspect point files for spin3d

A point file is a plain run of points, 6 bytes each: x, y, z as signed 16-bit
little-endian integers (x to the right, y down, z away from the viewer).
spin3d shows at most 500 points and turns them cleanly while every point lies
within 120 units of the origin.

Usage:
  pt3 make SHAPE OUTPUT [--points N] [--radius R]
      Writes a cloud of N points (1..500, default 200) in the shape SHAPE,
      its farthest point R units from the origin (1..120, default 100):
        cube     points spread evenly along the 12 edges of a cube
        lattice  a filled k x k x k grid, the largest with k^3 <= N
        sphere   points spread evenly over a sphere
        torus    points spread evenly over a ring
        helix    a spring of three turns
  pt3 convert MODEL OUTPUT [--points N] [--radius R] [--surface]
      Turns a )";
// The numbers in both halves are written out by hand. A change to memory_budget, to the defaults
// in make_command and convert_command, or to spin3d::max_points and spin3d::safe_radius has to be
// made here too.
constexpr std::string_view usage_rest =
    R"( into a point file: every vertex of every mesh, centred, scaled so
      that the farthest lies R units out (default 120), the model's up shown
      up on the screen, and thinned evenly over space to N points (default
      500) if there are more. Vertices that are not finite are left out.
      --surface spreads the points over the model's faces instead (good for
      models with few vertices). A conversion takes at most 4 GB of memory.
  pt3 info FILE
      Tells the number of points, their bounds, and any point outside the
      safe range or stray bytes that spin3d would stop at.
  pt3 --help
      Shows this text.
  pt3 --version
      Shows the version of mode13 that pt3 belongs to.

MODEL and FILE must be regular files. OUTPUT is replaced only once it is
complete: pt3 writes a temporary file beside it and renames it. An OUTPUT
that exists must be a regular file or a symbolic link to one, which is
written through. Exit codes: 0 done, 1 failed (info: the file cannot be
read, or spin3d would not load it), 2 wrong usage.
)";

// Also what info returns for a file it could read and describe but that spin3d would stop at, so a
// script can test a point file by the exit code alone.
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// points and radius stay empty unless given, since each command has its own defaults (make 200 and
// 100, convert spin3d::max_points and 120) and info refuses them when they are set.
struct Options {
    std::vector<std::string> positional;
    std::optional<int> points;
    std::optional<int> radius;
    bool surface = false;
};

// Every message names files as the user gave them, with control bytes and
// what else a terminal would act on shown as \xHH, as the programs do.
using pc::escaped;

// Returns the exit code so that a caller can report and leave in one statement. The whole message
// is escaped here, so callers put file names in as they are; escaping them first would do it
// twice.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "pt3: %s\nTry 'pt3 --help'.\n", escaped(message).c_str());
    return exit_usage;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "pt3: %s\n", escaped(message).c_str());
    return exit_failed;
}

// The whole text has to be the number: for "12x" from_chars stops at the x, end falls short of the
// text's end, and the result is empty. An empty text, a leading space or '+', and a value too
// large for int give an empty result as well.
std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits arguments into positional ones and options, or says what is wrong.
pc::Outcome<> parse_options(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        const auto equals = arg.find('=');
        // Only an argument that starts with "--" is split, so "--points=50" becomes "--points" and
        // "50" while an output named a=b stays whole.
        if (arg.starts_with("--") && equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        // With no value attached by '=', the number is the next argument, and stepping i here
        // keeps the loop from taking it for a positional one. `into` is set only after the range
        // check, and a repeated option overwrites the earlier one.
        const auto take_number = [&](std::optional<int>& into, int low, int high) -> pc::Outcome<> {
            if (value.empty()) {
                if (i + 1 >= argc) return pc::Refusal{std::string(arg) + " needs a number"};
                value = argv[++i];
            }
            const auto number = parse_int(value);
            if (!number || *number < low || *number > high)
                return pc::Refusal{std::string(arg) + " takes a whole number from " +
                                   std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                                   std::string(value) + "'"};
            into = number;
            return {};
        };
        pc::Outcome<> problem;
        if (arg == "--points")
            problem = take_number(options.points, 1, spin3d::max_points);
        else if (arg == "--radius")
            problem = take_number(options.radius, 1, spin3d::safe_radius);
        else if (arg == "--surface")
            options.surface = true;
        else if (arg.starts_with("--"))
            problem = pc::Refusal{"unknown option " + std::string(arg)};
        else
            options.positional.emplace_back(arg);
        // The first problem ends the parse. Options may be half filled by then, so main does not
        // run a command with them.
        if (!problem) return problem;
    }
    return {};
}

// ---- Shapes ----

double golden_fraction(int i) {
    // The callers use the result as a fraction of a full turn, multiplying it by 2 pi.
    return spread(i, 1 / std::numbers::phi);
}

// Places the corners first, then shares the remaining points among the edges. Below 8 points there
// are only the first `count` corners. The cube's size here does not matter, as make_command passes
// the cloud through fit_to_radius.
std::vector<Vec3> cube_edges(int count) {
    // The corners go round the face at z = -1 and then round the one at z = 1 in the same order,
    // so corner k + 4 lies straight behind corner k. The index pairs in `edges` depend on this
    // order.
    constexpr std::array<Vec3, 8> corners{{{-1, -1, -1},
                                           {1, -1, -1},
                                           {1, 1, -1},
                                           {-1, 1, -1},
                                           {-1, -1, 1},
                                           {1, -1, 1},
                                           {1, 1, 1},
                                           {-1, 1, 1}}};
    // Four edges round the first face, four round the second, then the four that join them. The
    // two corners of a pair differ in one coordinate only; a pair that differed in more would draw
    // a diagonal.
    constexpr std::array<std::pair<int, int>, 12> edges{{{0, 1},
                                                         {1, 2},
                                                         {2, 3},
                                                         {3, 0},
                                                         {4, 5},
                                                         {5, 6},
                                                         {6, 7},
                                                         {7, 4},
                                                         {0, 4},
                                                         {1, 5},
                                                         {2, 6},
                                                         {3, 7}}};
    std::vector<Vec3> cloud;
    for (int i = 0; i < std::min(count, 8); ++i)
        cloud.push_back(corners[static_cast<std::size_t>(i)]);
    const int inner = std::max(count - 8, 0);
    for (int e = 0; e < 12; ++e) {
        // The difference of two running totals, so that the twelve shares add up to exactly
        // `inner` whatever the rounding. With 200 points inner is 192 and each edge gets 16; with
        // 18 points inner is 10, and the edges 0 and 6 get none while the others get one each.
        const int on_edge = inner * (e + 1) / 12 - inner * e / 12;
        const Vec3 a = corners[static_cast<std::size_t>(edges[static_cast<std::size_t>(e)].first)];
        const Vec3 b = corners[static_cast<std::size_t>(edges[static_cast<std::size_t>(e)].second)];
        for (int k = 1; k <= on_edge; ++k) {
            // Dividing by on_edge + 1 keeps t strictly between 0 and 1, as the corners are already
            // in the cloud. With 16 points on an edge t runs from 1/17 to 16/17.
            const double t = static_cast<double>(k) / (on_edge + 1);
            cloud.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    return cloud;
}

std::vector<Vec3> lattice(int count) {
    // Grows the side while the next larger cube still fits: 200 points give side 5 and 125 points,
    // since 6 x 6 x 6 is 216. The rest of the count is not used.
    int side = 1;
    while ((side + 1) * (side + 1) * (side + 1) <= count) ++side;
    std::vector<Vec3> cloud;
    // Maps the index 0..side-1 to -1..1, for side 5 to -1, -0.5, 0, 0.5 and 1. A side of 1 would
    // divide by zero, so its single point goes to the origin.
    const auto at = [&](int i) { return side == 1 ? 0.0 : -1.0 + 2.0 * i / (side - 1); };
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) cloud.push_back({at(x), at(y), at(z)});
    return cloud;
}

std::vector<Vec3> sphere(int count) {
    std::vector<Vec3> cloud;
    for (int i = 0; i < count; ++i) {
        // Each point takes the middle of one of `count` slices of equal height. Such slices of a
        // sphere have equal areas, which makes the spread even. For 4 points y is 0.75, 0.25,
        // -0.25 and -0.75; the half step keeps y off the poles at 1 and -1.
        const double y = 1.0 - 2.0 * (i + 0.5) / count;
        const double ring = std::sqrt(1.0 - y * y);
        const double turn = 2 * std::numbers::pi * golden_fraction(i);
        cloud.push_back({ring * std::cos(turn), y, ring * std::sin(turn)});
    }
    return cloud;
}

std::vector<Vec3> torus(int count) {
    // The two radii add up to 1, the outer edge of the ring. As tube is smaller than ring, r below
    // stays at 0.36 or more and the hole stays open.
    constexpr double ring = 0.68, tube = 0.32;
    std::vector<Vec3> cloud;
    for (int i = 0; i < count; ++i) {
        // i / count stops short of 1, so the last point does not fall on the angle of the first. u
        // goes round the ring once in even steps while v moves each point to another place round
        // the tube.
        const double u = 2 * std::numbers::pi * i / count;
        const double v = 2 * std::numbers::pi * golden_fraction(i);
        const double r = ring + tube * std::cos(v);
        cloud.push_back({r * std::cos(u), tube * std::sin(v), r * std::sin(u)});
    }
    return cloud;
}

std::vector<Vec3> helix(int count) {
    constexpr double turns = 3;
    std::vector<Vec3> cloud;
    for (int i = 0; i < count; ++i) {
        // Both ends of the spring are included, hence count - 1 steps. One point alone would
        // divide zero by zero, so it takes the middle of the spring, where y is 0.
        const double t = count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
        const double turn = 2 * std::numbers::pi * turns * t;
        cloud.push_back({0.5 * std::cos(turn), 2 * t - 1, 0.5 * std::sin(turn)});
    }
    return cloud;
}

// Empty for an unknown name, which make_command reports. Names are matched exactly, in lower case;
// a new shape has to be added to usage_text and to that message as well.
std::optional<std::vector<Vec3>> shape_cloud(std::string_view shape, int count) {
    if (shape == "cube") return cube_edges(count);
    if (shape == "lattice") return lattice(count);
    if (shape == "sphere") return sphere(count);
    if (shape == "torus") return torus(count);
    if (shape == "helix") return helix(count);
    return std::nullopt;
}

// ---- Input files ----

// A file descriptor closed when it goes out of scope.
struct OpenFile {
    // -1 means that nothing is open, which is also what a failed open leaves, and the destructor
    // then closes nothing.
    int fd = -1;
    off_t size = 0;
    OpenFile() = default;
    // A copy would hold the same descriptor and close it a second time, perhaps after its number
    // had gone to another file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens `file` to read: only a regular file, since a FIFO would keep pt3
// waiting for a writer and a device such as /dev/zero never ends. Opened
// without blocking so that a FIFO is seen before anything waits on it.
// Done, or why not.
pc::Outcome<> open_input(const std::string& file, OpenFile& input) {
    // The descriptor goes into `input` before any check, so each refusal below leaves it to the
    // destructor of OpenFile to close.
    input.fd = pc::system::open_for_reading(file.c_str());
    if (input.fd < 0) return pc::Refusal{std::strerror(errno)};
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) return pc::Refusal{std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) return pc::Refusal{"it is a folder"};
    if (!S_ISREG(info.st_mode))
        return pc::Refusal{"it is " + std::string(spin3d::file_type_name(info.st_mode)) +
                           ", not a regular file"};
    input.size = info.st_size;
    return {};
}

// read(2), again when a signal interrupts it; at most a chunk's worth (the
// count is 32 bits wide on some systems).
ssize_t read_some(int fd, void* buffer, std::size_t size) {
    // Bounding the size before the cast matters where size_t is wider than unsigned: a larger
    // value would lose its high bits. Callers have to expect short reads and loop. They must also
    // ask for at least one byte, since they take 0 as the end of the file.
    const auto most = static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 20));
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, most);
    } while (got < 0 && errno == EINTR);
    return got;
}

// ---- Memory ----

// A conversion may take this much address space beyond what pt3 holds when
// it starts: a model whose sizes are lies (a header that declares two
// billion vertices) then fails at once instead of exhausting the machine.
constexpr std::uint64_t memory_budget = std::uint64_t{4} << 30;
// Used both by convert_command and by the handler in main. Its figure has to agree with
// memory_budget.
constexpr std::string_view model_too_large = "model too large (pt3 takes at most 4 GB to convert)";

// Remembers a failed allocation even if the exception is caught on the way and comes back as an
// ordinary refusal. convert_command then gives the real reason in place of that one.
bool memory_ran_out = false;

// A new-handler must not simply return when it has freed nothing: operator new would try again and
// call it without end. Throwing bad_alloc gives callers the failure they would see without a
// handler.
void on_memory_out() {
    memory_ran_out = true;
    throw std::bad_alloc();
}

// The handler is in place before the limit, so no allocation through operator new can hit the
// limit without being recorded.
void cap_memory() {
    std::set_new_handler(on_memory_out);
    pt3::cap_memory(memory_budget);
}

// ---- Models ----

bool has_extension(std::string_view file, std::string_view extension) {
    // Without this test the subtraction below would wrap round for a name shorter than the
    // extension.
    if (file.size() < extension.size()) return false;
    const std::string_view tail = file.substr(file.size() - extension.size());
    // Only the file's letters are lowered, so `extension` has to be given in lower case:
    // "CLOUD.XYZ" matches ".xyz". The cast is needed because tolower is undefined for negative
    // char values, which bytes of UTF-8 names can be.
    return std::ranges::equal(tail, extension, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// One line of a .xyz file into `model`, or why it is not x y z.
pc::Outcome<> take_xyz_line(std::string_view line, Model& model) {
    // The carriage return counts as a separator so that lines ending in CR LF read like the
    // others.
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    std::array<double, 3> xyz{};
    std::size_t found = 0, at = 0;
    // Stops after the third number without looking at the rest, so "1 2 3 0.5 red" gives the point
    // (1, 2, 3).
    while (found < 3) {
        while (at < line.size() && separator(line[at])) ++at;
        if (at == line.size()) break;
        // A comment is recognised only before the first number. In "1 2 # x" the '#' is read as a
        // number and the line is refused.
        if (found == 0 && line[at] == '#') return {};
        // from_chars does not take a leading plus sign, though text files may have one.
        if (line[at] == '+') ++at;
        const char* first = line.data() + at;
        const char* last = line.data() + line.size();
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // from_chars leaves `value` unchanged for a number such as 1e999, yet still moves `end`
        // past it. Infinity in its place has the vertex counted as not finite, so that one such
        // number does not refuse the whole file.
        if (error == std::errc::result_out_of_range) {
            value = std::numeric_limits<double>::infinity();
        } else if (error != std::errc{}) {
            return pc::Refusal{"not a number"};
        }
        // Catches a number that runs into other text: "1.5abc" parses as 1.5 and stops at the a.
        if (end != last && !separator(*end)) return pc::Refusal{"not a number"};
        xyz[found++] = value;
        at = static_cast<std::size_t>(end - line.data());
    }
    if (found == 0) return {}; // a blank line
    if (found < 3) return pc::Refusal{"fewer than three numbers"};
    const Vec3 v{xyz[0], xyz[1], xyz[2]};
    if (is_finite(v))
        model.cloud.push_back(v);
    else
        ++model.non_finite;
    return {};
}

// Plain text point clouds (.xyz): a point a line, "x y z" separated by
// spaces, tabs or commas; more columns (a normal, a colour) are ignored, '#'
// starts a comment line. The importer has no reader for these, so pt3 reads
// them itself, a chunk at a time.
pc::Outcome<> read_xyz(const OpenFile& input, Model& model) {
    // A line is collected up to one character past this length and the rest is dropped. That one
    // character is enough for finish_line to refuse the line, and a huge file without line breaks
    // does not fill the memory.
    constexpr std::size_t longest_line = 4096;
    std::array<char, 65536> chunk{};
    std::string line;
    std::size_t line_number = 0;
    // Counts blank and comment lines too, so the number in a message is the one an editor shows,
    // starting from 1. Clearing `line` at the end is what starts the next one.
    const auto finish_line = [&]() -> pc::Outcome<> {
        ++line_number;
        if (line.size() > longest_line)
            return pc::Refusal{"line " + std::to_string(line_number) + " is longer than " +
                               std::to_string(longest_line) + " characters"};
        if (const pc::Outcome<> wrong = take_xyz_line(line, model); !wrong)
            return pc::Refusal{"line " + std::to_string(line_number) +
                               " is not x y z: " + wrong.reason()};
        line.clear();
        return {};
    };
    for (;;) {
        const ssize_t got = read_some(input.fd, chunk.data(), chunk.size());
        if (got < 0) return pc::Refusal{std::strerror(errno)};
        if (got == 0) break;
        // `line` outlives the chunk, so a line cut by the end of one chunk goes on with the next.
        for (const char c : std::span(chunk).first(static_cast<std::size_t>(got))) {
            if (c == '\n') {
                if (pc::Outcome<> wrong = finish_line(); !wrong) return wrong;
            } else if (line.size() <= longest_line) {
                line.push_back(c);
            }
        }
    }
    // The last line may lack its line break; without this its point would be lost.
    if (!line.empty()) return finish_line();
    return {};
}

// The number of distinct positions in `cloud`.
std::size_t distinct_places(std::vector<Vec3> cloud) {
    // Positions are compared exactly, without a tolerance. The coordinates must not be NaN, which
    // has no place in the order the sort needs.
    const auto key = [](const Vec3& v) { return std::tuple{v.x, v.y, v.z}; };
    // std::unique drops only neighbours that are equal, so equal positions have to be brought
    // together first. The cloud is taken by value because this reorders it.
    std::ranges::sort(cloud, {}, key);
    return static_cast<std::size_t>(std::distance(
        cloud.begin(), std::unique(cloud.begin(), cloud.end(), [&](const Vec3& a, const Vec3& b) {
            return key(a) == key(b);
        })));
}

// ---- Commands ----

double farthest_of(const std::vector<Point>& points) {
    // Compares squares in whole numbers and takes one root at the end. The squares need 64 bits: a
    // point with all three coordinates at -32768 gives 3221225472, beyond a signed 32-bit integer.
    // No points give 0.
    std::int64_t farthest = 0;
    for (const Point& p : points) farthest = std::max(farthest, spin3d::squared_radius(p));
    return std::sqrt(static_cast<double>(farthest));
}

// The last step of both make and convert, returning the exit code. The count it prints is that of
// the points written, which can be lower than the N asked for.
int write_cloud(const std::string& output, const std::vector<Point>& points) {
    const pc::Outcome<> written =
        spin3d::write_file_atomically(output, spin3d::encode_points(points));
    if (!written) return failure(written.reason());
    std::printf("wrote %s: %zu points, the farthest %.1f units from the origin\n",
                escaped(output).c_str(), points.size(), farthest_of(points));
    return 0;
}

int make_command(const Options& options) {
    if (options.positional.size() != 2) return usage_error("make takes a SHAPE and an OUTPUT");
    // Refused rather than ignored, so that nobody takes the option to have had an effect.
    if (options.surface) return usage_error("--surface is an option of convert");
    const auto cloud = shape_cloud(options.positional[0], options.points.value_or(200));
    if (!cloud)
        return usage_error("unknown shape '" + options.positional[0] +
                           "' (cube, lattice, sphere, torus, helix)");
    return write_cloud(options.positional[1], fit_to_radius(*cloud, options.radius.value_or(100)));
}

// For remarks that do not change the exit code. They go to stderr, apart from the result line on
// stdout.
void note(const std::string& model, const std::string& text) {
    std::fprintf(stderr, "pt3: %s: %s\n", escaped(model).c_str(), escaped(text).c_str());
}

int convert_command(const Options& options) {
    if (options.positional.size() != 2) return usage_error("convert takes a MODEL and an OUTPUT");
    const std::string& file = options.positional[0];
    const int limit = options.points.value_or(spin3d::max_points);
    const int radius = options.radius.value_or(120);

    // Has to come before the file is opened and read, so that the limit covers everything the
    // model takes.
    cap_memory();
    OpenFile input;
    Model model;
    pc::Outcome<> read = open_input(file, input);
    if (read)
        read = has_extension(file, ".xyz")
                   ? read_xyz(input, model)
                   : import_model(file, input.fd, input.size, options.surface, limit, model);
    // The flag counts only when the read failed. A reader that got over a failed allocation and
    // still delivered the model is left alone.
    if (!read && memory_ran_out) read = pc::Refusal{std::string(model_too_large)};
    if (!read) return failure("cannot read " + file + ": " + read.reason());
    for (const std::string& text : model.notes) note(file, text);
    if (model.non_finite > 0)
        note(file, "left out " + std::to_string(model.non_finite) +
                       (model.non_finite == 1 ? " vertex" : " vertices") +
                       " whose coordinates are not finite numbers (NaN or infinite)");
    if (model.cloud.empty())
        return failure(file + (model.non_finite > 0 ? " holds no vertex with finite coordinates"
                                                    : " holds no vertices"));
    // Models have y up and z toward the viewer; spin3d has y down and z away.
    for (Vec3& v : model.cloud) v = {v.x, -v.y, -v.z};
    // The order matters. Scaling to whole units can bring different vertices to the same point, so
    // duplicates are removed after it; thinning comes last, so that the limit is spent on distinct
    // points.
    const auto points = without_duplicates(fit_to_radius(model.cloud, radius));
    const auto thinned = thin_evenly(points, static_cast<std::size_t>(limit));

    // Far fewer points than asked for and than the model has vertices: say why.
    const std::size_t wanted = std::min(model.cloud.size(), static_cast<std::size_t>(limit));
    // "Far fewer" is less than half: with 500 wanted, 249 points bring a note and 250 do not.
    if (thinned.size() * 2 < wanted) {
        // Tells two causes apart, and both notes may appear. 10000 vertices at 100 places give the
        // first (200 is below 500); 10000 distinct places that end as 200 points give the second
        // (400 is below 500). Counted only here, since it copies and sorts the whole cloud.
        const std::size_t places = distinct_places(model.cloud);
        if (places * 2 < wanted)
            note(file, "its " + std::to_string(model.cloud.size()) + " vertices lie at only " +
                           std::to_string(places) + " distinct places");
        if (thinned.size() * 2 < std::min(places, static_cast<std::size_t>(limit)))
            note(file, "its " + std::to_string(places) + " distinct places fall on only " +
                           std::to_string(thinned.size()) + " whole-unit points within " +
                           std::to_string(radius) +
                           " units: most lie closer together than one unit at that scale");
    }
    return write_cloud(options.positional[1], thinned);
}

// What info tells of a point file, gathered a chunk at a time.
struct Summary {
    // `points` counts whole points and `bytes` everything read, so the remainder of bytes by the
    // point size is what is left over at the end.
    std::uint64_t points = 0, bytes = 0;
    // Mean nothing until the first point has been added; info_command prints them only when points
    // is above 0.
    Point low{}, high{};
    std::int64_t farthest = 0; // squared
    std::uint64_t outside = 0;
    struct Outside {
        std::uint64_t number;
        Point point;
    };
    // Keeps only the first ten, so that a file of any length takes the same memory, while
    // `outside` goes on counting them all.
    std::array<Outside, 10> first_outside{};

    void add(const Point& p) {
        ++points;
        // The first point sets both bounds. Starting from zero instead would put 0 into them: x
        // values from 5 to 9 would show as 0 to 9.
        if (points == 1) low = high = p;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        farthest = std::max(farthest, spin3d::squared_radius(p));
        if (spin3d::in_safe_range(p)) return;
        // `points` already includes this point, so numbers start from 1. The test precedes the
        // increment, which makes `outside` the next free index.
        if (outside < first_outside.size()) first_outside[outside] = {points, p};
        ++outside;
    }
};

// Reads the file through once, a chunk at a time, or says why it cannot.
pc::Outcome<> summarize(const OpenFile& input, Summary& summary) {
    // The extra room is for the start of a point carried over from the last chunk. As less than
    // one point is carried, the size asked for below never reaches 0, which would look like the
    // end of the file.
    std::array<std::uint8_t, 65536 + spin3d::point_bytes> chunk{};
    std::size_t kept = 0; // bytes of a point begun in the last chunk
    for (;;) {
        const ssize_t got = read_some(input.fd, chunk.data() + kept, chunk.size() - kept);
        if (got < 0) return pc::Refusal{std::strerror(errno)};
        if (got == 0) break;
        summary.bytes += static_cast<std::uint64_t>(got);
        const std::size_t held = kept + static_cast<std::size_t>(got);
        // Cuts off a point that is not complete yet: of 20 bytes held, 18 are three points and 2
        // are kept. These move to the front of the chunk and the next read goes in behind them.
        const std::size_t whole = held - held % spin3d::point_bytes;
        const auto coordinate = [&](std::size_t at) {
            // The low byte comes first, and the cast brings back the sign: the bytes 0x88 0xFF
            // make 65416, which becomes -120.
            return static_cast<std::int16_t>(chunk[at] | (chunk[at + 1] << 8));
        };
        for (std::size_t at = 0; at < whole; at += spin3d::point_bytes)
            summary.add({coordinate(at), coordinate(at + 2), coordinate(at + 4)});
        kept = held - whole;
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(whole), kept, chunk.begin());
    }
    return {};
}

int info_command(const Options& options) {
    // Options are refused here because parse_options accepts them for whatever command is given.
    if (options.positional.size() != 1 || options.points || options.radius || options.surface)
        return usage_error("info takes one FILE and no options");
    const std::string& file = options.positional[0];
    OpenFile input;
    Summary summary;
    pc::Outcome<> read = open_input(file, input);
    if (read) read = summarize(input, summary);
    if (!read) return failure("cannot read " + file + ": " + read.reason());
    const std::uint64_t stray = summary.bytes % spin3d::point_bytes;

    std::printf("%s: %llu points (%llu bytes)\n", escaped(file).c_str(),
                static_cast<unsigned long long>(summary.points),
                static_cast<unsigned long long>(summary.bytes));
    if (summary.points > 0) {
        std::printf("  x from %d to %d\n", summary.low.x, summary.high.x);
        std::printf("  y from %d to %d\n", summary.low.y, summary.high.y);
        std::printf("  z from %d to %d\n", summary.low.z, summary.high.z);
        std::printf("  the farthest %.1f units from the origin\n",
                    std::sqrt(static_cast<double>(summary.farthest)));
    }
    if (summary.points > spin3d::max_points)
        std::printf("  spin3d shows the first %d points only\n", spin3d::max_points);
    // Limits the list to the entries that were filled; the rest of the array holds no points of
    // the file.
    const std::size_t listed = std::min<std::size_t>(summary.first_outside.size(),
                                                     static_cast<std::size_t>(summary.outside));
    for (const auto& [number, p] : std::span(summary.first_outside).first(listed))
        std::printf("  point %llu (%d, %d, %d) lies %.1f units out, beyond the safe %d\n",
                    static_cast<unsigned long long>(number), p.x, p.y, p.z,
                    std::sqrt(static_cast<double>(spin3d::squared_radius(p))), spin3d::safe_radius);
    if (summary.outside > summary.first_outside.size())
        std::printf("  ... %llu points in all lie beyond %d units\n",
                    static_cast<unsigned long long>(summary.outside), spin3d::safe_radius);
    if (summary.outside == 0 && summary.points > 0)
        std::printf("  every point lies within %d units: spin3d turns them cleanly\n",
                    spin3d::safe_radius);
    // Leftover bytes matter only when spin3d would reach them. 2996 bytes are 499 points and 2
    // bytes, which fails; 3002 bytes are 500 points and 2 bytes, which gets only the remark below.
    if (summary.points < spin3d::max_points && (summary.points == 0 || stray != 0)) {
        std::printf("  %s: spin3d stops with runtime error 100\n",
                    summary.points == 0 ? "empty" : "ends inside a point");
        return exit_failed;
    }
    if (stray != 0)
        std::printf("  %llu stray bytes at the end, unread by spin3d\n",
                    static_cast<unsigned long long>(stray));
    return 0;
}

// Reached after the options have been parsed, so a bad option is reported before an unknown
// command.
int run_command(std::string_view command, const Options& options) {
    if (command == "make") return make_command(options);
    if (command == "convert") return convert_command(options);
    if (command == "info") return info_command(options);
    return usage_error("unknown command '" + std::string(command) + "'");
}

} // namespace

int main(int argc, char** argv) {
    // Comes before anything looks at argv, so that the command, the options and the file names are
    // all taken from the arguments as this call leaves them.
    pc::system::arguments_as_utf8(argc, argv);
    if (argc < 2) return usage_error("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        // Written by length, since a string_view need not end in a zero byte.
        for (const std::string_view part : {usage_text, pt3::models_read(), usage_rest})
            std::fwrite(part.data(), 1, part.size(), stdout);
        return 0;
    }
    if (command == "--version") {
        std::puts("mode13 " MODE13_VERSION);
        return 0;
    }
    Options options;
    // Parsing starts at 2, behind the program's name and the command.
    if (const pc::Outcome<> parsed = parse_options(argc, argv, 2, options); !parsed)
        return usage_error(parsed.reason());
    // Whatever goes wrong ends with the documented code, never an abort.
    try {
        return run_command(command, options);
    } catch (const std::bad_alloc&) {
        // For an allocation failure that escaped convert_command. Unwinding has destroyed its
        // model by now, which leaves memory to build the message. This handler has to stand before
        // the one for std::exception, the base of bad_alloc, which would otherwise catch it first.
        if (command == "convert" && !options.positional.empty())
            return failure("cannot read " + options.positional[0] + ": " +
                           std::string(model_too_large));
        return failure("out of memory");
    } catch (const std::exception& error) {
        return failure(error.what());
    }
}
