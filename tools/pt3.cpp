// pt3: makes and inspects point files for spin3d. It builds clouds from
// shapes, turns 3D models (anything the Open Asset Import Library reads)
// into clouds that fit the safe range, and describes a point file.

#include "point_file.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using spin3d::Point;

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
      Turns a 3D model (OBJ, PLY, STL, glTF, FBX, 3DS, DAE, ... anything the
      Open Asset Import Library reads) into a point file: the vertices that
      its faces, lines or points use, centred, scaled so that the farthest
      lies R units out (default 120), the model's up shown up on the screen,
      and thinned evenly over space to N points (default 500) if there are
      more. --surface spreads the points over the model's faces instead (good
      for models with few vertices).
  pt3 info FILE
      Tells the number of points, their bounds, and any point outside the
      safe range or stray bytes that spin3d would stop at.
  pt3 --help
      Shows this text.

OUTPUT is replaced only once it is complete: pt3 writes a temporary file in
the same folder and renames it. Exit codes: 0 done, 1 failed (info: the file
cannot be read, or spin3d would not load it), 2 wrong usage.
)";

constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

struct Vec3 {
    double x, y, z;
};

struct Options {
    std::vector<std::string> positional;
    std::optional<int> points;
    std::optional<int> radius;
    bool surface = false;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "pt3: %s\nTry 'pt3 --help'.\n", message.c_str());
    return exit_usage;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "pt3: %s\n", message.c_str());
    return exit_failed;
}

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits arguments into positional ones and options; "" or the complaint.
std::string parse_options(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        const auto equals = arg.find('=');
        if (arg.starts_with("--") && equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const auto take_number = [&](std::optional<int>& into, int low, int high) -> std::string {
            if (value.empty()) {
                if (i + 1 >= argc) return std::string(arg) + " needs a number";
                value = argv[++i];
            }
            const auto number = parse_int(value);
            if (!number || *number < low || *number > high)
                return std::string(arg) + " takes a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high) + ", not '" + std::string(value) + "'";
            into = number;
            return {};
        };
        std::string problem;
        if (arg == "--points")
            problem = take_number(options.points, 1, spin3d::max_points);
        else if (arg == "--radius")
            problem = take_number(options.radius, 1, spin3d::safe_radius);
        else if (arg == "--surface")
            options.surface = true;
        else if (arg.starts_with("--"))
            problem = "unknown option " + std::string(arg);
        else
            options.positional.emplace_back(arg);
        if (!problem.empty()) return problem;
    }
    return {};
}

// ---- Fitting cloud coordinates into point-file integers ----

// Moves the bounding box's centre to the origin and scales so the farthest
// point lies `radius` units out; truncation toward zero keeps every point
// within that radius.
std::vector<Point> fit_to_radius(const std::vector<Vec3>& cloud, double radius) {
    if (cloud.empty()) return {};
    Vec3 low = cloud.front(), high = cloud.front();
    for (const Vec3& v : cloud) {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    const Vec3 centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    double farthest = 0;
    for (const Vec3& v : cloud)
        farthest = std::max(farthest, std::hypot(v.x - centre.x, v.y - centre.y, v.z - centre.z));
    const double scale = farthest > 0 ? radius / farthest : 0;
    const auto quantize = [&](double v, double c) {
        return static_cast<std::int16_t>(std::trunc((v - c) * scale));
    };
    std::vector<Point> points;
    points.reserve(cloud.size());
    for (const Vec3& v : cloud)
        points.push_back(
            {quantize(v.x, centre.x), quantize(v.y, centre.y), quantize(v.z, centre.z)});
    return points;
}

std::uint64_t point_key(const Point& p) {
    return (std::uint64_t{static_cast<std::uint16_t>(p.x)} << 32) |
           (std::uint64_t{static_cast<std::uint16_t>(p.y)} << 16) |
           std::uint64_t{static_cast<std::uint16_t>(p.z)};
}

// The points in their order, each value once.
std::vector<Point> without_duplicates(const std::vector<Point>& points) {
    std::unordered_set<std::uint64_t> seen;
    std::vector<Point> unique;
    for (const Point& p : points)
        if (seen.insert(point_key(p)).second) unique.push_back(p);
    return unique;
}

// Cells of a cubic grid of `cell` units that hold at least one point, each
// with the indices of its points, in the order the cells are first met.
std::vector<std::vector<std::size_t>> occupied_cells(const std::vector<Point>& points,
                                                     double cell) {
    std::unordered_map<std::uint64_t, std::size_t> cell_index;
    std::vector<std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto at = [&](std::int16_t v) {
            return static_cast<std::uint64_t>(std::floor((v + 32768.0) / cell));
        };
        const std::uint64_t key =
            (at(points[i].x) << 42) | (at(points[i].y) << 21) | at(points[i].z);
        const auto [it, added] = cell_index.try_emplace(key, cells.size());
        if (added) cells.emplace_back();
        cells[it->second].push_back(i);
    }
    return cells;
}

// At most `limit` points spread over space: the finest grid whose occupied
// cells number no more than `limit`, one point per cell (the one nearest the
// mean of the cell's points).
std::vector<Point> thin_by_grid(const std::vector<Point>& points, std::size_t limit) {
    if (points.size() <= limit) return points;
    // Points are whole numbers: a cell below 1 unit separates them all, one of
    // 65536 holds them all.
    double coarse = 65536, fine = 0.5;
    std::vector<std::vector<std::size_t>> best = occupied_cells(points, coarse);
    for (int step = 0; step < 40; ++step) {
        const double cell = std::sqrt(coarse * fine);
        auto cells = occupied_cells(points, cell);
        if (cells.size() <= limit) {
            coarse = cell;
            if (cells.size() >= best.size()) best = std::move(cells);
        } else {
            fine = cell;
        }
    }
    std::vector<Point> thinned;
    thinned.reserve(best.size());
    for (const auto& cell : best) {
        Vec3 mean{0, 0, 0};
        for (const std::size_t i : cell) {
            mean.x += points[i].x, mean.y += points[i].y, mean.z += points[i].z;
        }
        const double n = static_cast<double>(cell.size());
        mean = {mean.x / n, mean.y / n, mean.z / n};
        const auto nearest = std::min_element(cell.begin(), cell.end(), [&](auto a, auto b) {
            const auto d = [&](const Point& p) {
                return std::hypot(p.x - mean.x, p.y - mean.y, p.z - mean.z);
            };
            return d(points[a]) < d(points[b]);
        });
        thinned.push_back(points[*nearest]);
    }
    return thinned;
}

std::int64_t squared_distance(const Point& a, const Point& b) {
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Exactly `limit` points (or all, if fewer) spread evenly: a grid first cuts
// a large cloud down to a few thousand, then each next point taken is the one
// farthest from all taken so far, starting with the farthest from the origin.
std::vector<Point> thin_evenly(const std::vector<Point>& points, std::size_t limit) {
    if (points.size() <= limit) return points;
    const std::vector<Point> candidates = thin_by_grid(points, 8 * limit);
    if (candidates.size() <= limit) return candidates;
    std::vector<std::int64_t> gap(candidates.size(), std::numeric_limits<std::int64_t>::max());
    std::vector<Point> taken;
    std::size_t next = static_cast<std::size_t>(std::distance(
        candidates.begin(),
        std::max_element(candidates.begin(), candidates.end(), [](const Point& a, const Point& b) {
            return spin3d::squared_radius(a) < spin3d::squared_radius(b);
        })));
    while (taken.size() < limit) {
        taken.push_back(candidates[next]);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            gap[i] = std::min(gap[i], squared_distance(candidates[i], candidates[next]));
        next = static_cast<std::size_t>(
            std::distance(gap.begin(), std::max_element(gap.begin(), gap.end())));
    }
    return taken;
}

// ---- Shapes ----

// The fractional part of i times `step`: an even spread over [0, 1).
double spread(int i, double step) {
    const double v = i * step;
    return v - std::floor(v);
}
double golden_fraction(int i) {
    return spread(i, 1 / std::numbers::phi);
}

std::vector<Vec3> cube_edges(int count) {
    constexpr std::array<Vec3, 8> corners{{{-1, -1, -1},
                                           {1, -1, -1},
                                           {1, 1, -1},
                                           {-1, 1, -1},
                                           {-1, -1, 1},
                                           {1, -1, 1},
                                           {1, 1, 1},
                                           {-1, 1, 1}}};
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
        const int on_edge = inner * (e + 1) / 12 - inner * e / 12;
        const Vec3 a = corners[static_cast<std::size_t>(edges[static_cast<std::size_t>(e)].first)];
        const Vec3 b = corners[static_cast<std::size_t>(edges[static_cast<std::size_t>(e)].second)];
        for (int k = 1; k <= on_edge; ++k) {
            const double t = static_cast<double>(k) / (on_edge + 1);
            cloud.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    return cloud;
}

std::vector<Vec3> lattice(int count) {
    int side = 1;
    while ((side + 1) * (side + 1) * (side + 1) <= count) ++side;
    std::vector<Vec3> cloud;
    const auto at = [&](int i) { return side == 1 ? 0.0 : -1.0 + 2.0 * i / (side - 1); };
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) cloud.push_back({at(x), at(y), at(z)});
    return cloud;
}

std::vector<Vec3> sphere(int count) {
    std::vector<Vec3> cloud;
    for (int i = 0; i < count; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / count;
        const double ring = std::sqrt(1.0 - y * y);
        const double turn = 2 * std::numbers::pi * golden_fraction(i);
        cloud.push_back({ring * std::cos(turn), y, ring * std::sin(turn)});
    }
    return cloud;
}

std::vector<Vec3> torus(int count) {
    constexpr double ring = 0.68, tube = 0.32;
    std::vector<Vec3> cloud;
    for (int i = 0; i < count; ++i) {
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
        const double t = count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
        const double turn = 2 * std::numbers::pi * turns * t;
        cloud.push_back({0.5 * std::cos(turn), 2 * t - 1, 0.5 * std::sin(turn)});
    }
    return cloud;
}

std::optional<std::vector<Vec3>> shape_cloud(std::string_view shape, int count) {
    if (shape == "cube") return cube_edges(count);
    if (shape == "lattice") return lattice(count);
    if (shape == "sphere") return sphere(count);
    if (shape == "torus") return torus(count);
    if (shape == "helix") return helix(count);
    return std::nullopt;
}

// ---- Models ----

// A point spread over a triangle by two numbers in [0, 1).
Vec3 on_triangle(const aiVector3D& a, const aiVector3D& b, const aiVector3D& c, double s,
                 double t) {
    if (s + t > 1) s = 1 - s, t = 1 - t;
    const auto mix = [&](float pa, float pb, float pc) {
        return pa + s * (pb - pa) + t * (pc - pa);
    };
    return {mix(a.x, b.x, c.x), mix(a.y, b.y, c.y), mix(a.z, b.z, c.z)};
}

// `count` points over the faces of every mesh, each face getting its share
// by area; a model without faces gives its vertices.
std::vector<Vec3> surface_samples(const aiScene& scene, int count) {
    struct Triangle {
        aiVector3D a, b, c;
    };
    std::vector<Triangle> triangles;
    std::vector<double> area_to;
    double total = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;
            const Triangle t{mesh.mVertices[face.mIndices[0]], mesh.mVertices[face.mIndices[1]],
                             mesh.mVertices[face.mIndices[2]]};
            total += 0.5 * static_cast<double>(((t.b - t.a) ^ (t.c - t.a)).Length());
            triangles.push_back(t);
            area_to.push_back(total);
        }
    }
    std::vector<Vec3> cloud;
    if (triangles.empty() || total <= 0) return cloud;
    // Many more samples than wanted, so that the even thinning has a fine
    // cloud to choose from.
    const int samples = count * 40;
    for (int i = 0; i < samples; ++i) {
        const double along = (i + 0.5) / samples * total;
        const auto which = std::lower_bound(area_to.begin(), area_to.end(), along);
        const Triangle& t = triangles[static_cast<std::size_t>(
            std::min<std::ptrdiff_t>(which - area_to.begin(), std::ssize(triangles) - 1))];
        // Two steps from the plastic number spread points evenly over a square.
        constexpr double plastic = 1.324717957244746;
        cloud.push_back(
            on_triangle(t.a, t.b, t.c, spread(i, 1 / plastic), spread(i, 1 / (plastic * plastic))));
    }
    return cloud;
}

std::vector<Vec3> mesh_vertices(const aiScene& scene) {
    std::vector<Vec3> cloud;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            cloud.push_back({mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z});
    }
    return cloud;
}

// ---- Commands ----

double farthest_of(const std::vector<Point>& points) {
    std::int64_t farthest = 0;
    for (const Point& p : points) farthest = std::max(farthest, spin3d::squared_radius(p));
    return std::sqrt(static_cast<double>(farthest));
}

int write_cloud(const std::string& output, const std::vector<Point>& points) {
    const std::string problem =
        spin3d::write_file_atomically(output, spin3d::encode_points(points));
    if (!problem.empty()) return failure(problem);
    std::printf("wrote %s: %zu points, the farthest %.1f units from the origin\n", output.c_str(),
                points.size(), farthest_of(points));
    return 0;
}

int make_command(const Options& options) {
    if (options.positional.size() != 2) return usage_error("make takes a SHAPE and an OUTPUT");
    if (options.surface) return usage_error("--surface is an option of convert");
    const auto cloud = shape_cloud(options.positional[0], options.points.value_or(200));
    if (!cloud)
        return usage_error("unknown shape '" + options.positional[0] +
                           "' (cube, lattice, sphere, torus, helix)");
    return write_cloud(options.positional[1], fit_to_radius(*cloud, options.radius.value_or(100)));
}

int convert_command(const Options& options) {
    if (options.positional.size() != 2) return usage_error("convert takes a MODEL and an OUTPUT");
    const std::string& model = options.positional[0];
    const int limit = options.points.value_or(spin3d::max_points);

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        model, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                   aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) return failure("cannot read " + model + ": " + importer.GetErrorString());
    std::vector<Vec3> cloud =
        options.surface ? surface_samples(*scene, limit) : mesh_vertices(*scene);
    if (cloud.empty())
        return failure(model + (options.surface ? " has no faces to spread points over"
                                                : " holds no vertices"));
    // Models have y up and z toward the viewer; spin3d has y down and z away.
    for (Vec3& v : cloud) v = {v.x, -v.y, -v.z};
    const auto points = without_duplicates(fit_to_radius(cloud, options.radius.value_or(120)));
    return write_cloud(options.positional[1], thin_evenly(points, static_cast<std::size_t>(limit)));
}

// The bytes of `file`; "" or the reason it cannot be read.
std::string read_whole_file(const std::string& file, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int os_errno = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return std::strerror(os_errno);
    }
    std::array<std::uint8_t, 65536> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int os_errno = errno;
            ::close(fd);
            return std::strerror(os_errno);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    ::close(fd);
    return {};
}

int info_command(const Options& options) {
    if (options.positional.size() != 1 || options.points || options.radius || options.surface)
        return usage_error("info takes one FILE and no options");
    const std::string& file = options.positional[0];
    std::vector<std::uint8_t> bytes;
    if (const std::string problem = read_whole_file(file, bytes); !problem.empty())
        return failure("cannot read " + file + ": " + problem);
    const auto points = spin3d::decode_points(bytes);
    const std::size_t stray = bytes.size() % spin3d::point_bytes;

    std::printf("%s: %zu points (%zu bytes)\n", file.c_str(), points.size(), bytes.size());
    if (!points.empty()) {
        const auto bound = [&](auto coordinate, const char* name) {
            const auto [low, high] = std::minmax_element(
                points.begin(), points.end(),
                [&](const Point& a, const Point& b) { return coordinate(a) < coordinate(b); });
            std::printf("  %s from %d to %d\n", name, coordinate(*low), coordinate(*high));
        };
        bound([](const Point& p) { return p.x; }, "x");
        bound([](const Point& p) { return p.y; }, "y");
        bound([](const Point& p) { return p.z; }, "z");
        std::printf("  the farthest %.1f units from the origin\n", farthest_of(points));
    }
    const auto shown = std::min<std::size_t>(points.size(), spin3d::max_points);
    if (points.size() > shown)
        std::printf("  spin3d shows the first %d points only\n", spin3d::max_points);
    std::size_t outside = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (spin3d::in_safe_range(points[i])) continue;
        if (++outside <= 10)
            std::printf("  point %zu (%d, %d, %d) lies %.1f units out, beyond the safe %d\n", i + 1,
                        points[i].x, points[i].y, points[i].z,
                        std::sqrt(static_cast<double>(spin3d::squared_radius(points[i]))),
                        spin3d::safe_radius);
    }
    if (outside > 10)
        std::printf("  ... %zu points in all lie beyond %d units\n", outside, spin3d::safe_radius);
    if (outside == 0 && !points.empty())
        std::printf("  every point lies within %d units: spin3d turns them cleanly\n",
                    spin3d::safe_radius);
    if (points.size() < spin3d::max_points && (points.empty() || stray != 0)) {
        std::printf("  %s: spin3d stops with runtime error 100\n",
                    points.empty() ? "empty" : "ends inside a point");
        return exit_failed;
    }
    if (stray != 0) std::printf("  %zu stray bytes at the end, unread by spin3d\n", stray);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
        return 0;
    }
    Options options;
    if (const std::string problem = parse_options(argc, argv, 2, options); !problem.empty())
        return usage_error(problem);
    if (command == "make") return make_command(options);
    if (command == "convert") return convert_command(options);
    if (command == "info") return info_command(options);
    return usage_error("unknown command '" + std::string(command) + "'");
}
