// pt3 built without the model importer: only point lists (.xyz) convert.
#include "pt3_models.h"

namespace pt3 {

std::string import_model(const std::string&, int, off_t, bool, int, Model&) {
    return "this pt3 was built without its model importer (assimp); it converts only .xyz "
           "point lists";
}

} // namespace pt3
