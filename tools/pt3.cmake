# The point pipeline on its own, for the tool and its fuzz target.
add_library(pt3_points STATIC ${CMAKE_CURRENT_LIST_DIR}/pt3_points.cpp)
target_include_directories(pt3_points PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pt3_points PUBLIC spin3d_points)

# The tool. Its call into the system (pt3_system.h) is POSIX's here; a port
# adds its own. Models of every other format are read by assimp, where pt3 is
# built with it; without it, pt3 converts .xyz point lists only.
if(MODE13_PT3_MODELS)
  add_executable(pt3 ${CMAKE_CURRENT_LIST_DIR}/pt3.cpp ${CMAKE_CURRENT_LIST_DIR}/pt3_models.cpp)
  target_link_libraries(pt3 PRIVATE PkgConfig::ASSIMP)
else()
  add_executable(pt3 ${CMAKE_CURRENT_LIST_DIR}/pt3.cpp ${CMAKE_CURRENT_LIST_DIR}/pt3_no_models.cpp)
endif()
target_link_libraries(pt3 PRIVATE pt3_points spin3d_points settings)
target_compile_definitions(pt3 PRIVATE MODE13_VERSION="${PROJECT_VERSION}")
if(UNIX)
  target_sources(pt3 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pt3_system_posix.cpp)
endif()

# The default cloud: a 5 x 5 x 5 cube of points, 30 units apart, its corners
# 104 units from the origin. A build for another system takes a native
# build's, as it cannot run its own pt3.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
set(default_cloud_file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/KOCKA5.PT3)
add_custom_command(
  OUTPUT ${default_cloud_file}
  COMMAND pt3 make lattice ${default_cloud_file} --points 125 --radius 104
  DEPENDS pt3
  COMMENT "Writing the default point cloud KOCKA5.PT3"
  VERBATIM)
add_custom_target(default_cloud ALL DEPENDS ${default_cloud_file})
