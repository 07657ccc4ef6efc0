// pt3's model importer: a model file of any format the importer reads, as
// a cloud of its vertices or of points spread over its faces.
#include "pt3_models.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pt3 {
namespace {

bool is_regular_file(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The importer's file access, limited to regular files: a model that names a
// FIFO or a device as its material or buffer file cannot make it wait.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
  public:
    bool Exists(const char* file) const override { return is_regular_file(file); }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        return is_regular_file(file) ? DefaultIOSystem::Open(file, mode) : nullptr;
    }
};

struct Triangle {
    Vec3 a, b, c;
};

// In double precision: a float cross product of a large model overflows.
double area(const Triangle& t) {
    const Vec3 u{t.b.x - t.a.x, t.b.y - t.a.y, t.b.z - t.a.z};
    const Vec3 w{t.c.x - t.a.x, t.c.y - t.a.y, t.c.z - t.a.z};
    return 0.5 * std::hypot(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
}

// A point spread over a triangle by two numbers in [0, 1).
Vec3 on_triangle(const Triangle& t, double s, double u) {
    if (s + u > 1) s = 1 - s, u = 1 - u;
    const auto mix = [&](double a, double b, double c) { return a + s * (b - a) + u * (c - a); };
    return {mix(t.a.x, t.b.x, t.c.x), mix(t.a.y, t.b.y, t.c.y), mix(t.a.z, t.b.z, t.c.z)};
}

// `count` points over the triangles, each getting its share by area.
std::vector<Vec3> surface_samples(const std::vector<Triangle>& triangles, int count) {
    std::vector<double> area_to;
    double total = 0;
    for (const Triangle& t : triangles) {
        total += area(t);
        area_to.push_back(total);
    }
    std::vector<Vec3> cloud;
    if (triangles.empty() || !(total > 0) || !std::isfinite(total)) return cloud;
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
            on_triangle(t, pt3::spread(i, 1 / plastic), pt3::spread(i, 1 / (plastic * plastic))));
    }
    return cloud;
}

// Where each mesh is shown: the transforms of the nodes that hold it, from
// the root down. A mesh that no node holds (a point cloud, with some
// importers) is shown as it is.
std::vector<std::vector<aiMatrix4x4>> mesh_placements(const aiScene& scene) {
    std::vector<std::vector<aiMatrix4x4>> placements(scene.mNumMeshes);
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> to_visit;
    if (scene.mRootNode != nullptr)
        to_visit.emplace_back(scene.mRootNode, scene.mRootNode->mTransformation);
    while (!to_visit.empty()) {
        const auto [node, transform] = to_visit.back();
        to_visit.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene.mNumMeshes)
                placements[node->mMeshes[i]].push_back(transform);
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            to_visit.emplace_back(node->mChildren[i],
                                  transform * node->mChildren[i]->mTransformation);
    }
    for (auto& shown : placements)
        if (shown.empty()) shown.emplace_back(); // the identity
    return placements;
}

// A vertex where a transform puts it, in double precision.
Vec3 placed(const aiMatrix4x4& m, const aiVector3D& v) {
    const double x = v.x, y = v.y, z = v.z;
    return {m.a1 * x + m.a2 * y + m.a3 * z + m.a4, m.b1 * x + m.b2 * y + m.b3 * z + m.b4,
            m.c1 * x + m.c2 * y + m.c3 * z + m.c4};
}

// Every vertex of every mesh, whether a face uses it or not: a point cloud
// has none.
void take_vertices(const aiScene& scene, Model& model) {
    const auto placements = mesh_placements(scene);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (const aiMatrix4x4& transform : placements[m]) {
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const Vec3 vertex = placed(transform, mesh.mVertices[v]);
                if (is_finite(vertex))
                    model.cloud.push_back(vertex);
                else
                    ++model.non_finite;
            }
        }
    }
}

// The triangles of every mesh with three finite corners, and in `used` how
// many vertices they use.
std::vector<Triangle> mesh_triangles(const aiScene& scene, std::size_t& used) {
    const auto placements = mesh_placements(scene);
    std::vector<Triangle> triangles;
    used = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        std::vector<bool> in_use(mesh.mNumVertices, false);
        for (const aiMatrix4x4& transform : placements[m]) {
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (face.mNumIndices != 3) continue;
                const std::array<unsigned, 3> at{face.mIndices[0], face.mIndices[1],
                                                 face.mIndices[2]};
                if (std::ranges::any_of(at, [&](unsigned i) { return i >= mesh.mNumVertices; }))
                    continue;
                const Triangle t{placed(transform, mesh.mVertices[at[0]]),
                                 placed(transform, mesh.mVertices[at[1]]),
                                 placed(transform, mesh.mVertices[at[2]])};
                if (!is_finite(t.a) || !is_finite(t.b) || !is_finite(t.c)) continue;
                triangles.push_back(t);
                for (const unsigned i : at) in_use[i] = true;
            }
        }
        used += static_cast<std::size_t>(std::ranges::count(in_use, true)) * placements[m].size();
    }
    return triangles;
}

// What the header of a PLY file says, read before the importer runs.
struct PlyHeader {
    bool has_triangle_strips = false;
};

// Bytes a PLY value of `type` takes in a binary file; 0 for an unknown type.
std::uint64_t ply_type_bytes(std::string_view type) {
    for (const auto& [name, bytes] : {std::pair<std::string_view, std::uint64_t>{"char", 1},
                                      {"uchar", 1},
                                      {"int8", 1},
                                      {"uint8", 1},
                                      {"short", 2},
                                      {"ushort", 2},
                                      {"int16", 2},
                                      {"uint16", 2},
                                      {"int", 4},
                                      {"uint", 4},
                                      {"float", 4},
                                      {"int32", 4},
                                      {"uint32", 4},
                                      {"float32", 4},
                                      {"double", 8},
                                      {"float64", 8}})
        if (type == name) return bytes;
    return 0;
}

// A PLY header declares the number of rows of each element, and every row
// takes at least a known number of bytes: in binary its fixed values and
// list counts, in text two characters a value. A header that declares more
// than the rest of the file holds is refused before the importer reserves
// room for it. Anything this does not understand is left to the importer.
pc::Outcome<> check_ply_header(int fd, off_t size, PlyHeader& header) {
    std::array<char, 65536> start{};
    ssize_t got = 0;
    do {
        got = ::pread(fd, start.data(), start.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return pc::Refusal{std::strerror(errno)};
    const std::string_view text(start.data(), static_cast<std::size_t>(got));
    if (!text.starts_with("ply\n") && !text.starts_with("ply\r\n")) return {};

    bool binary = false;
    std::vector<std::pair<std::string, std::uint64_t>> elements; // name, rows
    std::vector<std::uint64_t> row_bytes;
    std::size_t at = 0;
    std::optional<std::size_t> body_start;
    while (!body_start) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return {}; // a header longer than this
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::vector<std::string_view> words;
        for (std::size_t w = 0; w < line.size();) {
            const std::size_t next = std::min(line.find(' ', w), line.size());
            if (next > w) words.push_back(line.substr(w, next - w));
            w = next + 1;
        }
        if (words.empty()) continue;
        if (words[0] == "end_header") {
            body_start = at;
        } else if (words[0] == "format" && words.size() >= 2) {
            binary = words[1] != "ascii";
        } else if (words[0] == "element" && words.size() >= 3) {
            std::uint64_t rows = 0;
            const auto [end_of_number, error] =
                std::from_chars(words[2].data(), words[2].data() + words[2].size(), rows);
            if (error == std::errc::result_out_of_range)
                rows = std::numeric_limits<std::uint64_t>::max();
            else if (error != std::errc{})
                return {};
            elements.emplace_back(words[1], rows);
            row_bytes.push_back(0);
            if (words[1] == "tristrips") header.has_triangle_strips = true;
        } else if (words[0] == "property" && words.size() >= 3 && !elements.empty()) {
            const std::string_view type = words[1] == "list" ? words[2] : words[1];
            const std::uint64_t bytes = binary ? ply_type_bytes(type) : 2;
            if (bytes == 0) return {};
            row_bytes.back() += bytes;
        }
    }
    const auto body = static_cast<std::uint64_t>(size) -
                      std::min<std::uint64_t>(*body_start, static_cast<std::uint64_t>(size));
    // A text file may end without a line break after its last value.
    const std::uint64_t room = body + (binary ? 0 : 1);
    std::uint64_t needed = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const auto& [name, rows] = elements[e];
        if (row_bytes[e] == 0) continue;
        if (rows > (room - needed) / row_bytes[e])
            return pc::Refusal{"model too large: its header declares " + std::to_string(rows) +
                               " " + name + " rows, more than the " + std::to_string(body) +
                               " bytes after it hold"};
        needed += rows * row_bytes[e];
    }
    return {};
}

} // namespace

pc::Outcome<> import_model(const std::string& file, int fd, off_t size, bool surface, int limit,
                           Model& model) {
    PlyHeader ply;
    if (pc::Outcome<> checked = check_ply_header(fd, size, ply); !checked) return checked;
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFilesOnly);
    // Only triangulation. Joining identical vertices keeps only those that
    // faces use (and the importer reads a triangle strip as one triangle);
    // validation refuses a mesh without faces, and pre-transforming drops a
    // mesh that no node holds: a point cloud is both.
    const aiScene* scene = importer.ReadFile(file, aiProcess_Triangulate);
    if (scene == nullptr) return pc::Refusal{importer.GetErrorString()};
    take_vertices(*scene, model);
    if (!surface) return {};
    std::size_t used = 0;
    const std::vector<Triangle> triangles = mesh_triangles(*scene, used);
    std::vector<Vec3> samples = surface_samples(triangles, limit);
    const std::size_t vertices = model.cloud.size();
    if (!samples.empty() && used * 2 >= vertices) {
        model.cloud = std::move(samples);
        return {};
    }
    if (samples.empty())
        model.notes.push_back("it has no faces to spread points over; taking its vertices");
    else
        model.notes.push_back("its faces use only " + std::to_string(used) + " of its " +
                              std::to_string(vertices) + " vertices" +
                              (ply.has_triangle_strips
                                   ? " (the importer reads each triangle strip as one triangle)"
                                   : "") +
                              "; taking the vertices instead");
    return {};
}

std::string_view models_read() {
    return R"(3D model (OBJ, PLY, STL, glTF, FBX, 3DS, DAE, ... anything the
      Open Asset Import Library reads, or plain "x y z" text lines in a .xyz
      file))";
}

} // namespace pt3
