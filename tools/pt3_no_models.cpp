// pt3 built without the model importer: only point lists (.xyz) convert.
#include "pt3_models.h"

namespace pt3 {

pc::Outcome<> import_model(const std::string&, int, off_t, bool, int, Model&) {
    return pc::Refusal{"this pt3 was built without its model importer (assimp); it converts only "
                       ".xyz point lists"};
}

std::string_view models_read() {
    return R"(3D model given as plain "x y z" text lines in a .xyz file
      (this build has no importer for other formats))";
}

} // namespace pt3
