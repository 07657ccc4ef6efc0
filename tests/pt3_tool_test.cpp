// The pt3 tool end to end: shapes, model conversion (from small model files
// written here), the even thinning, info, and that a failed run leaves no
// file or half a file behind.
#include "point_file.h"

#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace spin3d {
namespace {

namespace fs = std::filesystem;

test::RunResult pt3(const fs::path& dir, const std::vector<std::string>& args) {
    return test::run_program("pt3", args, {}, dir);
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Point> read_points(const fs::path& path) {
    const auto bytes = file_bytes(path);
    EXPECT_EQ(bytes.size() % point_bytes, 0u) << path;
    return decode_points(bytes);
}

void write_text_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void write_points(const fs::path& path, const std::vector<Point>& points, std::size_t extra = 0) {
    auto bytes = encode_points(points);
    bytes.resize(bytes.size() + extra, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

double radius(const Point& p) {
    return std::sqrt(static_cast<double>(squared_radius(p)));
}

double farthest(const std::vector<Point>& points) {
    double r = 0;
    for (const Point& p : points) r = std::max(r, radius(p));
    return r;
}

std::size_t distinct(const std::vector<Point>& points) {
    std::set<std::tuple<int, int, int>> seen;
    for (const Point& p : points) seen.insert({p.x, p.y, p.z});
    return seen.size();
}

// An OBJ of an n x n x n grid of vertices spanning 0..10 on every axis.
std::string grid_obj(int n) {
    std::ostringstream obj;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z)
                obj << "v " << 10.0 * x / (n - 1) << " " << 10.0 * y / (n - 1) << " "
                    << 10.0 * z / (n - 1) << "\n";
    // Importers keep only the vertices that an element uses: make them points.
    for (int i = 1; i <= n * n * n; ++i) obj << "p " << i << "\n";
    return obj.str();
}

// A cube of side 2 around (5, 5, 5), as 12 triangles.
constexpr const char* cube_obj = R"(v 4 4 4
v 6 4 4
v 6 6 4
v 4 6 4
v 4 4 6
v 6 4 6
v 6 6 6
v 4 6 6
f 1 3 2
f 1 4 3
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 4 8 7
f 4 7 3
f 1 5 8
f 1 8 4
f 2 3 7
f 2 7 6
)";

TEST(Pt3Tool, HelpShowsEveryCommand) {
    const auto run = pt3(test::temp_dir(), {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    for (const char* word : {"pt3 make", "pt3 convert", "pt3 info", "cube", "lattice", "sphere",
                             "torus", "helix", "--points", "--radius", "--surface"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

TEST(Pt3Tool, ShapesHaveTheirCountAndRadius) {
    const fs::path dir = test::temp_dir();
    struct Case {
        const char* shape;
        int points, radius;
        std::size_t expected;
    };
    for (const Case c :
         {Case{"cube", 100, 100, 100}, Case{"cube", 5, 60, 5}, Case{"lattice", 125, 104, 125},
          Case{"lattice", 200, 100, 125}, Case{"lattice", 1, 100, 1}, Case{"sphere", 500, 120, 500},
          Case{"torus", 300, 90, 300}, Case{"helix", 64, 110, 64}}) {
        const std::string what = std::string(c.shape) + " " + std::to_string(c.points);
        const auto run = pt3(dir, {"make", c.shape, "out.pt3", "--points", std::to_string(c.points),
                                   "--radius", std::to_string(c.radius)});
        ASSERT_EQ(run.exit_code, 0) << what << run.err;
        const auto points = read_points(dir / "out.pt3");
        EXPECT_EQ(points.size(), c.expected) << what;
        EXPECT_LE(farthest(points), c.radius) << what;
        if (c.expected > 1) {
            EXPECT_GE(farthest(points), c.radius - 2) << what;
        }
    }
}

TEST(Pt3Tool, ShapesLieWhereTheirNamesSay) {
    const fs::path dir = test::temp_dir();
    ASSERT_EQ(pt3(dir, {"make", "sphere", "sphere.pt3", "--radius", "100"}).exit_code, 0);
    for (const Point& p : read_points(dir / "sphere.pt3")) {
        EXPECT_GE(radius(p), 98.0);
        EXPECT_LE(radius(p), 100.0);
    }
    // Every point of the cube's edges has two coordinates at a face.
    ASSERT_EQ(pt3(dir, {"make", "cube", "cube.pt3", "--points", "80", "--radius", "104"}).exit_code,
              0);
    const auto cube = read_points(dir / "cube.pt3");
    EXPECT_EQ(distinct(cube), cube.size());
    for (const Point& p : cube) {
        const int at_face = (std::abs(p.x) >= 59) + (std::abs(p.y) >= 59) + (std::abs(p.z) >= 59);
        EXPECT_GE(at_face, 2) << p.x << " " << p.y << " " << p.z;
    }
    // The 5 x 5 x 5 lattice: 30 units apart, corners at 60.
    ASSERT_EQ(
        pt3(dir, {"make", "lattice", "l.pt3", "--points", "125", "--radius", "104"}).exit_code, 0);
    for (const Point& p : read_points(dir / "l.pt3"))
        for (const int c : {p.x, p.y, p.z}) EXPECT_EQ(c % 30, 0) << c;
}

TEST(Pt3Tool, DefaultCloudIsACubeWithinTheSafeRange) {
    const auto points = read_points(test::bin_dir() / "KOCKA5.PT3");
    EXPECT_EQ(points.size(), 125u);
    EXPECT_EQ(distinct(points), points.size());
    for (const Point& p : points) EXPECT_TRUE(in_safe_range(p));
}

TEST(Pt3Tool, ConvertCentresScalesAndTurnsYUp) {
    const fs::path dir = test::temp_dir();
    // Extents symmetric about the origin, farthest vertex 120 out: scale 1.
    write_text_file(dir / "m.obj", "v 120 0 0\nv -120 0 0\nv 0 60 0\nv 0 -60 0\n"
                                   "v 0 0 30\nv 0 0 -30\nv 30 40 -20\np 1 2 3 4 5 6 7\n");
    const auto run = pt3(dir, {"convert", "m.obj", "m.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto points = read_points(dir / "m.pt3");
    const std::vector<Point> expected{{120, 0, 0}, {-120, 0, 0}, {0, -60, 0},  {0, 60, 0},
                                      {0, 0, -30}, {0, 0, 30},   {30, -40, 20}};
    std::multiset<std::tuple<int, int, int>> got, want;
    for (const Point& p : points) got.insert({p.x, p.y, p.z});
    for (const Point& p : expected) want.insert({p.x, p.y, p.z});
    EXPECT_EQ(got, want);
}

TEST(Pt3Tool, ConvertFitsAnOffCentreModelIntoRange) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "far.obj", "v 1000 2000 3000\nv 1010 2000 3000\nv 1000 2040 3000\n"
                                     "v 1000 2000 3020\nf 1 2 3\nf 1 2 4\n");
    ASSERT_EQ(pt3(dir, {"convert", "far.obj", "far.pt3", "--radius", "100"}).exit_code, 0);
    const auto points = read_points(dir / "far.pt3");
    ASSERT_EQ(points.size(), 4u);
    EXPECT_LE(farthest(points), 100.0);
    EXPECT_GE(farthest(points), 98.0);
    // The bounding box is centred: the y extent (the longest) runs -r..r.
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    EXPECT_EQ(low->y, -high->y);
}

TEST(Pt3Tool, ConvertThinsEvenlyTo500) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "grid.obj", grid_obj(20)); // 8000 vertices
    const auto run = pt3(dir, {"convert", "grid.obj", "grid.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto points = read_points(dir / "grid.pt3");
    EXPECT_EQ(points.size(), 500u);
    EXPECT_EQ(distinct(points), points.size());
    // Spread over the whole cube: each octant holds about an eighth.
    std::array<int, 8> octants{};
    for (const Point& p : points) ++octants[(p.x > 0) + 2 * (p.y > 0) + 4 * (p.z > 0)];
    for (const int n : octants)
        EXPECT_NEAR(n, static_cast<double>(points.size()) / 8,
                    static_cast<double>(points.size()) / 16);
    // And a smaller limit is kept too.
    ASSERT_EQ(pt3(dir, {"convert", "grid.obj", "few.pt3", "--points", "40"}).exit_code, 0);
    const auto few = read_points(dir / "few.pt3");
    EXPECT_EQ(few.size(), 40u);
    EXPECT_EQ(distinct(few), few.size());
}

TEST(Pt3Tool, ConvertSurfaceSpreadsPointsOverTheFaces) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "cube.obj", cube_obj);
    ASSERT_EQ(pt3(dir, {"convert", "cube.obj", "corners.pt3"}).exit_code, 0);
    EXPECT_EQ(read_points(dir / "corners.pt3").size(), 8u);

    const auto run =
        pt3(dir, {"convert", "cube.obj", "surface.pt3", "--surface", "--points", "300"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto points = read_points(dir / "surface.pt3");
    EXPECT_EQ(points.size(), 300u);
    const int half = static_cast<int>(read_points(dir / "corners.pt3").front().x);
    for (const Point& p : points) {
        const int on_face = std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
        EXPECT_GE(on_face, std::abs(half) - 1) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(Pt3Tool, ConvertReadsPlyStlAndGltf) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "t.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                   "property float y\nproperty float z\nelement face 2\n"
                                   "property list uchar int vertex_indices\nend_header\n"
                                   "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 1 3\n");
    write_text_file(dir / "t.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                   "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                                   "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                   "vertex 0 0 1\nendloop\nendfacet\nendsolid t\n");
    // One triangle, its three float positions in an embedded buffer.
    write_text_file(dir / "t.gltf",
                    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                    R"("nodes":[{"mesh":0,"translation":[5,0,0]}],)"
                    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                    R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
                    R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
                    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
                    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                    R"("max":[1,1,0],"min":[0,0,0]}]})");
    for (const auto& [model, count] : {std::pair{"t.ply", 4u}, {"t.stl", 4u}, {"t.gltf", 3u}}) {
        const auto run = pt3(dir, {"convert", model, "t.pt3"});
        ASSERT_EQ(run.exit_code, 0) << model << run.err;
        const auto points = read_points(dir / "t.pt3");
        EXPECT_EQ(points.size(), count) << model;
        EXPECT_LE(farthest(points), 120.0) << model;
    }
}

TEST(Pt3Tool, FailuresLeaveTheOutputAlone) {
    const fs::path dir = test::temp_dir();
    write_points(dir / "keep.pt3", {{1, 2, 3}});
    write_text_file(dir / "empty.obj", "# nothing here\n");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    const std::vector<Case> cases{
        {{"convert", "missing.obj", "keep.pt3"}, 1},
        {{"convert", "empty.obj", "keep.pt3"}, 1},
        {{"make", "pyramid", "keep.pt3"}, 2},
        {{"make", "cube", "keep.pt3", "--points", "501"}, 2},
        {{"make", "cube", "keep.pt3", "--points", "0"}, 2},
        {{"make", "cube", "keep.pt3", "--radius", "121"}, 2},
        {{"make", "cube", "keep.pt3", "--points", "12x"}, 2},
        {{"make", "cube"}, 2},
        {{"shrink", "keep.pt3"}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        const auto run = pt3(dir, c.args);
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        EXPECT_EQ(run.exit_code, c.exit_code) << what;
        EXPECT_NE(run.err.find("pt3: "), std::string::npos) << what;
        EXPECT_EQ(read_points(dir / "keep.pt3"), (std::vector<Point>{{1, 2, 3}})) << what;
    }
    // A folder that does not exist: an error, and nothing created anywhere.
    const auto run = pt3(dir, {"make", "cube", "none/out.pt3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir / "none"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2); // keep.pt3 and empty.obj, no temporary file
}

TEST(Pt3Tool, InfoTellsCountBoundsAndTrouble) {
    const fs::path dir = test::temp_dir();
    write_points(dir / "good.pt3", {{-10, 20, 30}, {40, -50, 60}});
    auto run = pt3(dir, {"info", "good.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    for (const char* text : {"2 points (12 bytes)", "x from -10 to 40", "y from -50 to 20",
                             "z from 30 to 60", "within 120 units"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;

    write_points(dir / "wide.pt3", {{0, 0, 0}, {121, 0, 0}, {100, 100, 0}});
    run = pt3(dir, {"info", "wide.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("point 2 (121, 0, 0)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("point 3 (100, 100, 0)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("point 1 "), std::string::npos) << run.out;

    write_points(dir / "cut.pt3", {{0, 0, 0}}, 2);
    run = pt3(dir, {"info", "cut.pt3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("runtime error 100"), std::string::npos) << run.out;

    std::vector<Point> many(501, Point{1, 1, 1});
    write_points(dir / "many.pt3", many, 3);
    run = pt3(dir, {"info", "many.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("first 500"), std::string::npos) << run.out;

    for (const char* unreadable : {"missing.pt3", "."}) {
        run = pt3(dir, {"info", unreadable});
        EXPECT_EQ(run.exit_code, 1) << unreadable;
        EXPECT_NE(run.err.find("cannot read"), std::string::npos) << unreadable;
    }
}

} // namespace
} // namespace spin3d
