// Reading a model into a cloud for pt3 convert: by the model importer where
// pt3 is built with it, else a plain refusal.
#pragma once

#include "outcome.h"
#include "pt3_points.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pt3 {

// What a model gave: the finite points to fit, and what explains a result
// smaller than the model.
struct Model {
    std::vector<Vec3> cloud;
    std::size_t non_finite = 0;     // vertices left out: a coordinate NaN or infinite
    std::vector<std::string> notes; // why the cloud is not what was asked for
};

// Reads `file`, open as `fd` and `size` bytes long, into `model`: its
// vertices, or with `surface` about `limit` points spread over its faces.
// Done, or why it cannot.
pc::Outcome<> import_model(const std::string& file, int fd, off_t size, bool surface, int limit,
                           Model& model);

// The models convert reads, as pt3's usage names them.
std::string_view models_read();

} // namespace pt3
