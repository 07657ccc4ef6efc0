// The pt3 tool end to end: shapes, model conversion (from small model files
// written here), the even thinning, info, that a failed run leaves no file or
// half a file behind, and that hostile inputs and outputs (FIFOs, devices,
// links, lying headers, non-finite numbers) end with a clear line.
#include "point_file.h"

#include "files.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace spin3d {
namespace {

namespace fs = std::filesystem;

// The tests name files relatively and then look for them under dir, so dir has to be the directory
// the tool works in.
test::RunResult pt3(const fs::path& dir, const std::vector<std::string>& args) {
    return test::run_program("pt3", args, {}, dir);
}

// For runs that could block or take very long if the tool misbehaved: the timeout turns an endless
// wait into an ordinary test failure.
test::RunResult pt3(const fs::path& dir, const std::vector<std::string>& args, int timeout) {
    return test::run_program("pt3", args, {}, dir, timeout);
}

// A file that can't be opened gives an empty vector, not an error, so callers check the exit code
// or the number of points as well.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses EXPECT because ASSERT returns without a value and so can't stand in a function that returns
// one. A cut file is reported here and then decoded anyway. An absent file reads as 0 bytes, which
// passes this check.
std::vector<Point> read_points(const fs::path& path) {
    const auto bytes = file_bytes(path);
    EXPECT_EQ(bytes.size() % point_bytes, 0u) << path;
    return decode_points(bytes);
}

void write_text_file(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test starts the tool. Binary mode keeps bytes such as CR LF exactly as given.
    std::ofstream(path, std::ios::binary) << text;
}

// A nonzero extra appends that many zero bytes after the last point. With 2 or 3 of them the file
// length is no multiple of the 6 bytes a point takes, which is how the tests build a cut file.
void write_points(const fs::path& path, const std::vector<Point>& points, std::size_t extra = 0) {
    auto bytes = encode_points(points);
    bytes.resize(bytes.size() + extra, 0);
    test::write_file(path, bytes);
}

double radius(const Point& p) {
    return std::sqrt(static_cast<double>(squared_radius(p)));
}

// An empty list gives 0, which would pass any upper limit, so the tests pair this with a check on
// the count or a lower limit.
double farthest(const std::vector<Point>& points) {
    double r = 0;
    for (const Point& p : points) r = std::max(r, radius(p));
    return r;
}

// Comparing the result with points.size() shows whether any point was written twice.
std::size_t distinct(const std::vector<Point>& points) {
    std::set<std::tuple<int, int, int>> seen;
    for (const Point& p : points) seen.insert({p.x, p.y, p.z});
    return seen.size();
}

// An OBJ of an n x n x n grid of vertices spanning 0..10 on every axis.
std::string grid_obj(int n) {
    // Needs n of at least 2: with 1 the divisor n - 1 is zero and 0.0 / 0 is not a number. With n
    // = 6 the coordinates are 0, 2, 4, 6, 8 and 10. Writing 10.0 keeps the division from being
    // done in integers.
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

// All cases write the same out.pt3. The ASSERT on the exit code comes before the file is read, so
// a failed case can't be measured on the points the previous one left there.
TEST(Pt3Tool, ShapesHaveTheirCountAndRadius) {
    const fs::path dir = test::temp_dir();
    struct Case {
        const char* shape;
        int points, radius;
        // Differs from points only for a lattice, which needs a whole cube number: asked for 200
        // it holds 5 x 5 x 5 = 125, as 6 x 6 x 6 = 216 would be over the limit.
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
        // A single point has no extent to compare with the radius, so only the upper limit holds
        // for it. For the others, 2 units of slack allow for coordinates being whole numbers.
        if (c.expected > 1) {
            EXPECT_GE(farthest(points), c.radius - 2) << what;
        }
    }
}

TEST(Pt3Tool, ShapesLieWhereTheirNamesSay) {
    const fs::path dir = test::temp_dir();
    ASSERT_EQ(pt3(dir, {"make", "sphere", "sphere.pt3", "--radius", "100"}).exit_code, 0);
    // The lower limit is what tells a sphere's surface from a filled ball: no point may lie more
    // than 2 units inside.
    for (const Point& p : read_points(dir / "sphere.pt3")) {
        EXPECT_GE(radius(p), 98.0);
        EXPECT_LE(radius(p), 100.0);
    }
    // Every point of the cube's edges has two coordinates at a face.
    ASSERT_EQ(pt3(dir, {"make", "cube", "cube.pt3", "--points", "80", "--radius", "104"}).exit_code,
              0);
    const auto cube = read_points(dir / "cube.pt3");
    // Three edges meet in each corner, so a cube drawn edge by edge could hold its corners three
    // times. Equal counts show that it doesn't.
    EXPECT_EQ(distinct(cube), cube.size());
    for (const Point& p : cube) {
        // A corner at distance 104 has coordinates of 104 / sqrt(3) = 60.04, so the faces lie at
        // 60, and 59 allows one unit for rounding. A point on an edge scores 2 and a corner 3,
        // while one in the middle of a face would score only 1.
        const int at_face = (std::abs(p.x) >= 59) + (std::abs(p.y) >= 59) + (std::abs(p.z) >= 59);
        EXPECT_GE(at_face, 2) << p.x << " " << p.y << " " << p.z;
    }
    // The 5 x 5 x 5 lattice: 30 units apart, corners at 60.
    ASSERT_EQ(
        pt3(dir, {"make", "lattice", "l.pt3", "--points", "125", "--radius", "104"}).exit_code, 0);
    // Allowed values are -60, -30, 0, 30 and 60. The remainder of a negative multiple is 0 in C++
    // too, so no abs is needed.
    for (const Point& p : read_points(dir / "l.pt3"))
        for (const int c : {p.x, p.y, p.z}) EXPECT_EQ(c % 30, 0) << c;
}

TEST(Pt3Tool, DefaultCloudIsACubeWithinTheSafeRange) {
    // This cloud is read from the folder of the built programs and not made here, so the build
    // must have put it there. If it is absent it reads as empty and the count of 125, a 5 x 5 x 5
    // cube, fails.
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
    // y and z both change sign, which is a half turn about the x axis and so doesn't mirror the
    // model. The last vertex has three different coordinates, (30, 40, -20) to (30, -40, 20), and
    // would show swapped axes that the symmetric ones could hide.
    const auto points = read_points(dir / "m.pt3");
    const std::vector<Point> expected{{120, 0, 0}, {-120, 0, 0}, {0, -60, 0},  {0, 60, 0},
                                      {0, 0, -30}, {0, 0, 30},   {30, -40, 20}};
    // Compared as multisets because the order of the points in the file is not part of what is
    // tested, while a doubled or lost point still is.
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
    // The box centre is (1005, 2020, 3010), so all four vertices lie 5, 20 and 10 off it, at
    // distance sqrt(525) = 22.9. Radius 100 gives a scale of 4.36, which puts y at -87 and 87.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_LE(farthest(points), 100.0);
    EXPECT_GE(farthest(points), 98.0);
    // The bounding box is centred: the y extent (the longest) runs -r..r.
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    // Any offset left from the original position, or centring on the mean of the vertices instead
    // of the box, would make the two ends unequal: three of the four vertices share y = 2000.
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
    // Each comparison sets one bit of the index: (5, -5, 5) goes to 1 + 0 + 4 = 5. With 20
    // vertices along each axis none lies in a middle plane, so no points at 0 tilt the count to
    // the negative side.
    for (const Point& p : points) ++octants[(p.x > 0) + 2 * (p.y > 0) + 4 * (p.z > 0)];
    // An even share is 62.5 and the tolerance 31.25, so each octant must hold 32 to 93 points.
    // Taking just the first 500 vertices would fail: the grid is written with x slowest, 400
    // vertices per x, so they would all lie on one side.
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
    // Without --surface only the vertices count: the 12 triangles share 8 corners.
    EXPECT_EQ(read_points(dir / "corners.pt3").size(), 8u);

    const auto run =
        pt3(dir, {"convert", "cube.obj", "surface.pt3", "--surface", "--points", "300"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto points = read_points(dir / "surface.pt3");
    EXPECT_EQ(points.size(), 300u);
    // The coordinate of a cube corner at radius 120, about 120 / sqrt(3) = 69. Its sign depends on
    // which corner comes first in the file, hence the abs where it is used.
    const int half = static_cast<int>(read_points(dir / "corners.pt3").front().x);
    for (const Point& p : points) {
        // A point on a cube's surface has at least one coordinate at full size, so the largest one
        // decides. A point inside the cube would have all three smaller. One unit is allowed for
        // rounding.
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
    // Two facets give 6 corners, but (0, 0, 0) and (1, 0, 0) occur in both, so 4 different points
    // are expected. The PLY above reaches 4 through shared indices instead.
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
    // Only the first entry spells out std::pair: the element type of the list is deduced from it
    // and the braces after it follow. The counts are unsigned so that comparing them with size()
    // doesn't mix signs.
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
    // One known point, which each failing command is given as its output wherever it takes one.
    // Reading it back unchanged after every case shows that nothing was written before the error
    // was found.
    write_points(dir / "keep.pt3", {{1, 2, 3}});
    write_text_file(dir / "empty.obj", "# nothing here\n");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // Exit code 1 means that a file could not be used, 2 that the command line itself is wrong.
    // The numbers lie just outside what is allowed: 0 and 501 for 1 to 500 points, 121 for a
    // radius of at most 120. In 12x the leading digits alone must not be accepted.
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
    // The missing folder counts as a file error, so the code is 1 and not 2, and the tool must not
    // create the folder to get round it.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir / "none"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2); // keep.pt3 and empty.obj, no temporary file
}

TEST(Pt3Tool, InfoTellsCountBoundsAndTrouble) {
    const fs::path dir = test::temp_dir();
    // The lowest x is in the first point and the lowest y in the second, so bounds taken from one
    // point as a whole would be wrong. The second is sqrt(7700) = 87.7 from the origin, well
    // within 120.
    write_points(dir / "good.pt3", {{-10, 20, 30}, {40, -50, 60}});
    auto run = pt3(dir, {"info", "good.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    for (const char* text : {"2 points (12 bytes)", "x from -10 to 40", "y from -50 to 20",
                             "z from 30 to 60", "within 120 units"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;

    // The second point is too far out along one axis. The third has no coordinate over 120 but
    // lies sqrt(20000) = 141.4 away, so it is found only if the distance is tested and not each
    // axis. Points are numbered from 1 in the report.
    write_points(dir / "wide.pt3", {{0, 0, 0}, {121, 0, 0}, {100, 100, 0}});
    run = pt3(dir, {"info", "wide.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("point 2 (121, 0, 0)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("point 3 (100, 100, 0)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("point 1 "), std::string::npos) << run.out;

    // 6 + 2 = 8 bytes: one whole point and a piece of another. The report goes to standard output
    // although the exit code is 1, since the file could be read and it is the content that is
    // wrong.
    write_points(dir / "cut.pt3", {{0, 0, 0}}, 2);
    run = pt3(dir, {"info", "cut.pt3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("runtime error 100"), std::string::npos) << run.out;

    // 501 points and 3 stray bytes make 3009 bytes. Unlike in cut.pt3 the stray bytes don't make
    // this a failure, because they come after the first 500 points.
    std::vector<Point> many(501, Point{1, 1, 1});
    write_points(dir / "many.pt3", many, 3);
    run = pt3(dir, {"info", "many.pt3"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("first 500"), std::string::npos) << run.out;

    // A folder stands beside the missing file because it does exist, so a test for existence alone
    // would let it through. Here the message is on standard error, as there is no content to
    // report on.
    for (const char* unreadable : {"missing.pt3", "."}) {
        run = pt3(dir, {"info", unreadable});
        EXPECT_EQ(run.exit_code, 1) << unreadable;
        EXPECT_NE(run.err.find("cannot read"), std::string::npos) << unreadable;
    }
}

// ---- Hostile outputs ----

std::multiset<std::tuple<int, int, int>> as_set(const std::vector<Point>& points) {
    // Equal points are kept as often as they occur, so comparing two of these checks the number of
    // points too, but not their order.
    std::multiset<std::tuple<int, int, int>> set;
    for (const Point& p : points) set.insert({p.x, p.y, p.z});
    return set;
}

// The names in `dir`, to see that no temporary file is left.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    // Lists the entries themselves without following links or entering folders, so a dangling link
    // still appears by its own name.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// pt3 make refused OUTPUT: exit 1, one line naming it (never the temporary
// file), nothing on standard output.
void expect_refused(const test::RunResult& run, const std::string& output, const char* why) {
    // All three are EXPECTs, so a caller's loop goes on to its next case after a failure. The
    // message is compared whole: a second line or another file name breaks it.
    EXPECT_EQ(run.exit_code, 1) << output << run.err;
    EXPECT_EQ(run.out, "") << output;
    EXPECT_EQ(run.err, "pt3: cannot write " + output + ": " + why + "\n");
}

TEST(Pt3Tool, OutputThatIsNoRegularFileIsRefusedUntouched) {
    const fs::path dir = test::temp_dir();
    // Nobody reads from this FIFO, so opening it for writing in the usual way would block. The
    // tool has to look at the type of the file before it opens it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "sub");
    fs::create_symlink("fifo", dir / "to-fifo");
    fs::create_symlink("nowhere.pt3", dir / "dangling");
    struct Case {
        const char* output;
        const char* why;
    };
    // The message tells apart a wrong file and a link that leads to one, and names the output as
    // it was typed, including the slash of sub/.
    for (const Case c : {Case{"fifo", "it is a FIFO, not a regular file"},
                         Case{"sub", "it is a folder, not a regular file"},
                         Case{"sub/", "it is a folder, not a regular file"},
                         Case{"to-fifo", "it is a symbolic link to a FIFO, not to a regular file"},
                         Case{"dangling", "it is a symbolic link to nothing"}})
        expect_refused(pt3(dir, {"make", "cube", c.output}), c.output, c.why);
    // The word struct is needed because a function has the name stat as well. lstat looks at the
    // name itself, so a FIFO replaced by a link to something else would be noticed.
    struct stat info {};
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"fifo", "sub", "to-fifo", "dangling"}));
}

// Making a device node needs privileges that an ordinary user lacks, so the test is skipped with
// the system's reason when mknod fails.
TEST(Pt3Tool, DeviceOutputIsRefusedUntouched) {
    const fs::path dir = test::temp_dir();
    // The same device as /dev/full; making one needs root (CI runs as root).
    if (mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "mknod: " << std::strerror(errno);
    expect_refused(pt3(dir, {"make", "cube", "full"}), "full",
                   "it is a character device, not a regular file");
    // Only a node of the test's own: a regression here must not replace a
    // device the machine needs (one run did replace /dev/null).
    fs::create_symlink("full", dir / "to-full");
    expect_refused(pt3(dir, {"make", "cube", "to-full"}), "to-full",
                   "it is a symbolic link to a character device, not to a regular file");
    struct stat info {};
    ASSERT_EQ(lstat((dir / "full").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Being a character device is not enough: the major and minor numbers show that it is still
    // the very node made above.
    EXPECT_EQ(info.st_rdev, makedev(1, 7));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"full", "to-full"}));
}

TEST(Pt3Tool, SymbolicLinkOutputIsWrittenThroughAndKept) {
    const fs::path dir = test::temp_dir();
    fs::create_directory(dir / "real");
    // The target starts with one point, so the 8 of the new lattice can't be mistaken for old
    // content.
    write_points(dir / "real" / "target.pt3", {{1, 2, 3}});
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement that didn't take over the mode would show.
    ASSERT_EQ(chmod((dir / "real" / "target.pt3").c_str(), 0640), 0);
    fs::create_symlink("real/target.pt3", dir / "link.pt3");
    fs::create_symlink("link.pt3", dir / "link-to-link.pt3");
    for (const char* output : {"link.pt3", "link-to-link.pt3"}) {
        const auto run = pt3(dir, {"make", "lattice", output, "--points", "8"});
        ASSERT_EQ(run.exit_code, 0) << output << run.err;
        // The message names the link that was given, not the file it leads to.
        EXPECT_NE(run.out.find(std::string("wrote ") + output + ":"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::is_symlink(dir / output)) << output;
        // Checked in both rounds: writing through link-to-link.pt3 must follow the whole chain and
        // not replace the link in the middle by a file.
        EXPECT_EQ(fs::read_symlink(dir / "link.pt3"), "real/target.pt3");
        EXPECT_EQ(read_points(dir / "real" / "target.pt3").size(), 8u) << output;
        // The file written through keeps its mode.
        struct stat info {};
        ASSERT_EQ(stat((dir / "real" / "target.pt3").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << output;
    }
    // Both folders are listed, since a temporary file could be left beside the link or beside its
    // target.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"real", "link.pt3", "link-to-link.pt3"}));
    EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"target.pt3"});
}

TEST(Pt3Tool, LinkToAnotherFileSystemIsWrittenBesideItsTarget) {
    // A temporary file beside the link could not be renamed across file
    // systems: only one beside the target works.
    const fs::path dir = test::temp_dir();
    const fs::path shm = "/dev/shm";
    struct stat here {
    }, there{};
    // The order matters: the device numbers are compared only after both stat calls have filled
    // them in. Equal numbers mean a single file system, on which the case can't be tested.
    if (stat(dir.c_str(), &here) != 0 || stat(shm.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev || access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    // /dev/shm is shared by the whole machine, so the process number keeps test runs at the same
    // time from using one file.
    const fs::path target = shm / ("mode13-pt3-" + std::to_string(getpid()) + ".pt3");
    write_points(target, {{1, 2, 3}});
    fs::create_symlink(target, dir / "link.pt3");
    const auto run = pt3(dir, {"make", "cube", "link.pt3", "--points", "12"});
    const auto points = read_points(target);
    // Removed before the first ASSERT, which would leave the test early and the file behind in
    // /dev/shm. The points are read before that for the same reason.
    fs::remove(target);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(points.size(), 12u);
    EXPECT_TRUE(fs::is_symlink(dir / "link.pt3"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"link.pt3"});
}

// ---- Hostile inputs ----

TEST(Pt3Tool, InputsThatAreNoRegularFileAreRefusedAtOnce) {
    const fs::path dir = test::temp_dir();
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0); // nobody ever writes to it
    fs::create_directory(dir / "models");
    // A link to itself: following it ends with the system's error for too many links.
    fs::create_symlink("loop", dir / "loop");
    write_points(dir / "file.pt3", {{1, 2, 3}});
    write_points(dir / "keep.pt3", {{1, 2, 3}});
    struct Case {
        const char* input;
        const char* why;
    };
    // The first three reasons are worded by the tool, the last three are the system's texts for a
    // failed lookup. The last path uses a regular file as if it were a folder. Reading /dev/zero
    // would not end, as it has no end of file.
    const std::vector<Case> cases{
        {"fifo", "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {"models", "it is a folder"},
        {"loop", "Too many levels of symbolic links"},
        {"missing.obj", "No such file or directory"},
        {"file.pt3/model.obj", "Not a directory"},
    };
    for (const Case& c : cases) {
        // Both commands that read a file must refuse it with the same words. For convert, keep.pt3
        // is a valid output, so the input is the only thing wrong.
        for (const auto& args : {std::vector<std::string>{"info", c.input},
                                 std::vector<std::string>{"convert", c.input, "keep.pt3"}}) {
            const auto started = std::chrono::steady_clock::now();
            // The timeout of 20 ends a run that hangs. The limit of 10 seconds below also catches
            // one that waits for a while and then reports the right error.
            const auto run = pt3(dir, args, 20);
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_EQ(run.exit_code, 1) << args[0] << " " << c.input;
            EXPECT_EQ(run.err, "pt3: cannot read " + std::string(c.input) + ": " + c.why + "\n")
                << args[0];
            EXPECT_LT(took, std::chrono::seconds(10)) << args[0] << " " << c.input;
        }
    }
    EXPECT_EQ(read_points(dir / "keep.pt3"), (std::vector<Point>{{1, 2, 3}}));
}

TEST(Pt3Tool, UnreadableInputGivesTheReason) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "secret.obj", cube_obj);
    // With mode 0 no ordinary user may open the file, its owner included.
    ASSERT_EQ(chmod((dir / "secret.obj").c_str(), 0), 0);
    // The tool where an unprivileged user may start it, as root reads every file.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // The folder was opened to everyone above so that the other user can enter it, start this copy
    // and write out.pt3. That leaves the mode of secret.obj as the one thing in the way.
    fs::copy_file(test::bin_dir() / "pt3", dir / "pt3");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "secret.obj"}, {"convert", "secret.obj", "out.pt3"}}) {
        // Lives for one pass of the loop and must come before the run it applies to.
        const test::Unprivileged unprivileged;
        const auto run = test::run_program((dir / "pt3").string(), args, {}, dir);
        EXPECT_NE(run.err.find("cannot read secret.obj: Permission denied"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.exit_code, 1) << args[0];
    }
}

TEST(Pt3Tool, AModelNamingAFifoAsItsMaterialDoesNotWait) {
    const fs::path dir = test::temp_dir();
    // An OBJ importer opens the library named by mtllib, and opening a FIFO that has no writer
    // blocks. Materials add nothing to the points, so the model must still convert to its 8
    // corners.
    ASSERT_EQ(mkfifo((dir / "cube.mtl").c_str(), 0644), 0);
    write_text_file(dir / "cube.obj", std::string("mtllib cube.mtl\n") + cube_obj);
    const auto run = pt3(dir, {"convert", "cube.obj", "cube.pt3"}, 20);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_points(dir / "cube.pt3").size(), 8u);
}

TEST(Pt3Tool, InfoStreamsALargeFileInLittleMemory) {
    const fs::path dir = test::temp_dir();
    // 512 MiB of zeros that take no room on disk.
    constexpr std::uintmax_t size = std::uintmax_t{1} << 29;
    { std::ofstream(dir / "big.pt3"); }
    // Extending a file this way fills it with zeros and needs the file to exist, which is why an
    // empty one is created first.
    fs::resize_file(dir / "big.pt3", size);
    const auto run = pt3(dir, {"info", "big.pt3"}, 120);
    // The 2 stray bytes don't make it fail: as with many.pt3 they lie beyond the first 500 points.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // 536870912 = 6 * 89478485 + 2.
    for (const char* text : {"big.pt3: 89478485 points (536870912 bytes)", "x from 0 to 0",
                             "first 500 points only", "2 stray bytes"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    // Holding the file would take over 512 MB; a stream needs its buffers.
    EXPECT_LT(run.max_rss_kb, 200 * 1024) << "kB";
}

// ---- Models that lie about their size ----

// Little-endian bytes of a float, as binary PLY files hold them.
std::string le_float(float value) {
    // Shifting the bits out lowest byte first gives the same bytes whatever the machine's own
    // order is: 1.0f has the bits 0x3F800000 and becomes 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
    return bytes;
}

// The declared number is separate from the vertices given, so a header can promise more than
// follows it. The two agree only if the caller makes them.
std::string binary_ply(std::uint64_t declared_vertices,
                       const std::vector<std::array<float, 3>>& vertices) {
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                      std::to_string(declared_vertices) +
                      "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    // 12 bytes per vertex, zero bytes among them. Strings carry their length, so these zeros end
    // neither the text here nor the output of write_text_file.
    for (const auto& v : vertices)
        for (const float c : v) ply += le_float(c);
    return ply;
}

TEST(Pt3Tool, AHeaderDeclaringMoreThanTheFileHoldsIsModelTooLarge) {
    const fs::path dir = test::temp_dir();
    write_points(dir / "keep.pt3", {{1, 2, 3}});
    write_text_file(dir / "huge.ply", binary_ply(2'000'000'000, {{0, 0, 0}, {1, 0, 0}}));
    // Confirms that the file is tiny, while 2,000,000,000 vertices of 12 bytes would take 24 GB.
    // The claim can be refuted from the file's size alone.
    ASSERT_LT(fs::file_size(dir / "huge.ply"), 300u);
    const auto run = pt3(dir, {"convert", "huge.ply", "keep.pt3"}, 60);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("pt3: cannot read huge.ply: model too large"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2000000000 vertex"), std::string::npos) << run.err;
    // A right message is not enough: the refusal has to come before room for the declared vertices
    // is taken up.
    EXPECT_LT(run.max_rss_kb, 200 * 1024) << "kB";
    EXPECT_EQ(read_points(dir / "keep.pt3"), (std::vector<Point>{{1, 2, 3}}));

    // A header that tells the truth, in binary and in text without a final
    // line break, converts.
    write_text_file(dir / "true.ply", binary_ply(3, {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}}));
    write_text_file(dir / "text.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                                      "property float y\nproperty float z\nend_header\n"
                                      "0 0 0\n1 0 0");
    for (const auto& [model, count] : {std::pair{"true.ply", 3u}, {"text.ply", 2u}}) {
        const auto ok = pt3(dir, {"convert", model, "ok.pt3"});
        EXPECT_EQ(ok.exit_code, 0) << model << ok.err;
        EXPECT_EQ(read_points(dir / "ok.pt3").size(), count) << model;
    }
}

TEST(Pt3Tool, AModelThatWouldTakeTensOfGigabytesIsModelTooLarge) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports a failed allocation itself";
#endif
    // An array that says it holds two billion numbers: the importer reserves
    // room for them all. Only the cap on memory stops it.
    const fs::path dir = test::temp_dir();
    // The array really holds 9 numbers, exactly what the accessor's 3 vertices of 3 need. Even at
    // 4 bytes each the declared count comes to 8 GB, twice the limit that the message names.
    write_text_file(dir / "huge.dae",
                    R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="2000000000">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node><instance_geometry url="#g"/></node>
</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)");
    const auto run = pt3(dir, {"convert", "huge.dae", "out.pt3"}, 60);
    EXPECT_EQ(run.exit_code, 1);
    // Comparing the whole of standard error shows that the failed allocation ends in the tool's
    // own message, with no text of a crash around it.
    EXPECT_EQ(run.err, "pt3: cannot read huge.dae: model too large (pt3 takes at most 4 GB to "
                       "convert)\n");
    EXPECT_FALSE(fs::exists(dir / "out.pt3"));
}

// ---- Numbers that are not finite ----

TEST(Pt3Tool, NonFiniteVerticesAreLeftOutAndCounted) {
    const fs::path dir = test::temp_dir();
    // Vertices 1, 3 and 5 each have a different axis or kind of value that is not finite. One
    // infinite coordinate in the bounding box would spoil the centre and scale of all the others,
    // so they must go before the fit.
    write_text_file(dir / "m.obj", "v nan 0 0\nv 120 0 0\nv inf 5 5\nv -120 0 0\nv 0 -inf 0\n"
                                   "v 0 60 0\nv 0 -60 0\np 1 2 3 4 5 6 7\n");
    const auto run = pt3(dir, {"convert", "m.obj", "m.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("m.obj: left out 3 vertices whose coordinates are not finite"),
              std::string::npos)
        << run.err;
    // The finite ones as if the others were not there: already centred, the
    // farthest 120 out, y turned.
    EXPECT_EQ(as_set(read_points(dir / "m.pt3")),
              as_set({{120, 0, 0}, {-120, 0, 0}, {0, -60, 0}, {0, 60, 0}}));

    write_points(dir / "keep.pt3", {{1, 2, 3}});
    write_text_file(dir / "none.obj", "v nan 0 0\nv inf inf inf\np 1 2\n");
    const auto none = pt3(dir, {"convert", "none.obj", "keep.pt3"});
    EXPECT_EQ(none.exit_code, 1);
    // Both messages are expected: first how many were left out, then that nothing remains. With no
    // vertices there is no box to fit, so this is an error and not an empty cloud.
    EXPECT_NE(none.err.find("left out 2 vertices"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("pt3: none.obj holds no vertex with finite coordinates"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(read_points(dir / "keep.pt3"), (std::vector<Point>{{1, 2, 3}}));
}

// Finite in x and y is not enough: a point whose z alone is not a number
// or infinite is left out as well.
TEST(Pt3Tool, APointNotFiniteInZAloneIsLeftOut) {
    const fs::path dir = test::temp_dir();
    // The x and y of the two bad lines, 0 0 and 5 5, lie well within the extent of the others, so
    // z is the only sign that something is wrong.
    write_text_file(dir / "z.xyz", "120 0 0\n-120 0 0\n0 60 0\n0 0 nan\n0 -60 0\n5 5 inf\n");
    const auto run = pt3(dir, {"convert", "z.xyz", "z.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("z.xyz: left out 2 vertices whose coordinates are not finite"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(as_set(read_points(dir / "z.pt3")),
              as_set({{120, 0, 0}, {-120, 0, 0}, {0, -60, 0}, {0, 60, 0}}));
}

// A file's name in any message, on standard output or error, with its
// control bytes (and what else a terminal would act on) shown as \xHH.
TEST(Pt3Tool, FileNamesInMessagesShowControlBytesAsHex) {
    const fs::path dir = test::temp_dir();
    struct Case {
        std::string name, shown;
    };
    // In turn: an escape sequence that sets a terminal's title, a line break, an invisible
    // character that changes the text direction, and an accented letter, which is printable and
    // stays as it is. A \x escape in a literal takes in every hex digit after it, so a new case
    // needs some other character next, as here.
    const Case cases[] = {
        {"a\x1B]0;title\x07.pt3", "a\\x1b]0;title\\x07.pt3"},
        {"line\nbreak.pt3", "line\\x0abreak.pt3"},
        {"\xE2\x81\xA6left.pt3", "\\xe2\\x81\\xa6left.pt3"},
        {"caf\xC3\xA9.pt3", "caf\xC3\xA9.pt3"},
    };
    for (const Case& c : cases) {
        write_points(dir / c.name, {{1, 2, 3}});
        auto run = pt3(dir, {"info", c.name});
        EXPECT_EQ(run.exit_code, 0) << c.shown;
        EXPECT_TRUE(run.out.starts_with(c.shown + ": 1 points (6 bytes)\n")) << run.out;
        // The prefix makes a name that doesn't exist but has the same special bytes, so the error
        // path is tested with them as well as the report.
        const std::string missing = "no" + c.name;
        run = pt3(dir, {"info", missing});
        EXPECT_EQ(run.err, "pt3: cannot read no" + c.shown + ": No such file or directory\n");
        run = pt3(dir, {"convert", missing, c.name});
        EXPECT_EQ(run.err, "pt3: cannot read no" + c.shown + ": No such file or directory\n");
        // Read as unsigned char because the bytes of the accented letter are above 0x7F and would
        // be negative in a signed char. Line breaks are let through for the ends of lines. One
        // from a file name is caught by the exact comparisons above.
        for (unsigned char byte : run.err + run.out)
            EXPECT_TRUE(byte >= 0x20 || byte == '\n') << c.shown;
    }
}

TEST(Pt3Tool, CoordinatesNearTheLargestDoubleDoNotOverflow) {
    const fs::path dir = test::temp_dir();
    // Their sums and distances exceed the largest double. Box x -1.7..1.7,
    // z -1.7..0 (turned) around (0, 0, -0.85); farthest sqrt(1.7^2 + 0.85^2)
    // = 1.90066 (e308): 1.7 / 1.90066 * 120 = 107.3, 0.85 / 1.90066 * 120 = 53.7.
    write_text_file(dir / "wide.xyz", "-1.7e308 0 0\n1.7e308 0 0\n0 0 1.7e308\n");
    auto run = pt3(dir, {"convert", "wide.xyz", "wide.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Coordinates are cut toward zero, 107.3 to 107 and 53.7 to 53, which can't push a point
    // beyond the radius.
    EXPECT_EQ(as_set(read_points(dir / "wide.pt3")),
              as_set({{-107, 0, 53}, {107, 0, 53}, {0, 0, -53}}));
    // Beyond the largest double is infinite, and left out.
    write_text_file(dir / "beyond.xyz", "1e308 0 0\n1.7e308 0 0\n1e309 0 0\n");
    run = pt3(dir, {"convert", "beyond.xyz", "beyond.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("left out 1 vertex "), std::string::npos) << run.err;
    // The centre is 1.35e308, although the sum 2.7e308 is more than a double can hold. Both
    // remaining points lie 0.35e308 from it and so come out at -120 and 120.
    EXPECT_EQ(as_set(read_points(dir / "beyond.pt3")), as_set({{-120, 0, 0}, {120, 0, 0}}));
}

// ---- Point clouds and real models ----

TEST(Pt3Tool, PlainXyzTextIsRead) {
    const fs::path dir = test::temp_dir();
    // Comments, blank lines, tabs, commas, CR LF, and more columns (a normal).
    write_text_file(dir / "c.XYZ", "# a scan\n120 0 0\n\n-120\t0\t0 0 0 1\r\n0,60,0\n"
                                   "  0 -60 0\n0 0 +30\n0 0 -30");
    auto run = pt3(dir, {"convert", "c.XYZ", "c.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Skipped comments, blank lines and extra columns are normal in such files and must not cause
    // a remark.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        as_set(read_points(dir / "c.pt3")),
        as_set({{120, 0, 0}, {-120, 0, 0}, {0, -60, 0}, {0, 60, 0}, {0, 0, -30}, {0, 0, 30}}));
    write_text_file(dir / "bad.xyz", "1 2 3\n4 5 6\n7 8\n");
    run = pt3(dir, {"convert", "bad.xyz", "bad.pt3"});
    EXPECT_EQ(run.exit_code, 1);
    // Lines are counted from 1, and the message tells a line that is too short from one that holds
    // a word.
    EXPECT_EQ(run.err, "pt3: cannot read bad.xyz: line 3 is not x y z: fewer than three numbers\n");
    write_text_file(dir / "word.xyz", "1 2 3\n4 five 6\n");
    run = pt3(dir, {"convert", "word.xyz", "bad.pt3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "pt3: cannot read word.xyz: line 2 is not x y z: not a number\n");
    // Neither failed run may leave the good lines before the error as a result.
    EXPECT_FALSE(fs::exists(dir / "bad.pt3"));
}

// A PLY of the vertices of a `columns` x `rows` grid in the plane z = 0,
// with faces given as `tristrips` (one strip a row of squares, -1 between
// them, as scanners write) when asked.
std::string grid_ply(int columns, int rows, bool strips) {
    std::ostringstream ply;
    ply << "ply\nformat ascii 1.0\nelement vertex " << columns * rows
        << "\nproperty float x\nproperty float y\nproperty float z\n";
    // PLY data follows in the order of the elements in the header, so this must come after vertex,
    // just as the strip is written after the coordinates.
    if (strips) ply << "element tristrips 1\nproperty list int int vertex_indices\n";
    ply << "end_header\n";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) ply << c << " " << r << " 0\n";
    if (strips) {
        std::vector<int> strip;
        // Each strip joins row r to the next one, so there is one strip fewer than rows. For 20 x
        // 10 that is 9 strips of 40 indices and 8 separators, 368 in all.
        for (int r = 0; r + 1 < rows; ++r) {
            if (r > 0) strip.push_back(-1);
            // Zigzags between the two rows: with 3 columns the first strip is 0 3 1 4 2 5.
            for (int c = 0; c < columns; ++c) {
                strip.push_back(r * columns + c);
                strip.push_back((r + 1) * columns + c);
            }
        }
        // A PLY list starts with its own length, which is known only once all the strips are
        // built. The separators count as entries.
        ply << strip.size();
        for (const int i : strip) ply << " " << i;
        ply << "\n";
    }
    return ply.str();
}

TEST(Pt3Tool, EveryVertexCountsWithOrWithoutFaces) {
    const fs::path dir = test::temp_dir();
    // 20 x 10 = 200 vertices: a point cloud, and the same held by triangle strips.
    write_text_file(dir / "cloud.ply", grid_ply(20, 10, false));
    write_text_file(dir / "strips.ply", grid_ply(20, 10, true));
    write_text_file(dir / "cloud.obj", grid_obj(6)); // 216 vertices, only points
    for (const auto& [model, count] :
         {std::pair{"cloud.ply", 200u}, {"strips.ply", 200u}, {"cloud.obj", 216u}}) {
        const auto run = pt3(dir, {"convert", model, "out.pt3"});
        ASSERT_EQ(run.exit_code, 0) << model << run.err;
        EXPECT_EQ(run.err, "") << model;
        const auto points = read_points(dir / "out.pt3");
        EXPECT_EQ(points.size(), count) << model;
        // At this scale neighbours are more than 10 units apart in all three models, so no two
        // vertices may fall on one point.
        EXPECT_EQ(distinct(points), count) << model;
    }
    // 60 x 40 = 2400 vertices in strips: thinned to 500, not cut to a strip.
    write_text_file(dir / "scan.ply", grid_ply(60, 40, true));
    const auto run = pt3(dir, {"convert", "scan.ply", "scan.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto scan = read_points(dir / "scan.pt3");
    EXPECT_EQ(scan.size(), 500u);
    // Only the four corners of the grid reach this far. They land near (100, 66), at 119.8, while
    // the vertices next to them stay below 119. At least one corner has to survive the thinning.
    EXPECT_GE(farthest(scan), 119.0);
}

TEST(Pt3Tool, SurfaceOfStripsOrOfNoFacesTakesTheVerticesAndSaysWhy) {
    const fs::path dir = test::temp_dir();
    write_text_file(dir / "strips.ply", grid_ply(20, 10, true));
    write_text_file(dir / "cloud.ply", grid_ply(20, 10, false));
    struct Case {
        const char* model;
        const char* why;
    };
    // Neither model has faces worth sampling, yet both runs succeed: the tool falls back to the
    // vertices and thins 200 of them to the 100 asked for. Only the explanation differs.
    for (const Case c :
         {Case{"strips.ply", "strips.ply: its faces use only 3 of its 200 vertices (the importer "
                             "reads each triangle strip as one triangle); taking the vertices"},
          Case{"cloud.ply", "cloud.ply: it has no faces to spread points over; taking its "
                            "vertices"}}) {
        const auto run = pt3(dir, {"convert", c.model, "out.pt3", "--surface", "--points", "100"});
        ASSERT_EQ(run.exit_code, 0) << c.model << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        const auto points = read_points(dir / "out.pt3");
        EXPECT_EQ(points.size(), 100u) << c.model;
        // The grid is flat and centred, so any other z would mean that points were taken from
        // somewhere else than its vertices.
        for (const Point& p : points) EXPECT_EQ(p.z, 0) << c.model;
    }
}

TEST(Pt3Tool, FacesOfMoreThanThreeCornersAreSurfaces) {
    const fs::path dir = test::temp_dir();
    // A flat hexagon as one face of six corners.
    write_text_file(dir / "hex.ply", "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\n"
                                     "property float y\nproperty float z\nelement face 1\n"
                                     "property list uchar int vertex_indices\nend_header\n"
                                     "2 0 0\n1 2 0\n-1 2 0\n-2 0 0\n-1 -2 0\n1 -2 0\n"
                                     "6 0 1 2 3 4 5\n");
    auto run = pt3(dir, {"convert", "hex.ply", "corners.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_points(dir / "corners.pt3").size(), 6u);
    run = pt3(dir, {"convert", "hex.ply", "hex.pt3", "--surface", "--points", "200"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Silence shows that the single face was accepted as a surface, without the fallback to the
    // vertices.
    EXPECT_EQ(run.err, "");
    const auto points = read_points(dir / "hex.pt3");
    EXPECT_EQ(points.size(), 200u);
    // In the plane, and inside: corners (2, 0) scale to 120 / sqrt(5) * 2.
    for (const Point& p : points) {
        EXPECT_EQ(p.z, 0);
        // Corners such as (1, 2) are sqrt(5) from the centre, so the scale is 53.67 and their y
        // becomes 107.3. The limit of 108 leaves less than one unit above that.
        EXPECT_LE(std::abs(p.y), 108) << p.x << " " << p.y;
    }
}

TEST(Pt3Tool, FarFewerPointsThanVerticesAreExplained) {
    const fs::path dir = test::temp_dir();
    // An STL repeats each corner for every triangle: 36 vertices, 8 places.
    std::ostringstream stl;
    stl << "solid cube\n";
    const std::vector<std::array<int, 3>> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<std::array<int, 3>> triangles{{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                    {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                                    {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    // Writes every corner anew for each triangle that uses it, as STL has no shared vertices: 12 x
    // 3 = 36.
    for (const auto& t : triangles) {
        stl << "facet normal 0 0 0\nouter loop\n";
        for (const int i : t)
            stl << "vertex " << corners[i][0] << " " << corners[i][1] << " " << corners[i][2]
                << "\n";
        stl << "endloop\nendfacet\n";
    }
    stl << "endsolid cube\n";
    write_text_file(dir / "cube.stl", stl.str());
    auto run = pt3(dir, {"convert", "cube.stl", "cube.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_points(dir / "cube.pt3").size(), 8u);
    EXPECT_EQ(run.err, "pt3: cube.stl: its 36 vertices lie at only 8 distinct places\n");

    // One far point, and 99 within a thousandth of a unit of each other.
    std::ostringstream xyz;
    xyz << "1000 0 0\n";
    // The 99 points span only 0.00098 units. The box is 1000 wide, so the scale is 120 / 500 =
    // 0.24 and they all land on one whole-unit point, with the far one on the other. From i = 1
    // the values are printed with an exponent, as in 1e-05, which the reader has to accept.
    for (int i = 0; i < 99; ++i) xyz << "0 " << i * 1e-5 << " 0\n";
    write_text_file(dir / "far.xyz", xyz.str());
    run = pt3(dir, {"convert", "far.xyz", "far.pt3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_points(dir / "far.pt3").size(), 2u);
    EXPECT_EQ(run.err, "pt3: far.xyz: its 100 distinct places fall on only 2 whole-unit points "
                       "within 120 units: most lie closer together than one unit at that scale\n");

    // Thinning to the limit asked for needs no word.
    write_text_file(dir / "grid.obj", grid_obj(10));
    run = pt3(dir, {"convert", "grid.obj", "grid.pt3", "--points", "50"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // 1000 vertices become 50 here, a greater loss than in the STL case, but it is what --points
    // asked for.
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace spin3d
