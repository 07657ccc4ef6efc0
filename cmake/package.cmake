# `./mode13 package` (or `cpack -G DEB` in the build folder): a Debian package
# of what install.cmake installs, under /usr. Its dependencies come from
# dpkg-shlibdeps; lintian accepts it (tests/package_test.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mode13)
set(CPACK_PACKAGE_VERSION ${MODE13_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The maintainer is whoever signed the changelog's newest entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog changelog_signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>).*" "\\1" CPACK_PACKAGE_CONTACT "${changelog_signature}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classic VGA demonstrations: fires, plasmas, a point cloud")
# The summary is the Description's first line; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION "Full-screen demonstrations of the VGA's 320x200, 256-colour mode as they
behaved on the PC, one frame per vertical retrace at 70.086 Hz: four
fires, two plasmas, a spinning cloud of 3D points and a palette rotation.
They run in a window, in a terminal (sixel or kitty graphics pictures, or
coloured half blocks), or headless, started by the mode13 launcher, from
the desktop's menu, or in RetroArch through the libretro core included.
Any run records its frames as PNG pictures, an animated GIF, or a video
(Matroska FFV1, MP4 H.264, WebM VP9). Includes pt3, a tool that makes
point clouds from 3D models, the manual pages mode13(1) and pt3(1), and the
kit for effects of one's own: the software PC's headers and static
libraries, a CMake package and a pkg-config file, with mode13 new to start
a project and mode13 dev to run it in a window that reloads it on every
save.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": those belong in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the kit's projects are built with (mode13 new, mode13 dev), and what
# their other surfaces run: the page (mode13 web, dev's Ctrl+B) is built by
# Emscripten and served by Node.js, and opened by xdg-open; the core runs
# in RetroArch (mode13 retroarch); the share folder's video is made by
# ffmpeg, its page by Emscripten (mode13 share, dev's Ctrl+Shift+S).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "cmake, g++, libpng-dev, libgif-dev, zlib1g-dev, emscripten, nodejs, retroarch, ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ninja-build, pkg-config")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
